// Spawn generators: each character definition of the level data is a generator that makes its
// characters at its pad, so many at once and so many in all, with a pause between them, once
// its activation test lets it. One runtime row per definition counts what it made; the tick is
// the level's AI function; the waves that group generators are served first.
#pragma once
#include "core/types.h"
#include "lv/lvdesc.h"

struct PropRecord;
struct ChrRecord;
struct SaveContext;
struct SpawnWave;

// The definition words the generators read (word = byte offset / 4).
constexpr i32 GEN_TAG = 0, GEN_PLACEMENT = 1, GEN_PAD = 2, GEN_TYPE = 3, GEN_BEHAVIOUR_LO = 6, GEN_BEHAVIOUR_HI = 7,
              GEN_REMOVAL_GROUP = 8, GEN_PARAM_A = 9, GEN_PARAM_B = 10, GEN_PARAM_C = 12, GEN_PARAM_D = 13,
              GEN_FLAGS_A = 15, GEN_FLAGS_B = 16, GEN_MAX_ALIVE = 18, GEN_MAX_SPAWNS = 19, GEN_RESPAWN = 20,
              GEN_LINK = 21, GEN_TEST = 22, GEN_GROUPS = 23, GEN_ALARM_ZONE = 27, GEN_EXTRA = 29, GEN_AREA = 37,
              GEN_WAVE_KIND = 38, GEN_WAVE_ID = 39, GEN_WAVE_INDEX = 40, GEN_SQUAD = 41, GEN_GLOBAL_FLAG = 46;
constexpr i32 GEN_VARIANT_BYTE = 114;
constexpr u32 GEN_A_HIDDEN_PAD = 0x20;       // the pad must not be in view
constexpr u32 GEN_A_SETUP_OFF = 0x80000;     // off when the setup's flag bit 30 is set
constexpr u32 GEN_A_REINFORCEMENT = 0x100000;
constexpr u32 GEN_A_FIRST_WAITS = 0x800000;  // the first spawn waits one respawn interval
constexpr u32 GEN_B_SCRIPT_ASKS = 0x100;     // active whenever a script asks for the tag
constexpr u32 GEN_B_OUTSIDE_BUDGET = 0x200;  // not counted in a wave's budget
constexpr u32 GEN_B_UNIQUE = 0x400000;       // none while a live character carries the tag

// Row states: the activation tests write 0 and 1 (3 latches: the tick asks no more); 2 holds.
constexpr i32 GEN_INACTIVE = 0, GEN_ACTIVE = 1, GEN_HELD = 2, GEN_LATCHED = 3;

struct SpawnGeneratorState {  // one per definition, same index
    i32 spawned;              // made so far: never lowered by deaths
    i32 alive;                // in play
    i32 removed;              // taken out of play
    f32 timer;                // seconds until the next spawn may happen
    i32 state;
    Ptr32<SpawnWave> wave;    // the alarm or reinforcement wave it serves, null none
};
static_assert(sizeof(SpawnGeneratorState) == 24);

// The head that alarm and reinforcement waves share.
constexpr i32 SPAWN_WAVE_MEMBERS = 20, SPAWN_WAVE_ALIVE = 30, SPAWN_WAVE_PADS = 10;
// The wave's callback: event 1 the wave index advanced, 2 it went back to 0, 3 no free pad (an
// answer of -1 has stored a pad id through arg).
typedef i32 (*SpawnWaveCallbackFn)(SpawnWave* wave, i32 event, i32* arg, i32 unused);
constexpr i32 WAVE_EVENT_ADVANCED = 1, WAVE_EVENT_RESET = 2, WAVE_EVENT_NO_PAD = 3;
constexpr i32 WAVE_ALARM = 1, WAVE_REINFORCEMENT = 2;
struct SpawnWave {
    i32 kind;                 // 1 alarm, 2 reinforcement
    i32 budget;               // spawns still owed by members with an activation test
    i32 memberCount;
    i32 members[SPAWN_WAVE_MEMBERS];
    i32 aliveCount;
    Ptr32<PropRecord> alive[SPAWN_WAVE_ALIVE];
    i32 waveIndex, waveCount;
    i32 padCount;
    i32 pads[SPAWN_WAVE_PADS];
    Fn32<SpawnWaveCallbackFn> callback;  // null none
    Ptr32<void> record;       // the whole wave record this head begins
};
static_assert(sizeof(SpawnWave) == 4 * (3 + SPAWN_WAVE_MEMBERS + 1 + SPAWN_WAVE_ALIVE + 3 + SPAWN_WAVE_PADS + 2));

