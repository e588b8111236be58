/*
 * Keeps the racing game's shared data: named text strings, the shop's item tables parsed from a
 * "~"-separated text file, best-lap tables in a binary file, per-level records with ghost paths in
 * numbered save slots, the player's default car and the difficulty factors. Each instance
 * registers itself on construction as the global one that GetGameDataManager returns. LoadStrings
 * refills the level records and strings, then the items and the scores, in that order. Binary
 * files are read as little-endian through a bounds-checked reader that fails from the first short
 * item onward. They are written through CPDataFileWriter in the same field order the readers
 * expect.
 */
#include "racing/data/PGameDataManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PObject.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "platform/win/Files.h"

// Holds the most recently constructed manager; the destructor clears it only while it still points
// at the one being destroyed.
CPGameDataManager* g_pGameDataManager = nullptr;

CPGameDataManager* GetGameDataManager() {
  return g_pGameDataManager;
}

namespace {

constexpr char kStringsFile[] = "Data\\strings.txt";
constexpr char kItemsFile[] = "Data\\items.txt";
constexpr char kScoresFile[] = "Data\\scores.dat";
constexpr char kPlayerFile[] = "DATA\\player.dat";
constexpr char kCoefficientsFile[] = "DATA\\coeff.dat";
constexpr char kSavesFolder[] = "DATA\\Saves";
// The word LoadStrings and a new profile give every level record.
constexpr int32_t kFreshLevelWord = 4;
// Bucket count for the players-panel map, used both by the constructor and by Reset.
constexpr int kPanelBuckets = 20;

// Slot 3 gives "save3.sav"; LoadGame reads the slot back from the characters after "save".
std::string SlotFileName(int slot) {
  return "save" + std::to_string(slot) + ".sav";
}

// "save3.sav" becomes "DATA\Saves\save3.sav".
std::string SavePath(const std::string& fileName) {
  return std::string(kSavesFolder) + "\\" + fileName;
}

// Reads a data file whole; false when it is nowhere.
bool LoadFile(CPDataFile& file) {
  return SUCCEEDED(file.Load());
}

// Reads little-endian items from a byte range and says whether every item
// fitted; nothing is allocated for a length the bytes cannot hold.
class CPByteReader {
 public:
  // The bytes are not copied, so they must outlive the reader.
  CPByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Int(int32_t* out) {
    // Because pos_ never passes size_, size_ - pos_ cannot wrap around; Fail moves pos_ to the
    // end, so every later read fails as well.
    if (size_ - pos_ < 4) return Fail();
    uint32_t v = 0;
    // The bytes 01 00 00 00 give 1, and FF FF FF FF give -1 after the cast.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool U16(uint16_t* out) {
    if (size_ - pos_ < 2) return Fail();
    *out = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool Float(float* out) {
    int32_t bits = 0;
    if (!Int(&bits)) return false;
    // The four bytes are taken as the float's bit pattern, not converted from an integer value.
    std::memcpy(out, &bits, sizeof *out);
    return true;
  }
  bool String(std::string* out) {
    int32_t length = 0;
    if (!Int(&length)) return false;
    // The length is checked against the bytes still left before anything is allocated, so a
    // negative or huge length fails without allocating.
    if (length < 0 || static_cast<size_t>(length) > size_ - pos_) return Fail();
    out->assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return true;
  }
  // This is also true after a failure, because Fail moves to the end; callers therefore judge
  // damage by each read's result.
  bool AtEnd() const { return pos_ == size_; }
  size_t Left() const { return size_ - pos_; }
  // Stays false once any read has failed, so a caller can make many reads and check only once.
  bool ok() const { return ok_; }

 private:
  bool Fail() {
    ok_ = false;
    pos_ = size_;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Reads the save header: the profile name, the car, then the eight 16-bit time fields in
// SYSTEMTIME order. It returns false at the first field that is short.
bool ReadSaveHeader(CPByteReader& in, SPSaveGame* save) {
  if (!in.String(&save->profileName) || !in.String(&save->playerCar)) return false;
  win::SYSTEMTIME& t = save->savedAt;
  for (uint16_t* field :
       {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds})
    if (!in.U16(field)) return false;
  return true;
}

// Date and time down to the second; the day of the week and the
// milliseconds do not count.
auto SortKey(const win::SYSTEMTIME& t) {
  // Tuples compare field by field from the year down, so a later month outweighs any day, hour or
  // second.
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void WriteTime(CPDataFileWriter& out, const win::SYSTEMTIME& t) {
  for (uint16_t v :
       {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
    // The low byte goes first, as CPByteReader::U16 expects.
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    out.Write(b, 2);
  }
}

void WriteFloat(CPDataFileWriter& out, float value) {
  int32_t bits;
  // The raw bit pattern is written, so CPByteReader::Float reads back exactly the same value.
  std::memcpy(&bits, &value, sizeof bits);
  out.WriteInt(bits);
}

// The lines of a loaded text file, as the memory text stream gives them.
std::vector<std::string> Lines(const CPDataFile& file) {
  std::vector<std::string> lines;
  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line;
  while (stream.ReadLine(line)) lines.push_back(line);
  return lines;
}

}  // namespace

// ---- Life -------------------------------------------------------------------

CPGameDataManager::CPGameDataManager()
    : m_pPlayersPanel(std::make_unique<CPNameHashMap<SPPanelEntry>>(kPanelBuckets)) {
  // Strings start empty, and every best-lap table starts at its full size of empty entries.
  strings.Clear();
  ResetScoreTables();
  // The newest instance replaces any earlier one as the global manager.
  g_pGameDataManager = this;
}

CPGameDataManager::~CPGameDataManager() {
  if (g_pGameDataManager == this) g_pGameDataManager = nullptr;
}

void CPGameDataManager::ResetScoreTables() {
  // Every table gets kScoreTableSize default entries, the full size InsertScore needs before it
  // sorts and ranks.
  scoreTables.assign(kScoreTableCount, std::vector<SPScoreEntry>(kScoreTableSize));
}

// Clears only the per-race state; the profile, level records, strings and best-lap tables stay.
void CPGameDataManager::Reset() {
  lapTimes = SPLapTimes();
  bonusCounter = 0;
  racerPositions.Clear();
  // The panel is replaced by a fresh empty map rather than cleared.
  m_pPlayersPanel = std::make_unique<CPNameHashMap<SPPanelEntry>>(kPanelBuckets);
  bonusObjects.clear();
}

void CPGameDataManager::AddBonus(CPObject* object, int32_t value) {
  // The counter moves together with the list: it rises here and falls only when EraseBonus finds
  // an entry.
  bonusObjects.emplace_back(object, value);
  ++bonusCounter;
}

bool CPGameDataManager::EraseBonus(const CPObject* object) {
  // Only the first entry holding this object is removed; any duplicate stays.
  auto found = std::find_if(bonusObjects.begin(), bonusObjects.end(),
                            [object](const SPBonusEntry& entry) { return entry.Get() == object; });
  if (found == bonusObjects.end()) return false;
  bonusObjects.erase(found);
  --bonusCounter;
  return true;
}

// ---- Texts and items --------------------------------------------------------

void CPGameDataManager::LoadStrings() {
  // Best time, word and model name of every level go back to fresh values before the files are
  // read; the ghost path is left as it is.
  for (SPLevelRecord& record : levelRecords) {
    record.bestTime = 0.0f;
    record.word = kFreshLevelWord;
    record.modelName.clear();
  }
  kills = 0;

  CPDataFile file(kStringsFile);
  if (LoadFile(file)) {
    for (const std::string& line : Lines(file)) {
      // The first token is the key and the second is the text; a line without a second token gives
      // an empty text.
      CPTokenizer tokenizer(line, "~", true);
      std::string key, text;
      tokenizer.NextToken(key);
      tokenizer.NextToken(text);
      // A later line with the same key replaces the earlier text.
      strings[key] = text;
    }
  }
  // One LoadStrings call therefore refreshes strings, items and scores together.
  LoadItems();
  LoadScores();
}

const std::string& CPGameDataManager::GetText(const std::string& key) {
  return strings[key];
}

void CPGameDataManager::LoadItems() {
  CPDataFile file(kItemsFile);
  // Without the file, ParseItems is never reached, so the item tables keep whatever they held.
  if (!LoadFile(file)) {
    LogPrint(GetLog(), 0, "%s not found: the shop has no items\n", kItemsFile);
    return;
  }
  ParseItems(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()), kItemsFile);
}

namespace {

// The fields of one items record after its table word, read in order; the
// first number that is missing or malformed spoils the record.
class CPFieldReader {
 public:
  // Only a reference to the fields is held, so the vector must outlive the reader.
  explicit CPFieldReader(const std::vector<std::string>& fields) : fields_(fields) {}

  // A text field; one missing at the end of the line is empty (the
  // tokenizer gives no field after a final "~").
  std::string Text() { return next_ < fields_.size() ? fields_[next_++] : std::string(); }
  int32_t Int() {
    // After the first failure every read returns 0 without reporting again, so only the first bad
    // field is logged.
    if (!Present()) return 0;
    const std::string& field = fields_[next_++];
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(field.c_str(), &end, 10);
    // This rejects an empty field, trailing text such as "12x" (strtol stops at 'x'), and values
    // outside 32 bits.
    if (field.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
      Fail(next_ - 1, "is not a whole number");
      return 0;
    }
    return static_cast<int32_t>(value);
  }
  float Float() {
    if (!Present()) return 0;
    const std::string& field = fields_[next_++];
    char* end = nullptr;
    const float value = std::strtof(field.c_str(), &end);
    // The finiteness test rejects "inf", "nan" and values such as "1e40" that overflow to
    // infinity.
    if (field.empty() || *end != '\0' || !std::isfinite(value)) {
      Fail(next_ - 1, "is not a number");
      return 0;
    }
    return value;
  }
  bool ok() const { return problem_ == nullptr; }
  // Counting the table word as field 1.
  size_t BadField() const { return bad_ + 2; }
  const char* Problem() const { return problem_; }
  // A failure moves next_ to the end, so this is also true after a failed record.
  bool AllUsed() const { return next_ >= fields_.size(); }

 private:
  bool Present() {
    if (!ok()) return false;
    if (next_ < fields_.size()) return true;
    // A missing field is reported at the index where it was expected.
    Fail(next_, "is missing");
    return false;
  }
  void Fail(size_t index, const char* problem) {
    // Only the first problem is kept.
    if (problem_ != nullptr) return;
    problem_ = problem;
    bad_ = index;
    next_ = fields_.size();
  }
  const std::vector<std::string>& fields_;
  size_t next_ = 0;
  size_t bad_ = 0;
  const char* problem_ = nullptr;
};

// Every item kind ends with these three fields: description key, value and unlock mission.
void ReadCommon(CPFieldReader& in, SPItemInfo& item) {
  item.descriptionKey = in.Text();
  item.value = in.Int();
  item.unlockMission = in.Int();
}

// Bumper, equipment and armor records share this layout: name, price, amount, then the common
// fields.
SPPartInfo ReadPart(CPFieldReader& in) {
  SPPartInfo item;
  item.name = in.Text();
  item.price = in.Int();
  item.amount = in.Float();
  ReadCommon(in, item);
  return item;
}

}  // namespace

void CPGameDataManager::ParseItems(const char* text, size_t size, const char* source) {
  // All tables are emptied first, so a rejected record leaves no entry at all rather than a stale
  // one.
  weapons.Clear();
  mines.Clear();
  superWeapons.Clear();
  bumpers.Clear();
  equipment.Clear();
  armors.Clear();
  engines.Clear();
  carPresets.clear();

  // The stream takes a 32-bit size, so any text beyond INT32_MAX bytes is not read.
  CPTextStream stream(text, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
  std::string line;
  // The record number counts every line the stream gives, blank ones included.
  for (int record = 1; stream.ReadLine(line); ++record) {
    std::vector<std::string> fields = SplitRecordFields(line);
    // A line with no fields is skipped without a log line.
    if (fields.empty()) continue;
    const std::string table = fields.front();
    fields.erase(fields.begin());
    CPFieldReader in(fields);
    // Whether the record just read may go into its table.
    auto accept = [&]() {
      if (!in.ok()) {
        LogPrint(GetLog(), 0, "%s, record %d (%s): field %zu %s; record skipped\n", source, record,
                 table.c_str(), in.BadField(), in.Problem());
        return false;
      }
      // Extra fields only produce a warning; the record is still added.
      if (!in.AllUsed())
        LogPrint(GetLog(), 0, "%s, record %d (%s): fields after the last one ignored\n", source, record,
                 table.c_str());
      return true;
    };

    // The reads consume fields in sequence, so the order of these lines must match the file's
    // column order.
    if (table == "weapon") {
      SPWeaponInfo item;
      item.name = in.Text();
      item.price = in.Int();
      item.bulletsPerShot = in.Int();
      item.value3 = in.Float();
      item.value4 = in.Int();
      item.damage = in.Float();
      item.value6 = in.Float();
      item.magazineSize = in.Int();
      item.fireRate = in.Float();
      item.value9 = in.Float();
      ReadCommon(in, item);
      if (accept()) weapons.Add(std::move(item));
    } else if (table == "mine") {
      SPMineInfo item;
      item.name = in.Text();
      item.price = in.Int();
      item.value2 = in.Int();
      item.value3 = in.Float();
      item.value4 = in.Float();
      item.value5 = in.Int();
      item.value6 = in.Float();
      item.value7 = in.Float();
      item.value8 = in.Float();
      ReadCommon(in, item);
      if (accept()) mines.Add(std::move(item));
    } else if (table == "superweapon") {
      SPSuperWeaponInfo item;
      item.name = in.Text();
      item.price = in.Int();
      ReadCommon(in, item);
      if (accept()) superWeapons.Add(std::move(item));
    } else if (table == "bumper" || table == "equipment" || table == "armor") {
      SPPartInfo item = ReadPart(in);
      // One parse serves three tables, and the table word picks which one receives the item.
      CPItemTable<SPPartInfo>& into = table == "bumper" ? bumpers : table == "equipment" ? equipment : armors;
      if (accept()) into.Add(std::move(item));
    } else if (table == "engine") {
      SPEngineInfo item;
      item.name = in.Text();
      item.price = in.Int();
      // As many floats are read as item.values holds.
      for (float& value : item.values) value = in.Float();
      ReadCommon(in, item);
      if (accept()) engines.Add(std::move(item));
    } else if (table == "preset") {
      SPCarSetup setup;
      // A preset line holds the weapons, the equipment, then the bumper, engine, armor, super
      // weapon, its count and the mine.
      for (std::string& weapon : setup.weapons) weapon = in.Text();
      for (std::string& item : setup.equipment) item = in.Text();
      setup.bumper = in.Text();
      setup.engine = in.Text();
      setup.armor = in.Text();
      setup.superWeapon = in.Text();
      setup.superWeaponCount = in.Int();
      setup.mine = in.Text();
      if (accept()) carPresets.push_back(std::move(setup));
    } else {
      LogPrint(GetLog(), 0, "%s, record %d: unknown table \"%s\"; record skipped\n", source, record,
               table.c_str());
    }
  }
}

namespace {

template <class T>
float PriceOf(const CPItemTable<T>& table, const std::string& name, const char* kind) {
  // An empty name means nothing is fitted in that place, so it costs nothing and logs nothing.
  if (name.empty()) return 0.0f;
  if (const T* item = table.Find(name)) return static_cast<float>(item->price);
  LogPrint(GetLog(), 0, "No %s \"%s\" in the shop's items: priced 0\n", kind, name.c_str());
  return 0.0f;
}

}  // namespace

float CPGameDataManager::GetCarPrice(const SPCarSetup& setup) const {
  float price = 0.0f;
  for (const std::string& weapon : setup.weapons) price += PriceOf(weapons, weapon, "weapon");
  for (const std::string& item : setup.equipment) price += PriceOf(equipment, item, "equipment");
  price += PriceOf(bumpers, setup.bumper, "bumper");
  price += PriceOf(engines, setup.engine, "engine");
  price += PriceOf(armors, setup.armor, "armor");
  price += PriceOf(mines, setup.mine, "mine");
  // A super weapon is charged once per unit carried: a price of 500 with a count of 3 adds 1500.
  if (!setup.superWeapon.empty())
    price +=
        PriceOf(superWeapons, setup.superWeapon, "super weapon") * static_cast<float>(setup.superWeaponCount);
  return price;
}

// ---- Save slots -------------------------------------------------------------

bool CPGameDataManager::IsBareSaveName(const std::string& fileName) {
  // The four-character string includes the NUL byte, so names holding a backslash, slash, colon,
  // NUL or ".." are rejected, and the name cannot reach outside the saves folder.
  return !fileName.empty() && fileName.find_first_of(std::string("\\/:\0", 4)) == std::string::npos &&
         fileName.find("..") == std::string::npos;
}

bool CPGameDataManager::WriteSave(const std::string& fileName) {
  if (!win::DirectoryExists(kSavesFolder) && !win::CreateDirectories(kSavesFolder)) {
    LogPrint(GetLog(), 0, "Cannot make the folder %s: the game is not saved\n", kSavesFolder);
    return false;
  }
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  CPDataFileWriter out(SavePath(fileName));
  out.WriteString(profileName);
  out.WriteString(playerCar);
  WriteTime(out, now);
  out.WriteInt(racesPassed);
  out.WriteInt(points);
  // Each level is stored as best time, word and sample count; the model name and the samples
  // follow only when the count is non-zero. ParseSave reads in this same order.
  for (int level = 0; level < kSavedLevelCount; ++level) {
    const SPLevelRecord& record = levelRecords[level];
    WriteFloat(out, record.bestTime);
    out.WriteInt(record.word);
    out.WriteInt(static_cast<int32_t>(record.path.size()));
    if (record.path.empty()) continue;
    out.WriteString(record.modelName);
    for (const SPGhostSample& sample : record.path) {
      for (float v : sample.position) WriteFloat(out, v);
      for (float v : sample.rotation) WriteFloat(out, v);
      WriteFloat(out, sample.time);
    }
  }
  // Nothing reaches disk until Save, and its outcome is the method's result.
  return SUCCEEDED(out.Save());
}

void CPGameDataManager::SaveGame() {
  // Once a slot has been chosen, every later save overwrites that same slot.
  if (currentSaveSlot != -1) {
    WriteSave(SlotFileName(currentSaveSlot));
    return;
  }
  // A save that cannot be read counts as saved at the earliest time, so a
  // damaged slot goes before any good one.
  auto savedAt = [](int slot, bool* used) {
    CPDataFile file(SavePath(SlotFileName(slot)));
    *used = LoadFile(file) && file.GetSize() > 0;
    SPSaveGame header;
    if (*used) {
      CPByteReader in(file.GetData(), static_cast<size_t>(file.GetSize()));
      if (!ReadSaveHeader(in, &header)) {
        LogPrint(GetLog(), 0, "Save %s is damaged: it is the first to be replaced\n", file.GetName().c_str());
        // A zeroed time sorts before any real saving time.
        header.savedAt = {};
      }
    }
    return header.savedAt;
  };
  bool used = false;
  win::SYSTEMTIME oldest = savedAt(0, &used);
  int oldestSlot = 0;
  // The first free slot wins at once. Otherwise the oldest slot wins, and only a strictly older
  // time displaces the current choice: saving times 5, 3, 3 in slots 0 to 2 pick slot 1.
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    const win::SYSTEMTIME time = savedAt(slot, &used);
    if (!used) {
      currentSaveSlot = slot;
      WriteSave(SlotFileName(slot));
      return;
    }
    if (SortKey(time) < SortKey(oldest)) {
      oldest = time;
      oldestSlot = slot;
    }
  }
  currentSaveSlot = oldestSlot;
  WriteSave(SlotFileName(oldestSlot));
}

// Giving the same name changes nothing. A different name clears the slot, mission, points and
// level best times, words and model names.
void CPGameDataManager::SetProfile(const std::string& name) {
  if (name == profileName) return;
  currentSaveSlot = -1;
  currentMission = 1;
  points = 0;
  for (int level = 0; level < kSavedLevelCount; ++level) {
    levelRecords[level].bestTime = 0.0f;
    levelRecords[level].word = kFreshLevelWord;
    levelRecords[level].modelName.clear();
  }
  profileName = name;
}

bool CPGameDataManager::ParseSave(const uint8_t* data, size_t size, SPSaveGame* save) {
  CPByteReader in(data, size);
  SPSaveGame parsed;
  if (!ReadSaveHeader(in, &parsed) || !in.Int(&parsed.racesPassed) || !in.Int(&parsed.points)) return false;
  for (SPSaveGame::Level& level : parsed.levels) {
    int32_t count = 0;
    if (!in.Float(&level.bestTime) || !in.Int(&level.word) || !in.Int(&count)) return false;
    if (count < 0) return false;
    if (count == 0) continue;
    if (!in.String(&level.modelName)) return false;
    // The count is checked against the bytes left divided by one sample's size, so the resize
    // cannot allocate more samples than the data could hold.
    if (static_cast<size_t>(count) > in.Left() / kGhostSampleBytes) return false;
    level.path.resize(static_cast<size_t>(count));
    for (SPGhostSample& sample : level.path) {
      // These results are not checked one by one; a short read turns ok() false, and that is
      // tested after the loop.
      for (float& v : sample.position) in.Float(&v);
      for (float& v : sample.rotation) in.Float(&v);
      in.Float(&sample.time);
    }
  }
  // The caller's save is replaced only when every read succeeded.
  if (!in.ok()) return false;
  *save = std::move(parsed);
  return true;
}

bool CPGameDataManager::LoadGame(const std::string& fileName) {
  if (!IsBareSaveName(fileName)) {
    LogPrint(GetLog(), 0, "LoadGame: \"%s\" is not a save's file name\n", fileName.c_str());
    return false;
  }
  CPDataFile file(SavePath(fileName));
  if (!LoadFile(file)) return false;
  SPSaveGame save;
  if (!ParseSave(file.GetData(), static_cast<size_t>(file.GetSize()), &save)) {
    LogPrint(GetLog(), 0, "Save %s is damaged: nothing loaded\n", file.GetName().c_str());
    return false;
  }
  // SetProfile runs first, so its reset of a different profile happens before the saved fields
  // overwrite the values.
  SetProfile(save.profileName);
  // The slot comes from the digits after the first four characters: "save3.sav" gives 3, as atoi
  // stops at '.'. A name of four characters or fewer, or one without digits there, gives 0.
  currentSaveSlot = fileName.size() > 4 ? std::atoi(fileName.c_str() + 4) : 0;
  playerCar = save.playerCar;
  racesPassed = save.racesPassed;
  points = save.points;
  for (int level = 0; level < kSavedLevelCount; ++level) {
    SPLevelRecord& record = levelRecords[level];
    SPSaveGame::Level& saved = save.levels[level];
    record.bestTime = saved.bestTime;
    record.word = saved.word;
    // Levels saved without a path keep their current model name and path.
    if (saved.path.empty()) continue;
    record.modelName = std::move(saved.modelName);
    record.path = std::move(saved.path);
  }
  return true;
}

std::string CPGameDataManager::GetSaveProfileName(int slot) const {
  CPDataFile file("data\\saves\\save" + std::to_string(slot) + ".sav");
  if (!LoadFile(file)) return std::string();
  CPByteReader in(file.GetData(), static_cast<size_t>(file.GetSize()));
  std::string name;
  // Only the first string, the profile name, is read; any failure gives an empty name.
  return in.String(&name) ? name : std::string();
}

bool CPGameDataManager::DeleteSave(const std::string& fileName) {
  if (!IsBareSaveName(fileName)) {
    LogPrint(GetLog(), 0, "DeleteSave: \"%s\" is not a save's file name\n", fileName.c_str());
    return false;
  }
  if (!win::DirectoryExists(kSavesFolder) && !win::CreateDirectories(kSavesFolder)) return false;
  // The file is overwritten with zero bytes rather than removed.
  return win::WriteFileAtomic("data\\saves\\" + fileName, "", 0);
}

// ---- Player and coefficient files --------------------------------------------

void CPGameDataManager::LoadPlayerDefaults() {
  // Without the file every item of the setup stays empty.
  SPCarSetup setup;
  CPDataFile file(kPlayerFile);
  if (LoadFile(file)) {
    const std::vector<std::string> lines = Lines(file);
    // Lines the file does not have leave their item empty.
    auto line = [&lines](size_t number) {
      // Line numbers start at 1; numbers past the end of the file give an empty line.
      return number <= lines.size() ? lines[number - 1] : std::string();
    };
    auto item = [&line](size_t number) {
      std::string name = line(number);
      // The word "none" stands for an empty place.
      return name == "none" ? std::string() : name;
    };
    setup.weapons[0] = item(1);
    setup.weapons[1] = item(2);
    setup.weapons[2] = item(3);
    setup.mine = item(4);
    setup.armor = item(5);
    setup.bumper = item(6);
    setup.engine = item(7);
    setup.superWeapon = item(8);
    // atoi gives 0 for a missing line or one that is not a number.
    setup.superWeaponCount = std::atoi(line(9).c_str());
    setup.equipment[0] = item(10);
    setup.equipment[1] = item(11);
  }
  // The edited car and the active car both start from these defaults.
  editedCar = setup;
  activeCar = editedCar;
}

void CPGameDataManager::LoadCoefficients() {
  // With a non-zero difficulty setting and difficult mode on, all three factors are 1 and the file
  // is not read.
  if (cfg::difficulty != 0 && difficultMode) {
    damageFactor = bonusChanceFactor = levelTimeFactor = 1.0f;
    return;
  }
  CPDataFile file(kCoefficientsFile);
  if (!LoadFile(file)) return;
  const std::vector<std::string> lines = Lines(file);
  // The first line is not used; a factor whose line is missing stays.
  float* factors[] = {&damageFactor, &bonusChanceFactor, &levelTimeFactor};
  for (size_t i = 0; i < 3 && i + 1 < lines.size(); ++i)
    *factors[i] = static_cast<float>(std::atof(lines[i + 1].c_str()));
}

// ---- Best-lap tables ------------------------------------------------------------

bool SPScoreEntry::IsBetterThan(const SPScoreEntry& other) const {
  // A lower time ranks better; minutes are compared first, then seconds, then hundredths.
  return std::tie(minutes, seconds, hundredths) < std::tie(other.minutes, other.seconds, other.hundredths);
}

SPScoreEntry SPScoreEntry::FromTime(const std::string& name, float time) {
  constexpr float kMinutesPerSecond = 0.016666668f;
  SPScoreEntry entry;
  entry.name = name;
  // A time whose whole seconds do not fit an integer (or no number at all)
  // reads as the slowest time, that of an empty entry.
  if (!(std::fabs(time) < 2.0e9f)) return entry;
  const int32_t whole = static_cast<int32_t>(time);
  // The fraction is truncated to hundredths: 75.456 gives a whole part of 75 and 45 hundredths.
  entry.hundredths = static_cast<int32_t>((time - static_cast<float>(whole)) * 100.0f);
  entry.minutes = 0;
  if (whole >= 60) {
    // For 75 whole seconds, 75 × 0.016666668 is 1.25, which truncates to 1 minute, leaving 15
    // seconds.
    entry.minutes = static_cast<int32_t>(static_cast<float>(whole) * kMinutesPerSecond);
    entry.seconds = whole - entry.minutes * 60;
  } else {
    entry.seconds = whole;
  }
  return entry;
}

bool CPGameDataManager::InsertScore(int table, const SPScoreEntry& entry) {
  // Callers number the tables from 1, while storage indexes them from 0.
  if (table < 1 || table > kScoreTableCount) {
    LogPrint(GetLog(), 0, "No best-lap table %d (1 to %d)\n", table, kScoreTableCount);
    return false;
  }
  std::vector<SPScoreEntry>& entries = scoreTables[static_cast<size_t>(table - 1)];
  // A table that is not yet full simply appends the entry, without sorting.
  if (entries.size() < kScoreTableSize) {
    entries.push_back(entry);
    return true;
  }
  // The stable sort keeps equal times in their order, and a new entry goes before the first
  // strictly slower one; resizing then drops the slowest.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SPScoreEntry& a, const SPScoreEntry& b) { return a.IsBetterThan(b); });
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entry.IsBetterThan(entries[i])) {
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), entry);
      entries.resize(kScoreTableSize);
      return true;
    }
  }
  // An entry that is not strictly better than the slowest one is not added.
  return false;
}

