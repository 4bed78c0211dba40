// The script machine: 50 script slots running compiled level scripts, the loaded-script
// table filled from the script paks, the native command table with its guard, and the
// waits that scripts sleep in.
#pragma once
#include "core/types.h"
#include "vm/vmtable.h"

struct PropRecord;
struct ChrRecord;

constexpr i32 VM_SLOTS = 50;
constexpr i32 VM_VARS = 10;

// ---- State word: exactly one bit while a script is alive ---------------------------------------
constexpr u64 VM_STATE_RUNNING = 1ull << 0;
constexpr u64 VM_STATE_RETRY = 1ull << 4;
constexpr u64 VM_STATE_FAILED = 1ull << 5;    // ORed onto the state
constexpr u64 VM_STATE_FINISHED = 1ull << 12;
constexpr u64 VM_STATE_WAIT_MASK = 0x3FFFFFEFDEull;  // every wait kind
constexpr u64 VM_WAIT_TIME = 1ull << 2;        // level clock reaches word 137
constexpr u64 VM_WAIT_VAR = 1ull << 7;         // script 137 is gone or its variable 138 is not 0
constexpr u64 VM_WAIT_SCRIPT = 1ull << 8;      // script 137 is gone or not waiting
constexpr u64 VM_WAIT_TIME_SKIP = 1ull << 17;    // as VM_WAIT_TIME, or the game fast-forwards
constexpr u64 VM_WAIT_LIST = 1ull << 27;       // the wait-list record at word 137 settles
constexpr u64 VM_WAIT_FLAG_SET = 1ull << 21;   // global flag 137 is set
constexpr u64 VM_WAIT_FLAG_CLEAR = 1ull << 22; // global flag 137 is clear
constexpr u64 VM_WAIT_DESPAWN = 1ull << 30;    // never ends: the owner is removed at the global tick
constexpr u64 VM_WAIT_PLAYER_PAD = 1ull << 13;  // the player character stands on pad number 137
constexpr u64 VM_WAIT_PLAYER_ZONE = 1ull << 14; // the player character's pad lies in zone 137
constexpr u64 VM_WAIT_SUBSCRIPT = 1ull << 31;   // the sub-script (word 133) has ended
constexpr u64 VM_WAIT_ARRIVAL = 1ull << 1;         // the owner has come to its route's end
constexpr u64 VM_WAIT_SCRIPTED_ANIM = 1ull << 3;   // the owner's scripted animation is over
constexpr u64 VM_WAIT_TURN = 1ull << 6;            // the owner has turned
constexpr u64 VM_WAIT_CUTSCENE_READY = 1ull << 9;
constexpr u64 VM_WAIT_RUN_SCRIPTS = 1ull << 10;    // the owner is in the script-driven behaviour
constexpr u64 VM_WAIT_SPEECH = 1ull << 11;         // the speaker in word 134 is idle
constexpr u64 VM_WAIT_CAMERA_APPLIED = 1ull << 16;
constexpr u64 VM_WAIT_ARRIVAL_TIMED = 1ull << 18;  // arrival, or the level clock reaches word 137
constexpr u64 VM_WAIT_VOICE = 1ull << 19;          // a sound voice is free
constexpr u64 VM_WAIT_RUN_SCRIPTS_ANSWER = 1ull << 20;
constexpr u64 VM_WAIT_STREAM_ANIM = 1ull << 23;    // streamed animation 137 is ready
constexpr u64 VM_WAIT_CAMERA_CURRENT = 1ull << 25;
constexpr u64 VM_WAIT_BLOCK = 1ull << 28;          // geometry block 137 is loaded
constexpr u64 VM_WAIT_PROP_DRAWN = 1ull << 15;     // script 137's owner prop has been drawn
constexpr u64 VM_WAIT_MUSIC = 1ull << 24;          // music track 137 is ready
constexpr u64 VM_WAIT_PROP_NOT_DRAWN = 1ull << 29; // script 137's owner prop is not drawn
constexpr u64 VM_WAIT_SUBTITLE = 1ull << 32;       // no subtitle shows
constexpr u64 VM_WAIT_CONVERSATION_READY = 1ull << 33;
constexpr u64 VM_WAIT_SOUND = 1ull << 34;          // sound 137 is held or over
constexpr u64 VM_WAIT_SPEECH_QUEUE = 1ull << 36;
constexpr u64 VM_WAIT_PROMPT = 1ull << 37;         // the question is answered: the answer replaces the top word