// ---- Life of the rows --------------------------------------------------------------------------
void spawnGeneratorsForget();      // a new level: the rows and waves are allocated again
void spawnGeneratorsLevelStart();  // rows cleared, first-spawn timers set, waves set up
void spawnGeneratorTick();         // the level's AI function
i32 spawnGeneratorsActive();       // normal play, and no script cutscene that holds spawning
// The level's characters at its placement: every due generator makes its character at once, as
// in the level's first ticks.
void spawnGeneratorsPlace();

// ---- Spawning ------------------------------------------------------------------------------------
// One character of the generator at a pad number (main, second or dynamic pad), counted in the
// row and registered; null when no slot or body could be had.
ChrRecord* spawnGeneratorSpawnAt(i32 padNumber, const ChrSpawnDef* def, SpawnGeneratorState* row, i32 variant,
                                 u32 extra);
void spawnGeneratorRegister(PropRecord* object);  // its wave and its squad (not while restoring)
i32 spawnPadIsExposed(i32 padNumber);              // 1 when a camera or the player could see it

// ---- Queries -------------------------------------------------------------------------------------
i32 spawnGeneratorCount();  // rows in use (the definitions of the level that started)
SpawnGeneratorState* spawnGeneratorRow(i32 index);
SpawnGeneratorState* spawnGeneratorRowOfDef(const ChrSpawnDef* def);
i32 spawnGeneratorIndexOfDef(const ChrSpawnDef* def);  // -1 when not a definition of the level
const ChrSpawnDef* spawnGeneratorDef(i32 index);
const ChrSpawnDef* spawnGeneratorFindDef(u32 tag);
void spawnGeneratorGetCounts(u32 tag, i32* outAlive, i32* outSpawned, i32* outMaxAlive, i32* outMaxSpawns);
i32 spawnGeneratorNotStarted(u32 tag);            // 1 none made yet, 0 some, 3 no such generator
i32 spawnGeneratorNotStartedByLink(i32 linkId);   // the same by the link word, 2 none
PropRecord* aiFindByTag(u32 tag);                 // active and not dying
i32 aiCountByDefTag(u32 tag);                     // on the active list, dying ones too
// The statistics of the generator with the tag for the scripts: alive, spawned, the two maxima.
void genGetStats(u32 tag, i32* alive, i32* spawned, i32* maxAlive, i32* maxSpawns);

// ---- Leaving -------------------------------------------------------------------------------------
// chrRemove's generator step: the row counts one alive less and one removed more, the wave
// forgets the character and the record its row.
void spawnGeneratorRelease(ChrRecord* chr);
void chrDespawnRefund(PropRecord* object);  // gives the spawn back to its generator, then despawns

// ---- Activation tests ----------------------------------------------------------------------------
constexpr i32 SPAWN_TESTS = 40;
typedef void (*SpawnTestFn)(i32 generator);
SpawnTestFn spawnActivationTest(i32 index);      // null for 0 and past the table
i32 spawnActivationIndex(u32 resolvedWord);      // the table index a definition's word names, 0 none
SpawnTestFn spawnTestOfDef(const ChrSpawnDef* def);

// ---- Waves ---------------------------------------------------------------------------------------
// The level's alarm wave rows (88 bytes, descriptor words 28/29) and reinforcement rows (92
// bytes, words 30/31), by word.
constexpr i32 AW_ZONE = 0, AW_PADS = 1, AW_LIMIT_ALARM = 11, AW_LIMIT_INVESTIGATE = 12, AW_GAP = 13, AW_PAUSE = 14,
              AW_CALM_DELAY = 15, AW_STEPS = 16, AW_MAX_SPAWNS = 20, AW_CALLBACK = 21;
constexpr i32 RW_AREA = 0, RW_PADS = 1, RW_FIRST_TAG = 11, RW_SECOND_TAG = 12, RW_POST = 13, RW_POST_GROUPS = 5,
              RW_AWAY = 18, RW_BURST = 19, RW_RADIO_WAIT = 20, RW_LINK = 21, RW_RADIO_FLAGS = 22, RW_WORDS = 23;
typedef LvWords<RW_WORDS> ReinforcementDef;
static_assert(sizeof(ReinforcementDef) == 92);
typedef LvCallbackRow AlarmWaveDef;

