// The racing game's data: the text table of "Data\strings.txt", the shop's
// item tables and car presets of "Data\items.txt", the car setups, the
// loaded mission, the player's progress with its save slots, the current
// race's lap times, the six best-lap tables of "Data\scores.dat" and the
// race settings that scripts set.
//
// One instance, made by the launcher's start-up and reached through
// g_pGameDataManager by the racing script functions and the racing world.
// It is not an engine object: it has no reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/interface/PStringTable.h"
#include "platform/win/Clock.h"
#include "racing/data/PGameDataRecords.h"

// An object of the bonus list and the value the script placed it with; the
// entry holds its object as a smart pointer does.
struct SPBonusEntry : CPSmartPtr<CPObject> {
  using CPSmartPtr<CPObject>::CPSmartPtr;
  SPBonusEntry(CPObject* object, int32_t entryValue) : CPSmartPtr<CPObject>(object), value(entryValue) {}
  int32_t value = 0;
};

// One shop table: the records in their order of arrival, and the name index
// that lookups use.
template <class T>
class CPItemTable {
 public:
  CPItemTable() : index_(100) {}

  // A record whose name is already listed replaces the earlier one in its
  // place.
  void Add(T record) {
    if (size_t* at = index_.Find(record.name)) {
      items_[*at] = std::move(record);
      return;
    }
    index_[record.name] = items_.size();
    items_.push_back(std::move(record));
  }
  const T* Find(std::string_view name) const {
    const size_t* at = index_.Find(name);
    return at ? &items_[*at] : nullptr;
  }
  const std::vector<T>& Items() const { return items_; }
  void Clear() {
    items_.clear();
    index_.Clear();
  }

 private:
  std::vector<T> items_;
  CPNameHashMap<size_t> index_;
};

// One racer's line of the players panel.
struct SPPanelEntry {
  int32_t lapCount = 0;
  std::vector<float> lapTimes;
  int32_t progress = 0;
};

constexpr int kScoreTableCount = 6;
constexpr int kScoreTableSize = 7;
constexpr int kLevelRecordCount = 15;
// Levels 1 to 10 are the ones the saves carry.
constexpr int kSavedLevelCount = 10;
constexpr int kSaveSlotCount = 6;

// A save file as it stands on disk.
struct SPSaveGame {
  std::string profileName;
  std::string playerCar;
  win::SYSTEMTIME savedAt{};
  int32_t racesPassed = 0;
  int32_t points = 0;
  struct Level {
    float bestTime = 0;
    int32_t word = 0;
    std::string modelName;  // only with samples
    std::vector<SPGhostSample> path;
  } levels[kSavedLevelCount];
};

// The fields of one record line of a racing text file: split at "~" (a
// field in double quotes may hold "~"), blanks around each trimmed.
std::vector<std::string> SplitRecordFields(const std::string& line);

class CPGameDataManager {
 public:
  CPGameDataManager();  // sets g_pGameDataManager
  virtual ~CPGameDataManager();
  CPGameDataManager(const CPGameDataManager&) = delete;
  CPGameDataManager& operator=(const CPGameDataManager&) = delete;

  // Resets the level records' times and names and the kills, then reads the
  // text table, the shop's items and the saved best-lap tables. A missing
  // file keeps what its part held.
  void LoadStrings();
  // A new race: lap times, bonus counter and list, racer positions and the
  // players panel start again. Progress, items and scores stay.
  void Reset();

  // The bonus list with its counter: an entry appended (an empty one for no
  // object) counts one up; the first entry of the object erased counts one
  // down, and false, nothing changed, when none holds it.
  void AddBonus(CPObject* object, int32_t value);
  bool EraseBonus(const CPObject* object);

  // The text of a key; a key not in the table is added with an empty text.
  const std::string& GetText(const std::string& key);

  // The price of every item of the setup, the super weapon counted as many
  // times as the setup carries it. A name missing from its table counts 0.
  float GetCarPrice(const SPCarSetup& setup) const;

  // ---- Save slots ("DATA\Saves\save<slot>.sav")
  // Writes the player's progress to the file of that name in the saves
  // folder (made when missing); false when it could not be written.
  bool WriteSave(const std::string& fileName);
  // Writes the current slot, else the first free one, else the one saved
  // longest ago (the lower slot on a tie).
  void SaveGame();
  // Another profile starts afresh: no slot, mission 1, no points and no best
  // times or names for the saved levels. The same name changes nothing.
  void SetProfile(const std::string& name);
  // Takes the save of that name; false (nothing changed) when it cannot be
  // read, is damaged or the name is no bare file name.
  bool LoadGame(const std::string& fileName);
  // The profile name stored in a slot's save, "" when none.
  std::string GetSaveProfileName(int slot) const;
  // Empties a save (the slot then counts as free).
  bool DeleteSave(const std::string& fileName);
  // Whether a script's save name is one file of the saves folder.
  static bool IsBareSaveName(const std::string& fileName);
  // The parsed save, or false when the bytes are not a whole save.
  static bool ParseSave(const uint8_t* data, size_t size, SPSaveGame* save);