bool CPGameDataManager::CheckPlayerRecords(int table) {
  const std::string name = profileName;
  const SPLapTimes laps = lapTimes;
  if (laps.times.empty()) return InsertScore(table, SPScoreEntry::FromTime(name, 0.0f));
  SPScoreEntry best = SPScoreEntry::FromTime(name, laps.times[0]);
  // Only laps that were recorded count.
  const size_t rounds = std::min(static_cast<size_t>(std::max(roundsCount, 0)), laps.times.size());
  for (size_t lap = 1; lap < rounds; ++lap) {
    const SPScoreEntry entry = SPScoreEntry::FromTime(name, laps.times[lap]);
    if (entry.IsBetterThan(best)) best = entry;
  }
  return InsertScore(table, best);
}

std::vector<uint8_t> CPGameDataManager::SerializeScores() const {
  CPDataFileWriter out(kScoresFile);
  for (size_t table = 0; table < scoreTables.size(); ++table) {
    for (const SPScoreEntry& entry : scoreTables[table]) {
      // Each record holds the 0-based table index, name, minutes, seconds and hundredths;
      // ParseScores reads the same sequence.
      out.WriteInt(static_cast<int32_t>(table));
      out.WriteString(entry.name);
      out.WriteInt(entry.minutes);
      out.WriteInt(entry.seconds);
      out.WriteInt(entry.hundredths);
    }
  }
  // The bytes are built in memory only; this writer is never saved.
  return out.GetBuffer();
}