constexpr u32 ALARM_WAVE_NO_PATROL_CHECK = 0x1, ALARM_WAVE_OFF = 0x2;  // the zone's switches write them
constexpr i32 ALARM_WAVE_PATROLS = 10;
constexpr i32 WAVE_NO_STEP = 0x7fffffff;
struct AlarmZone;
struct ChrSpeechBlock;
struct AlarmWave {
    SpawnWave head;
    Ptr32<const AlarmWaveDef> def;
    i32 state;                // 0 idle, 1 calm delay, 2 spawning, 3 size limit reached, 4 pausing
    Ptr32<AlarmZone> alarm;
    i32 patrolCount;
    i32 patrols[ALARM_WAVE_PATROLS];
    i32 lastSpawnTick;        // -1000 after a reset
    i32 spawnedCount;
    i32 nextStep;             // WAVE_NO_STEP: no further advance
    u32 flags;                // ALARM_WAVE_*
    i32 deadline;             // level tick
};
struct ReinforcementWave {
    SpawnWave head;
    Ptr32<const ReinforcementDef> def;
    u32 first, second;        // object handles, 0 none
    i32 state;                // 0 looking for the two, 1 watching, 2 burst, 3 waiting for the burst to go
    i32 lastSpawnTick;
    f32 awayTime;             // seconds
    i32 burstLeft;
    Ptr32<ChrSpeechBlock> speech;
    i32 radioState, radioTick, radioDeadline;
};

void spawnWavesLevelStart();
void spawnWavesForget();  // a new level: the wave arrays are allocated again
i32 spawnWavesUpdate();  // 1 when a wave spawned this tick
void spawnWavesSync(SaveContext* ctx);
void spawnWaveAddMember(SpawnWave* wave, PropRecord* object);
void spawnWaveRemoveMember(SpawnWave* wave, PropRecord* object);
i32 spawnWaveIsActive(const SpawnWave* wave);
AlarmWave* alarmWaveFindByAlarm(const AlarmZone* alarm);
void alarmWaveSetup(AlarmWave* wave, const AlarmWaveDef* def);
void alarmWaveReset(AlarmWave* wave, i32 full);
i32 alarmWaveUpdate(AlarmWave* wave);
void reinforcementWaveSetup(ReinforcementWave* wave, const ReinforcementDef* def);
i32 reinforcementWaveUpdate(ReinforcementWave* wave);
i32 reinforcementWaveTrigger(i32 areaId);
// The radio exchange between a reinforcement wave's first character and a wave character that
// has him as its target (levels 72 and 75 give the lines): 0 while it runs, 1 once it is over
// or without a first character.
i32 reinforcementRadioUpdate(ReinforcementWave* wave, PropRecord* object);
// The default message handler's answer to message 17: -1 while the character's reinforcement
// wave holds its fire for the exchange, else 0.
i32 reinforcementRadioFor(PropRecord* object);
i32 spawnWaveAdvance(SpawnWave* wave);
i32 spawnWaveSpawnOne(SpawnWave* wave);
// The wave's farthest pad from the player that the character can reach, out of view if any;
// nothing is written when there is none.
void spawnWaveChooseRetreatPad(SpawnWave* wave, i32 currentPad, i32* outPad, f32* outPosition, f32* outAngle);
// The alarm system's hooks: every character of the wave removed (refund: given back to their
// generators) and the wave reset; a zone's switches.
void spawnWaveRemoveAll(SpawnWave* wave, i32 refund);
void spawnWaveSetStopped(SpawnWave* wave, i32 stopped);
i32 spawnWaveAlarmCount();
AlarmWave* spawnWaveAlarm(i32 index);
i32 spawnWaveReinforcementCount();
ReinforcementWave* spawnWaveReinforcement(i32 index);
// The wave callback table of the level data (index 1 answers 0, index 2 gives pad 1056).
SpawnWaveCallbackFn spawnWaveCallback(i32 index);
constexpr i32 SPAWN_WAVE_CALLBACKS = 3;
// The count of generator characters in play: one more per spawn by a generator, one less when
// chrRemove releases it (and once more for a character with the first flag 0x4000).
i32 spawnGeneratorCharacterCount();
void spawnGeneratorCharacterLeaves();

// ---- Checkpoint ----------------------------------------------------------------------------------
void spawnGeneratorsSync(SaveContext* ctx);  // per row spawned, alive, removed and state; the waves