// ---- Flags word -------------------------------------------------------------------------------
constexpr u32 VM_FLAG_IN_CUTSCENE = 0x1;  // runs while its character is held
constexpr u32 VM_FLAG_SKIP_ENDS = 0x2;
constexpr u32 VM_FLAG_PLACEHOLDER = 0x4;
constexpr u32 VM_FLAG_CONVERSATION = 0x8;
constexpr u32 VM_FLAG_PATROL = 0x10;
constexpr u32 VM_FLAG_CONVERSATION_STOPPED = 0x2000;

struct VmVar {
    u32 key;  // 0 ends the list
    u32 value;
};

struct lvVm {                       // 152 words
    u32 id;                         // slot << 24 | serial; 0 when free
    u32 reserved1;
    u32 state[2];                   // 64-bit one-hot state word, low half first
    u32 flags;
    Ptr32<u32> code;                // the first word of the script image
    i32 length;                     // words
    i32 pc;                         // index of the next word to execute
    i32 yieldCount;
    VmVar vars[VM_VARS];
    u32 stack[VM_STACK_WORDS];
    i32 sp;                         // words on the stack
    i32 base;                       // where the current frame begins
    i32 depth;                      // active calls
    u32 owner;                      // prop handle of the owner, 0 when none
    u32 subScript;
    Ptr32<void> speech;
    i32 messagePriority;
    i32 speechOption;
    u32 waitArg;
    u32 waitArg2;
    i32 timeMark;
    i32 soundHandle;
    u32 soundArg;
    u32 soundParams[3];
    Ptr32<void> speechQueue;
    f32 progress[3];                // value, scale, divisor
    u32 reserved149;
    f64 dbl;
};
static_assert(sizeof(lvVm) == 608);
static_assert(offsetof(lvVm, stack) == 29 * 4);
static_assert(offsetof(lvVm, sp) == 129 * 4);
static_assert(offsetof(lvVm, speechQueue) == 145 * 4);
static_assert(offsetof(lvVm, dbl) == 150 * 4);

// A row of the loaded-script table: the image in place inside its pak.
struct VmScript {
    Ptr32<u32> code;
    i32 length;  // words
};
static_assert(sizeof(VmScript) == 8);

struct VmScriptName {
    Ptr32<const char> name;  // the file name without folder and extension
    u16 id;
    u16 pad;
};
static_assert(sizeof(VmScriptName) == 8);

typedef void (*VmCommandFn)(lvVm* vm);
struct VmCommand {
    Fn32<VmCommandFn> fn;
    u32 guard;
};
static_assert(sizeof(VmCommand) == 8);

struct VmImageHeader {
    u32 magic;
    u32 regionCount;
};
struct VmRegion {
    u32 first, last, handler;
    u32 stackSize;  // above the frame base
    u32 flags;      // VM_REGION_*
};
static_assert(sizeof(VmImageHeader) == 8);
static_assert(sizeof(VmRegion) == 20);

extern lvVm g_vmSlots[VM_SLOTS];
extern VmScript g_vmScripts[VM_SCRIPT_ROWS];
extern VmCommand g_vmCommands[VM_COMMAND_COUNT];
extern const VmConstantTable g_vmConstants;

// ---- Slots and ids ----------------------------------------------------------------------------
// The live script of the id, null for a stale one. Inline: every command asks it.
inline lvVm* vmLookup(u32 id) {
    const u32 slot = id >> 24;
    if (!id || slot >= static_cast<u32>(VM_SLOTS)) return nullptr;
    lvVm* vm = &g_vmSlots[slot];
    return vm->id == id ? vm : nullptr;
}
void vmResetAll();
u32 vmAlloc(PropRecord* owner);
u32 vmAllocWithId(PropRecord* owner, u32 id);
void vmStart(u32 id, const VmScript* script);
void vmStartCode(u32 id, u32* code, i32 length);
void vmLaunchScriptById(u32 id, i32 scriptId);
void vmFree(u32 id);

// ---- Running ----------------------------------------------------------------------------------
i32 vmRun(u32 id);                    // 1 while the script is alive
i32 vmJumpToHandler(u32 id, i32 kind);  // 0 interrupt, 1 interrupt without waking, 2 skip
i32 vmUpdateWait(u32 id);             // 1 when the script may run now (or has just failed)
void vmGlobalTick();