bool CPGameDataManager::SaveScores() const {
  const std::vector<uint8_t> bytes = SerializeScores();
  CPDataFileWriter out(kScoresFile, true);
  out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  return SUCCEEDED(out.Save());
}

bool CPGameDataManager::ParseScores(const uint8_t* data, size_t size, size_t* padded) {
  // Entries are parsed into fresh tables, so on any failure scoreTables keeps its entries.
  std::vector<std::vector<SPScoreEntry>> tables(kScoreTableCount);
  CPByteReader in(data, size);
  while (!in.AtEnd()) {
    int32_t table = 0;
    SPScoreEntry entry;
    if (!in.Int(&table) || !in.String(&entry.name) || !in.Int(&entry.minutes) || !in.Int(&entry.seconds) ||
        !in.Int(&entry.hundredths))
      return false;
    // An out-of-range table index, or an eighth entry for a single table, rejects the whole file.
    if (table < 0 || table >= kScoreTableCount) return false;
    std::vector<SPScoreEntry>& entries = tables[static_cast<size_t>(table)];
    if (entries.size() >= kScoreTableSize) return false;
    entries.push_back(std::move(entry));
  }
  // A table of fewer entries (a file cut short at a record's end, or one of
  // no bytes) is filled up with empty entries after its own: InsertScore
  // keeps a table sorted only when it holds all seven.
  constexpr size_t kSize = kScoreTableSize;
  size_t added = 0;
  for (std::vector<SPScoreEntry>& entries : tables) {
    // A table read with 5 entries gets 2 empty ones, and padded counts those 2.
    added += kSize - entries.size();
    entries.resize(kSize);
  }
  if (padded) *padded = added;
  scoreTables = std::move(tables);
  return true;
}

