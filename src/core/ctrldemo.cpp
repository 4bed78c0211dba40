// Demo playback: recorded controller records replace the devices' frame by frame, with
// the time words of the recording, while the random generator's check word agrees.
#include <cstddef>
#include <cstring>

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "platform/win32_log.h"

namespace {

struct DemoState {
    u32 mode;
    u32 count;        // recorded controllers
    const u8* data;   // the whole file
    const u8* cursor;
    u32 length;
    bool ending;
};

DemoState s_demo;

// The setup at the head of a demo, read without trusting the alignment of the data.
GameSetup demoSetup(const void* data) {
    GameSetup setup;
    std::memcpy(&setup, data, sizeof setup);
    return setup;
}

constexpr i32 DEMO_CHAR_TYPES = 81;   // character types the characters module knows
// The flag bits that modules read; a demo carrying any other is not one of ours.
constexpr u32 DEMO_KNOWN_FLAGS = GAMESETUP_FLAG_TEAMS | GAMESETUP_FLAG_IFACE_A | (1u << 10) | (1u << 13) |
                                 (7u << 19) | GAMESETUP_FLAG_DEMO | (1u << 24) | GAMESETUP_FLAG_IFACE_B |
                                 GAMESETUP_FLAG_TIMED | GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO |
                                 (1u << 31);

// What is wrong with a demo's setup (player count and level already checked), or null.
const char* demoSetupFault(const GameSetup& s) {
    if (s.gameMode < 0 || s.gameMode > 2) return "game mode outside 0..2";
    if (s.skill < 0 || s.skill > 2) return "skill outside 0..2";
    if (s.botCount < 0 || s.botCount > GAMESETUP_MAX_SLOTS - s.playerCount) return "bot count";
    if (s.teamCount < 0 || s.teamCount > GAMESETUP_MAX_SLOTS) return "team count";
    for (i32 i = 0; i < GAMESETUP_MAX_SLOTS; ++i)
        if (s.team[i] > GAMESETUP_MAX_TEAMS) return "team id";
    for (i32 i = 0; i < s.playerCount + s.botCount; ++i)
        if (s.charType[i] >= DEMO_CHAR_TYPES) return "character type";
    if (s.flags & ~DEMO_KNOWN_FLAGS) return "unknown flag bits";
    if (s.startPoint < -1) return "start point";
    if (s.flowRow < -1 || s.flowRow > GAMEFLOW_MENUS_ROW) return "game-flow row";
    if (s.storyLevel < -1 || s.storyLevel > CTRL_DEMO_MAX_LEVEL) return "story level";
    if (s.timeLimit < 0 || s.killLimit < 0) return "negative limit";
    return nullptr;
}

void demoEnd() {
    s_demo.ending = true;
    for (u32 i = 0; i < s_demo.count; ++i) ctrlHookDemoEnd(static_cast<i32>(i));
    ctrlHookQuitLevel();
    randSeed(rtcGetTime());
}

}  // namespace

static_assert(sizeof(GameSetup) == CTRL_DEMO_SETUP_SIZE);

bool ctrlDemoCheck(const void* data, u32 length) {
    if (!data || length < CTRL_DEMO_HEADER_SIZE) {
        logPrintf("demo: file of %u bytes is shorter than its %u-byte header\n", length, CTRL_DEMO_HEADER_SIZE);
        return false;
    }
    GameSetup setup = demoSetup(data);
    if (setup.playerCount < 1 || setup.playerCount > static_cast<i32>(CTRL_DEMO_MAX_CONTROLLERS)) {
        logPrintf("demo: player count %d outside 1..%u\n", setup.playerCount, CTRL_DEMO_MAX_CONTROLLERS);
        return false;
    }
    if (setup.level < 0 || setup.level > CTRL_DEMO_MAX_LEVEL) {
        logPrintf("demo: level %d outside 0..%d\n", setup.level, CTRL_DEMO_MAX_LEVEL);
        return false;
    }
    // The rest of the setup becomes the running game's: every field the game reads must
    // be one it can play.
    const char* bad = demoSetupFault(setup);
    if (bad) {
        logPrintf("demo: setup refused (%s)\n", bad);
        return false;
    }
    // A frame step of 0 would advance nothing.
    for (u32 at = CTRL_DEMO_HEADER_SIZE; at + CTRL_DEMO_RECORD_SIZE <= length; at += CTRL_DEMO_RECORD_SIZE) {
        if (static_cast<const u8*>(data)[at + offsetof(CtrlDemoRecord, frameStep)] == 0) {
            logPrintf("demo: record at byte %u has a frame step of 0\n", at);
            return false;
        }
    }
    return true;
}

void ctrlDemoReset() { s_demo = DemoState{}; }

u32 ctrlDemoStart(u32 mode, u32 count, const void* data, u32 length) {
    ctrlDemoReset();
    if (mode != CTRL_DEMO_PLAYBACK) return 0;
    if (!ctrlDemoCheck(data, length)) return 0;
    if (count != static_cast<u32>(demoSetup(data).playerCount)) {
        logPrintf("demo: %u controllers asked for, the file records %d\n", count, demoSetup(data).playerCount);
        return 0;
    }
    s_demo.mode = CTRL_DEMO_PLAYBACK;
    s_demo.count = count;
    s_demo.data = static_cast<const u8*>(data);
    s_demo.length = length;
    s_demo.cursor = s_demo.data + CTRL_DEMO_HEADER_SIZE;
    s_demo.ending = false;
    randSeed(1);
    return 1;
}

u32 ctrlDemoMode() { return s_demo.mode; }
bool ctrlDemoEnding() { return s_demo.ending; }

void ctrlDemoPlayback() {
    if (s_demo.mode != CTRL_DEMO_PLAYBACK || g_gameRunningLevel > CTRL_DEMO_MAX_LEVEL) return;
    bool abort = (ctrlButtonsHeld(0) & CTRL_DEMO_ABORT_MASK) != 0 && !s_demo.ending;
    const u8* end = s_demo.data + s_demo.length;
    for (u32 i = 0; i < s_demo.count; ++i) {
        CtrlRecord& r = ctrlRecords[ctrlPadMap[i]];
        // A record cut short by the end of the file ends playback like the end itself.
        if (s_demo.ending || static_cast<u32>(end - s_demo.cursor) < CTRL_DEMO_RECORD_SIZE) {
            r.previousHeld = r.held = r.pressed = r.released = 0;
            r.active = 1;
            frameStep = 1;
            frameStepF = 1.0f;
            gameTicks = 0;
            gameTicksF = 0.0f;
            abort = true;
            if (s_demo.ending) continue;
        } else {
            CtrlDemoRecord rec;
            std::memcpy(&rec, s_demo.cursor, sizeof rec);
            s_demo.cursor += CTRL_DEMO_RECORD_SIZE;
            frameStep = rec.frameStep;
            frameStepF = static_cast<f32>(rec.frameStep);
            gameTicks = rec.gameTicks;
            gameTicksF = static_cast<f32>(rec.gameTicks);
            gameLevelTicks = rec.levelTicks;
            stepTotal = rec.stepTotal;
            r.previousHeld = rec.previousHeld;
            r.held = rec.held;
            r.pressed = rec.pressed;
            r.released = rec.released;
            if (rec.check != randStateLow()) abort = true;
            else if (!abort) continue;
        }
        demoEnd();
    }
}