  // ---- Player and coefficient files
  // editedCar and activeCar from "DATA\player.dat" (empty without it).
  void LoadPlayerDefaults();
  // The balance factors from "DATA\coeff.dat", or neutral ones in the
  // difficult mode of a non-zero "difficulty".
  void LoadCoefficients();

  // ---- Best-lap tables, numbered 1..6 by scripts
  // Whether the entry entered table `table`, which then stays sorted and
  // holds at most seven entries. Other numbers do nothing.
  bool InsertScore(int table, const SPScoreEntry& entry);
  // The entry of the player's best lap of the current race, entered into
  // table `table`.
  bool CheckPlayerRecords(int table);
  // Writes "Data\scores.dat" (scrambled).
  bool SaveScores() const;
  // The bytes SaveScores writes, before scrambling.
  std::vector<uint8_t> SerializeScores() const;
  // Takes tables from unscrambled scores bytes; false (tables unchanged)
  // when they are damaged. A table the bytes hold fewer than seven entries
  // of gets empty entries after its own; `padded` counts them.
  bool ParseScores(const uint8_t* data, size_t size, size_t* padded = nullptr);

  // Reads the items text (the format of docs/racing-items.md) into the item
  // tables and presets, which it replaces; bad lines are reported and
  // skipped. `source` names the text in the reports.
  void ParseItems(const char* text, size_t size, const char* source);

  // ---- Missions (racing/data/PMission.h)
  // Reads "Data\Levels\<name>": the checkpoints, then (with the current
  // level's named points) the enemy sources. A file that cannot be read, or
  // a name that leaves the folder, empties the checkpoints and keeps the
  // sources.
  void LoadMission(const std::string& name);

  // ---- The race's timers and lap times.
  void ClearLevelTimers() { levelTimer = 0.0f; }
  // Appended while the times hold fewer entries than the lap count, else
  // stored at the current lap (lap count - 1); nothing without a lap.
  void SetLapTime(float time);
  void SetLapCount(int32_t count) { lapTimes.lapCount = count; }
  // The current lap's time; 0 when the times have no entry for it.
  float GetLapTime() const;

  // ---- The data, each field as the racing functions read and set it.
  int32_t transportCount = 0;
  std::vector<SPBonusEntry> bonusObjects;
  std::vector<std::vector<SPScoreEntry>> scoreTables;
  CPItemTable<SPWeaponInfo> weapons;
  CPItemTable<SPMineInfo> mines;
  CPItemTable<SPSuperWeaponInfo> superWeapons;
  CPItemTable<SPPartInfo> bumpers;
  CPItemTable<SPPartInfo> equipment;
  CPItemTable<SPPartInfo> armors;
  CPItemTable<SPEngineInfo> engines;
  SPCarSetup editedCar;
  SPCarSetup activeCar;
  float money = 0;
  std::vector<SPCheckPoint> checkPoints;
  CPNameHashMap<std::vector<SPEnemySource>> enemySources{100};
  // The program's text table (engine/interface/PStringTable.h), emptied when
  // the manager is made.
  CPStringTable& strings = GetStringTable();
  int32_t currentMission = 1;
  std::vector<SPCarSetup> carPresets;
  // Neutral until the first SetDifficult loads them.
  float bonusChanceFactor = 1.0f;
  float damageFactor = 1.0f;
  float levelTimeFactor = 1.0f;
  int32_t kills = 0;
  bool difficultMode = false;
  int32_t currentSaveSlot = -1;  // -1: not saved or loaded in this profile
  int32_t racesPassed = 1;
  SPLapTimes lapTimes;
  std::string playerCar;
  std::string profileName;
  // Racer index in decimal to its map position (x, y).
  CPNameHashMap<std::pair<float, float>> racerPositions{100};
  CPNameHashMap<SPPanelEntry>& PlayersPanel() { return *m_pPlayersPanel; }
  // Kept by AddBonus, EraseBonus and Reset (ClearBonuses leaves it).
  int32_t bonusCounter = 0;
  int32_t roundsCount = 0;
  int32_t playerType = 0;
  float roundTime = 0;
  float levelTimer = 0;
  int32_t maxAbilityCount = 0;
  int32_t playerMana = 0;
  bool levelStarted = false;
  SPLevelRecord levelRecords[kLevelRecordCount];
  int32_t points = 0;

 private:
  void ResetScoreTables();
  void LoadItems();
  void LoadScores();

  std::unique_ptr<CPNameHashMap<SPPanelEntry>> m_pPlayersPanel;
};

extern CPGameDataManager* g_pGameDataManager;
CPGameDataManager* GetGameDataManager();
