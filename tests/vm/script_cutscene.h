// A script cutscene for the tests and benchmarks of the modules that look at one (the frame
// loop's catch-up ticks, the powers' release, the players' handlers): begun by an assembled
// script of nobody but the player, run once per game tick by the level's tick list, and
// skipped through the skip key as a player would. Its skip handler waits `handlerSeconds` of
// level time, then ends the cutscene.
#pragma once
#include "datakit/script.h"
#include "lv/lvservices.h"
#include "vm/vm.h"
#include "vm/vmcutscene.h"
#include "vm/vmtable.h"

#include <cstring>
#include <string>
#include <vector>

class ScriptCutscene {
public:
    ~ScriptCutscene() { end(); }

    // Begins the cutscene; its script runs on every game tick from now on. False when the
    // cutscene did not begin.
    bool begin(f32 handlerSeconds) {
        datakit::ScriptBuilder b;
        b.region("from", "to", "skipped", 4, VM_REGION_SKIP)
            .label("from")
            .cmd(71, {0})
            .cmd(78, {60.0f})
            .label("to")
            .cmd(72)
            .op(OP_END)
            .label("skipped")
            .cmd(78, {handlerSeconds})
            .cmd(72)
            .op(OP_END);
        std::string error;
        const std::vector<u32> image = b.build(&error);
        static u32 code[256];  // static storage lies below 4 GiB, where records may point
        if (image.empty() || image.size() > sizeof code / 4) return false;
        std::memcpy(code, image.data(), image.size() * 4);
        end();
        vmCommandsInit();
        s_id = vmAlloc(nullptr);
        if (!s_id) {  // a machine nothing has reset yet (a test without a level)
            vmResetAll();
            s_id = vmAlloc(nullptr);
        }
        vmStartCode(s_id, code, static_cast<i32>(image.size()));
        vmRun(s_id);
        lvTickAdd(runScript);
        return vmIsCutsceneRunning() == 1;
    }

    // Presses the skip key and runs frames until the fade out is one tick from its end: the
    // next frame ends it, and the frame loop catches up within that frame. `key(down)` sends
    // the skip key, `frame()` runs one frame of one tick. False when the fade did not get there.
    template <class Key, class Frame> bool fadeOut(Key key, Frame frame) {
        key(true);
        frame();
        key(false);
        for (i32 i = 0; i < 60 && vmCutsceneState()->skipState == 2 && vmCutsceneState()->fade < LAST_FADE_TICK; ++i)
            frame();
        return vmCutsceneState()->skipState == 2 && vmCutsceneState()->fade >= LAST_FADE_TICK;
    }

    // Frees the script, which ends its cutscene.
    void end() {
        if (!s_id) return;
        lvTickRemove(runScript);
        vmFree(s_id);
        s_id = 0;
    }

    static constexpr u8 SKIP_KEY = 28;  // the enter key
    static constexpr f32 LAST_FADE_TICK = 1.0f - 1.5f / 30.0f;  // the fade out takes 30 ticks

private:
    static void runScript() {
        if (vmLookup(s_id) && vmUpdateWait(s_id)) vmRun(s_id);
    }
    static inline u32 s_id = 0;
};
