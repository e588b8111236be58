// The records of the racing game's data: shop items and car setups, the
// best result of each level with its recorded run, the current race's lap
// times, best-lap score entries and the loaded mission's checkpoints and
// enemy sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One sample of a recorded run: where the car was, how it was turned and
// when. Kept in the level records and written to the saves as eight 32-bit
// floats in this order.
struct SPGhostSample {
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
  float time = 0;                    // seconds into the race
};
constexpr int32_t kGhostSampleBytes = 32;

// The fields every shop item has. The name and the description are keys of
// the text table.
struct SPItemInfo {
  std::string name;
  int32_t price = 0;
  std::string descriptionKey;
  int32_t value = 0;  // the number after the description key
  int32_t unlockMission = 0;
};

// A gun; the racer copies it whole when it switches weapons.
struct SPWeaponInfo : SPItemInfo {
  int32_t bulletsPerShot = 0;
  float value3 = 0;
  int32_t value4 = 0;
  float damage = 0;
  float value6 = 0;
  int32_t magazineSize = 0;
  float fireRate = 0;  // shots per second
  float value9 = 0;
};

struct SPMineInfo : SPItemInfo {
  int32_t value2 = 0;
  float value3 = 0;
  float value4 = 0;
  int32_t value5 = 0;
  float value6 = 0;
  float value7 = 0;
  float value8 = 0;
};

struct SPSuperWeaponInfo : SPItemInfo {};

// A bumper, an equipment item or an armor: one number besides the common
// fields.
struct SPPartInfo : SPItemInfo {
  float amount = 0;
};

struct SPEngineInfo : SPItemInfo {
  float values[5] = {0, 0, 0, 0, 0};
};

// One car's equipment; an empty name is no item.
struct SPCarSetup {
  std::string weapons[3];
  std::string equipment[2];
  std::string bumper;
  std::string engine;
  std::string armor;
  std::string superWeapon;
  int32_t superWeaponCount = 0;
  std::string mine;

  bool operator==(const SPCarSetup&) const = default;
};

// The best result of one level.
struct SPLevelRecord {
  float bestTime = 0;  // seconds; 0 = no time yet
  int32_t word = 0;    // carried by the saves, read by nothing else
  std::string modelName;
  std::vector<SPGhostSample> path;
};

constexpr int32_t kLapTimeSlots = 20;

// The lap times of the current race.
struct SPLapTimes {
  int32_t lapCount = 1;
  std::vector<float> times = std::vector<float>(kLapTimeSlots, 0.0f);
  int32_t progress = -1;  // the player's progress in track nodes
};

// One line of a best-lap table.
struct SPScoreEntry {
  std::string name;
  int32_t minutes = 999;
  int32_t seconds = 0;
  int32_t hundredths = 0;

  // Faster: the time is lexicographically smaller; equal times are not.
  bool IsBetterThan(const SPScoreEntry& other) const;
  // The entry of a time in seconds.
  static SPScoreEntry FromTime(const std::string& name, float seconds);

  bool operator==(const SPScoreEntry&) const = default;
};

// A name with its share [start, end) of a draw from 0..99.
struct SPWeightedName {
  std::string name;
  int32_t start = 0;
  int32_t end = 0;
};

struct SPCheckPoint {
  float value = 0;
  int32_t numbers[3] = {0, 0, 0};
  std::vector<SPWeightedName> enemies;
  int32_t bonusChance = 0;  // percent
  std::vector<SPWeightedName> bonuses;
};

struct SPEnemySource {
  float position[3] = {0, 0, 0};
  bool active = false;
  float value = 0;
  std::vector<SPWeightedName> names;
};
