// Writers of the level data file (a relocatable image: a header of 15 sections, each an
// offset and a row count, the rows, and the pad-group index block) and of the descriptor
// image that stands in for a level's set-up code ("data/lvdesc<level>.raw": a 272-byte
// descriptor followed by what its pointer words name, as offsets from the file start).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

constexpr int LEVELDATA_SECTIONS = 15;
constexpr uint32_t LEVELDATA_HEADER = 0x0C + 12 * LEVELDATA_SECTIONS;
// Bytes per row of each section; 0 for the two sections the game does not read.
extern const uint32_t LEVELDATA_ROW_SIZE[LEVELDATA_SECTIONS];

enum LevelDataSection : int {
    LD_SPAWN_DEFS = 0, LD_PLACEMENTS = 1, LD_SWITCHES = 2, LD_DOORS = 3, LD_TYPE512 = 4, LD_PICKUPS = 5,
    LD_SPAWN_PADS = 6, LD_PAD_GROUPS = 8, LD_CUPBOARDS = 10, LD_TYPE1000000 = 11, LD_CALLBACK_ROWS = 12,
    LD_ALARM_WAVES = 12, LD_REINFORCEMENTS = 13, LD_ROWS13 = 13, LD_SPAWN_PAIRS = 14,
};

uint32_t floatWord(float f);

// A character spawn definition (224 bytes) of section 0, which is also its spawn generator,
// typed by the bytes the characters and the generators read; every other byte is 0.
constexpr uint32_t CHR_DEF_NONE = 0xff7fffffu;  // a float that overrides nothing
struct ChrSpawnDefDesc {
    uint32_t tag = 0;                 // byte 0
    uint32_t placementFlags = 0;      // 4
    int32_t padId = -1;               // 8
    int32_t typeIndex = 0;            // 12: the level's spawn-type pair
    int32_t weapon = -1;              // 16: index into the level's weapon set
    uint32_t behaviour[2] = {8, 0};   // 24, 28
    int32_t removalGroup = 0;         // 32: the key scripts remove characters by
    int32_t guardPad = -1;            // 56
    uint32_t flagsA = 0, flagsB = 0, flagsC = 0;  // 60, 64, 68
    int32_t aliveMax = 1;             // 72: characters of the generator in play at once
    int32_t totalCount = 1;           // 76: characters it makes in all
    float respawn = 0.0f;             // 80: seconds between two of its spawns
    int32_t patrol = 0;               // 84: 0 none; also the link id reinforcement rows name
    uint32_t activation = 1;          // 88: the activation test (1 always, 0 none: never spawns alone)
    uint32_t groupMask = 0;           // 92
    int32_t alarmZone = -1;           // 108
    int8_t variant = 0;               // 114: negative picks a skin at random
    uint32_t extra = 0;               // 116
    int32_t provokeStep = 0;          // 140: tolerance lost per provocation of kind 1
    float senseA = 0.0f, senseB = 0.0f;  // 132, 136: negative takes the body's
    int32_t provokeStepQuiet = 0;     // 144: of kind 0
    int32_t area = INT32_MIN;         // 148: the alarm group (and activation area); INT32_MIN none
    int32_t waveKind = 0;             // 152: 1 an alarm wave's member, 2 a reinforcement wave's
    int32_t waveId = 0;               // 156: the wave row's first word
    int32_t waveIndex = 0;            // 160: the step of the wave it serves
    int32_t squad = 0;                // 164
    int32_t activationA = 0, activationB = 0, activationC = 0, activationD = 0;  // 36, 40, 48, 52
    int32_t globalFlag = -1;          // 184: the level flag bit the generator waits for, -1 none
    uint32_t ignoredEvents = 0;       // 168: event kinds the character does not notice
    uint32_t senseRange = CHR_DEF_NONE;  // 172, float bits
    uint32_t viewCos = CHR_DEF_NONE;     // 176, float bits
    uint16_t fireCount = 0;           // 192
    float one = 1.0f;                 // 196
    uint8_t firePose = 0;             // 200
    uint32_t fireCountValue = 0;      // 204
    uint32_t firePoseValue[2] = {};   // 208, 212
    int32_t nameText = 0;             // 216
    float float220 = 0.0f;            // 220
};
std::vector<uint32_t> chrSpawnDefWords(const ChrSpawnDefDesc& d);

