// Per-level code: the level modules, reached through their descriptors, the level data's
// function tables, the prop behaviour table, script commands and the hooks by level number.
#pragma once
#include "core/types.h"

struct LevelDescriptor;
struct PropRecord;
struct LvSpawnTypeList;

constexpr i32 LEVEL_SAMPLE = 10;  // the sample data set's level
constexpr u32 LEVEL_SAMPLE_SCRIPT = 5;  // the shared script its level action runs

// ---- The module registry ------------------------------------------------------------------------

// Fills the shared descriptor (lvSharedDescriptor) after lvDescriptorSetup cleared it and set
// its presets; the result is not used.
typedef u32 (*LevelSetupFn)();

// The level's setup function, or null when the level has none (a level with a static
// descriptor, or one without a module).
LevelSetupFn levelSetupFor(i32 level);
// A fixture module's setup function in place of the level's own (tests); null removes it.
void levelSetupOverride(i32 level, LevelSetupFn setup);
// The level's static descriptor, made on first use; null when the level has none.
LevelDescriptor* levelStaticDescriptor(i32 level);
// The terminal definition a level without code of its own names (levels 52, 63, 70, 77, 80);
// null for the others.
void* levelTerminalSet(i32 level);

// The static descriptors the level table points to.
extern LevelDescriptor g_lv66Descriptor, g_lv67Descriptor, g_lv71Descriptor, g_lv77Descriptor;

// ---- Level modules --------------------------------------------------------------------------------

// The sample level: its image's content, then its start and tick callbacks, which run a
// level action that runs a script to its end.
u32 levelSampleSetup();
void levelSampleHangChainLamp();   // the lamp on its chain: joined to the ceiling and pushed once
void levelSampleLampLight();       // the chain lamp's light at its beam's end, this frame
// The sample level's emitters and streaks: made at its start, the sparks burst from its tick.
void sampleEffectsStart();
void sampleEffectsTick(f32 seconds);
// The far end of the sample level: the corridor guard's scripted round and the exit's scene.
constexpr u32 SAMPLE_PATROL_TAG = 51;   // the corridor's guard
void sampleMissionStart();
void sampleMissionTick();
u32 sampleMissionPatrolScript();   // the round's script while the guard walks it, else 0
// The yard's people once the level action is over: the guard's own script and the squad's level
// action begin when the action ends.
void sampleYardStart();
void sampleYardBegin();
void sampleYardTick();
u32 sampleYardGuardScript();       // the guard's own script once handed to him, else 0
// The sample level's chair: its use callback goes on at the level's first tick; the count of the
// seat callback's calls that arrived (1) or were stuck (0).
void sampleChairStart();
u32 sampleChairCalls(u32 arrived);
// The sample level's on-show function of its readables (readable table entry 2), put in the
// table by the level's set-up; the pages it was called for, and the last readable and page.
constexpr i32 SAMPLE_READABLE_SHOWN = 2;
void sampleReadablesInstall();
u32 sampleReadableShownCount();
PropRecord* sampleReadableLastShown();
i32 sampleReadableLastShownPage();
// The sample level's terminal: its definition, which the level's descriptor names.
struct TerminalDef;
extern TerminalDef g_sampleTerminalDef;

// Levels 73, 74 and 69: setup functions only.
u32 lv73Setup();
u32 lv74Setup();
u32 lv69Setup();
extern LvSpawnTypeList g_lvSetupOnlySpawnTypes;  // the three levels' shared list
constexpr const char* LV74_DATA_FILE = "data/q7minimal.raw";
constexpr const char* LV69_DATA_FILE = "data/q7testlevel.raw";

// Levels 77 and 80 so far: their starts ask for the terminal screens their terminals paint
// (two on level 77, one on level 80); level 80 keeps its image's content.
void lv77Start();
u32 lv80Setup();
void lv80Start();