// ---- Queries ----------------------------------------------------------------------------------
inline u64 vmGetState(const lvVm* vm) { return static_cast<u64>(vm->state[1]) << 32 | vm->state[0]; }
inline void vmSetState(lvVm* vm, u64 state) {
    vm->state[0] = static_cast<u32>(state);
    vm->state[1] = static_cast<u32>(state >> 32);
}
void vmSetWait(lvVm* vm, u64 waitBit, u32 argument);
void vmFail(lvVm* vm);
i32 vmHasFailed(u32 id);
i32 vmIsWaiting(u32 id);
i32 vmIsActive(u32 id);
i32 vmIsRunning(u32 id);              // 1 while alive: running, retrying or waiting
u32 vmGetFlags(u32 id);
void vmSetFlags(u32 id, u32 flags);
u32 vmIsPatrol(u32 id);
i32 vmGetScriptId(u32 id);
void vmSetVar(u32 id, u32 key, u32 value);
u32 vmGetVar(u32 id, u32 key);
ChrRecord* vmGetOwnerChr(u32 id);
PropRecord* vmGetOwnerProp(lvVm* vm);  // the owner prop; a stale handle is cleared
void vmError(u32 id, const char* format, ...) __attribute__((format(printf, 2, 3)));
typedef void (*VmErrorWatchFn)(u32 id, const char* text);
void vmSetErrorWatchForTests(VmErrorWatchFn fn);  // null stops watching

// ---- Arguments of commands ---------------------------------------------------------------------
// Inline: the commands pop and push their every argument.
inline u32 vmPopOr(lvVm* vm, u32 fallback) { return vm->sp > vm->base ? vm->stack[--vm->sp] : fallback; }  // the fallback on an empty frame
inline u32 vmPop(lvVm* vm) { return vmPopOr(vm, 0); }  // 0 on an empty frame
inline f32 vmPopFloat(lvVm* vm, f32 fallback) {
    f32 f = fallback;
    if (vm->sp > vm->base) __builtin_memcpy(&f, &vm->stack[--vm->sp], 4);
    return f;
}
inline void vmPush(lvVm* vm, u32 value) {  // dropped when the stack is full
    if (vm->sp < VM_STACK_WORDS) vm->stack[vm->sp++] = value;
}
inline void vmPushFloat(lvVm* vm, f32 value) {
    u32 w;
    __builtin_memcpy(&w, &value, 4);
    vmPush(vm, w);
}
i32 vmFrameWords(const lvVm* vm);     // words above the frame base
PropRecord* vmPopChrProp(lvVm* vm);   // -1 the owner; null for none, stale or not a character
ChrRecord* vmPopChr(lvVm* vm);
ChrRecord* vmPeekChr(lvVm* vm);
PropRecord* vmPeekChrProp(lvVm* vm);
lvVm* vmPopChrScript(lvVm* vm, PropRecord** outChr);  // the character's current script
void vmPushProp(lvVm* vm, PropRecord* prop);
void* vmPopSquad(lvVm* vm);
PropRecord* vmPropFromHandle(u32 handle);  // null when stale

// ---- Command table and guard -------------------------------------------------------------------
i32 vmCommandGuard(lvVm* vm, i32 index);
u32 vmCommandFlagsForAnim(lvVm* vm, u32 flags);
i32 vmChrAtTarget(PropRecord* chr, i32 withFacing);
// Sends a character to a pad (an exact point in place of the pad's, or null) for a script.
void vmChrStartRoute(lvVm* vm, PropRecord* chr, i32 padIndex, const f32* point);
void vmChrGotoPad(lvVm* vm);  // pops the chr and a pad id and starts the route for its script
void vmCommandsInit();                 // fills the table (once)
i32 vmCommandIndexOf(VmCommandFn fn);  // -1 when the function is no row's
bool vmCommandIsStandIn(i32 index);    // the row still runs the neutral body of a module not built yet

// ---- Script files -----------------------------------------------------------------------------
void vmReset();                        // a new level: the level's paks, then vmResetAll
void vmLoadLevelPaks();
i32 vmPakIsNeeded(const char* name);
void vmLoadScriptFiles(const char* folder, const VmScriptName* table, i32 count);
void vmLoadScript(i32 id, const char* fileName);
i32 vmFindScriptByCode(const u32* code);
// A script image checked as the machine relies on it: a clear message and 0 when broken.
i32 vmCheckImage(const u32* code, u32 bytes, const char** why);