// An alarm wave row (88 bytes, section 12): the generators naming its zone as their wave id
// come into the zone while its alarm is up.
struct AlarmWaveDesc {
    int32_t zone = 0;                 // 0: the zone group of the alarm; the members' wave id
    int32_t padIds[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // 4
    int32_t limitAlarm = 0;           // 44: characters at once at full alarm
    int32_t limitInvestigate = 0;     // 48: while investigating
    float minGap = 0.0f;              // 52: seconds between two spawns
    float pause = 0.0f;               // 56: seconds of pause after the limit was reached
    float calmDelay = 0.0f;           // 60: seconds before a patrol check, 0 none
    int32_t steps[4] = {};            // 64: spawns between advances of the wave index
    int32_t maxSpawns = -1;           // 80: per alarm episode, -1 unlimited
    uint32_t callback = 0;            // 84: the wave callback table's index, 0 none
};
std::vector<uint32_t> alarmWaveWords(const AlarmWaveDesc& d);

// A reinforcement row (92 bytes, section 13).
struct ReinforcementDesc {
    int32_t area = 0;                 // 0: the watched zone group; the members' wave id
    int32_t padIds[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // 4
    uint32_t firstTag = 0, secondTag = 0;  // 44, 48
    int32_t postGroups[5] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};  // 52: INT32_MIN ends
    float awaySeconds = 0.0f;         // 72
    int32_t burst = 0;                // 76
    float radioWait = 0.0f;           // 80
    int32_t linkId = 0;               // 84: copied into every member definition
    uint32_t radioFlags = 0;          // 88
};
std::vector<uint32_t> reinforcementWords(const ReinforcementDesc& d);

// A switch row (96 bytes, section LD_SWITCHES): its id, definition, place and heading; the
// switch behaviour table's entry (0: the plain toggle) and its target (the door it drives or
// locks, the watcher it shows, the keypad's code, the alarm zone group); the key item that
// works it (-1: anyone), the kind of its link (1: a door), its flags (word 8), the pad it
// names (0: none). Its default point (word 14) is -1: none.
struct SwitchDesc {
    uint32_t id;
    int32_t def;
    float at[3];
    float yaw;
    uint32_t action;                  // 9
    uint32_t target;                  // 11
    int32_t keyItem = -1;             // 17
    int32_t linkKind = 0;             // 21
    uint32_t flags = 0;               // 8
    int32_t pad = 0;                  // 10
};
std::vector<uint32_t> switchWords(const SwitchDesc& d, uint32_t filter);

class LevelDataWriter {
public:
    // Appends a row (its first words; the rest are 0). False for a section the game does not
    // read or more words than the row holds.
    bool addRow(int section, const std::vector<uint32_t>& words);
    // Appends a start point to the level's start-point list (section 6): its filter word (the
    // skills and placements it is enabled for), its pad id and its kind bits (2: a player's
    // start); then its start weapon (a held weapon 1..22, 0 none) with its count (at least 1
    // for the weapon to be given), which the player takes when the setup asks for the start
    // point's weapon.
    void addStartPoint(uint32_t filter, int32_t padId, uint32_t kindBits, int32_t weapon = 0, int32_t count = 0);
    // The pad-index list of each group, in group order; one per row of section 8.
    void setPadGroupLists(const std::vector<std::vector<uint32_t>>& lists) { groupLists_ = lists; }
    // Writes this offset and count into a section's header entry in place of the real ones
    // (tests of the loader's checks).
    void overrideSection(int section, uint32_t offset, uint32_t count);
    // Empty when the pad-group lists do not match the groups.
    std::vector<uint8_t> build() const;

private:
    std::vector<std::vector<uint32_t>> rows_[LEVELDATA_SECTIONS];
    std::vector<std::vector<uint32_t>> groupLists_;
    bool overridden_[LEVELDATA_SECTIONS] = {};
    uint32_t overOffset_[LEVELDATA_SECTIONS] = {}, overCount_[LEVELDATA_SECTIONS] = {};
};

struct DescriptorImage {
    int32_t weaponSet = -1;
    int32_t chapter = 0;
    uint32_t footstepSet = 0;
    int32_t levelNumberWord = -1;
    uint32_t startTime[2] = {};          // the start time of day: a game clock value
    bool spawnTypes = false;             // a spawn-type list with the four words below
    int32_t defaultType = 6;
    uint32_t fxWord = 0;
    int32_t propDef = -1;
    std::vector<std::pair<int32_t, uint32_t>> spawnPairs;
    std::vector<std::pair<uint32_t, std::string>> objectives;  // {state, name}
    std::string dataFile;                // empty: none
    std::vector<std::vector<uint32_t>> padLinks;   // 7 words each
    std::vector<std::vector<uint32_t>> fxGens;     // 9 words each
    std::vector<std::vector<uint32_t>> preloads;   // 6 words each
    std::vector<std::vector<uint32_t>> motions;    // 13 words each
    // Zone groups (23 words: first word, flags (0x100 an alarm zone), entry count, 20 entries:
    // >= 0 a zone, ~g the group g), the alarm's announcement rows {key, who, sound} and the
    // flock rows (10 words: 1 flags, 2 prop definition, 3-5 position, 6 yaw, 9 species).
    std::vector<std::vector<uint32_t>> zoneGroups;
    // Zone-door rows {zone group, door id (the door row's word 0)}: a character whose pad
    // lies in the group has that door as its zone's door.
    std::vector<std::vector<uint32_t>> zoneDoors;
    std::vector<std::vector<uint32_t>> announcements;
    std::vector<std::vector<uint32_t>> flocks;
};
std::vector<uint8_t> buildDescriptorImage(const DescriptorImage& image);

// The level data of a minimal level: nothing but the player's start point at `startPad`
// (enabled for every skill and placement, kind 2).
std::vector<uint8_t> buildMinimalLevelData(int32_t startPad);
std::string descriptorImageName(int level);

}  // namespace datakit