void CPGameDataManager::LoadScores() {
  CPDataFile file(kScoresFile, true);
  if (!LoadFile(file)) return;
  size_t padded = 0;
  if (!ParseScores(file.GetData(), static_cast<size_t>(file.GetSize()), &padded))
    LogPrint(GetLog(), 0, "%s is damaged: the best-lap tables keep their entries\n", kScoresFile);
  else if (padded > 0)
    LogPrint(GetLog(), 0, "%s lacks %zu of the %zu best-lap entries: empty entries take their places\n",
             kScoresFile, padded, static_cast<size_t>(kScoreTableCount * kScoreTableSize));
}

void CPGameDataManager::SetLapTime(float time) {
  std::vector<float>& times = lapTimes.times;
  const int32_t count = lapTimes.lapCount;
  // With lapCount 2 and one time recorded, the new time is appended; with two times recorded, it
  // replaces times[1].
  if (static_cast<int64_t>(times.size()) < count) {
    times.push_back(time);
  } else if (count >= 1) {
    times[static_cast<size_t>(count - 1)] = time;
  }
}

float CPGameDataManager::GetLapTime() const {
  const int32_t count = lapTimes.lapCount;
  // Gives 0 when the current lap has no recorded time.
  if (count < 1 || static_cast<size_t>(count) > lapTimes.times.size()) return 0.0f;
  return lapTimes.times[static_cast<size_t>(count - 1)];
}

// Gives every "~"-separated token in order; in an items line the first one is the table word.
std::vector<std::string> SplitRecordFields(const std::string& line) {
  std::vector<std::string> fields;
  CPTokenizer tokenizer(line, "~", true);
  std::string field;
  while (tokenizer.NextToken(field)) fields.push_back(field);
  return fields;
}