// ---- What the game flow calls -----------------------------------------------------------------
u32 vmIsCutsceneRunning();  // non-zero while a script cutscene is in progress

void vmMake();              // the script machine's start hook, empty in this program
void vmResetAfter();        // the new-level reset: vmReset
void vmLevelRestart();      // the restart: vmResetAll
void vmUpdate();            // the per-frame global script tick
void vmDrawOverlay();
u32 vmCutsceneSkipping();   // 1 while a script cutscene runs and is being skipped
// The real tick (realTicks) at which the skip's current run of catch-up ticks began; it moves
// on each time the skip icon turns.
i32 vmCutsceneSkipTick();
u32 vmIsBlockingCutscene();  // 1 while a script cutscene with its blocking flag runs

// ---- Conversations, speech queues and wait lists (their machinery comes with the cutscenes) ----
void vmEndConversation(u32 id, i32 stop);
void vmSpeechQueueRelease(void* queue);  // its sounds are stopped
void vmWaitListRelease(void* record, u32 id);  // frees the record when it belongs to the script

// Wait lists: the characters a script waits to see spawned (its tags are reported as awaited to
// the spawning code). Four records, each owned by one script.
constexpr i32 VM_WAIT_LISTS = 4;
constexpr i32 VM_WAIT_LIST_ENTRIES = 8;
struct VmWaitList;
typedef void (*VmWaitListChrFn)(lvVm* vm, VmWaitList* list, PropRecord* chr, u32 user);
typedef void (*VmWaitListEndFn)(lvVm* vm, VmWaitList* list, u32 success, u32 user);
struct VmWaitListEntry {
    u32 tag;
    u32 optional;  // 1: the deadline passes without it
};
struct VmWaitList {                 // 22 words
    u32 owner;                      // script id, 0 free
    u32 count;
    VmWaitListEntry entries[VM_WAIT_LIST_ENTRIES];
    Fn32<VmWaitListChrFn> perChr;   // each character that leaves the list
    Fn32<VmWaitListEndFn> onEnd;    // once, when the list settles
    u32 user;
    i32 deadline;                   // level ticks
};
static_assert(sizeof(VmWaitList) == 88);
// The first free record for a live script (null when all four are in use or the id is stale),
// with a deadline 100 ticks on.
VmWaitList* vmWaitListAlloc(u32 scriptId, VmWaitListChrFn perChr, VmWaitListEndFn onEnd, u32 user);
VmWaitList* vmWaitLists();          // the four records
u32 vmIsTagPending(u32 tag);        // 1 while a live script's wait list or a cutscene awaits it
u32 vmIsTagInCutscene(u32 tag);
// What the spawn generators ask: whether a script wants a character of the tag now (a wait
// list or cutscene awaits it, or a script reserved it), and whether the running script
// cutscene lets them spawn (none runs, or its script waits for its start).
u32 vmSpawnRequested(u32 tag);
u32 vmCutsceneAllowsSpawning();

// ---- Character scripts -------------------------------------------------------------------------
// A character's two script lists, kept in its record and run by its AI update once per frame:
// the scripts that run and those that wait, five together at most.
constexpr i32 VM_CHR_SCRIPTS = 5;
constexpr u32 VM_CHR_STEP_SCRIPT_FAILED = 1025;
struct VmChrScripts {
    u32 running[VM_CHR_SCRIPTS];
    u32 waiting[VM_CHR_SCRIPTS];
    u8 runningCount, waitingCount, pad[2];
};
static_assert(sizeof(VmChrScripts) == 44);
// Waiting scripts whose wait is over move to the running list; running scripts run (a held
// character runs only scripts with flag 1, placeholders do not run); a script that ends is
// freed, one that fails sets *step to 1025 with the old step in *previousStep.
void vmChrScriptTick(VmChrScripts* scripts, bool held, u32* step, u32* previousStep);
i32 vmChrScriptAdd(VmChrScripts* scripts, u32 id);   // 0 when five are listed already
u32 vmChrScriptCurrent(const VmChrScripts* scripts); // the first running, else the first waiting; 0 none

// Installs a row of the command table (level modules add their commands at start-up).
void vmCommandInstall(i32 index, VmCommandFn fn);

// The question of a script: 0 none, 1 asked, 2 answered (the answer waits for the script).
extern u32 g_vmPromptState;
void vmPromptAnswered(u32 answer);

// The despawn request of the global tick: the owner prop to remove, 0 when none.
void vmRequestDespawn(PropRecord* owner);
