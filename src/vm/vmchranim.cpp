// The scripted animation of a character and its placement where the animation ends.
#include "vm/vmchranim.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"
#include "world/route.h"
#include "vm/vmchrint.h"

#include <cmath>

namespace {
constexpr i32 ANIM_DEFAULT = 54;
constexpr u64 ANIM_NO_INTERRUPT = 0x8, ANIM_MAY_INTERRUPT = 0x1000000;
constexpr u64 ANIM_HIGH_UNIT_SPEED = 0x200ull << 32;   // sampled at speed 1.0
constexpr u64 ANIM_HIGH_OWN_HEIGHT = 0x40000ull << 32; // the sampled height is used

u32& scriptedAnimWord(ChrRecord* chr) { return chr->words3068[0]; }

// Where the root of the character's current animation ends, in the world.
void animEndPoint(PropRecord* o, ChrRecord* chr, f32 out[3]) {
    const AnimTrack* t = animCurrentTrack(o);
    const i32 id = t ? static_cast<i32>(t->animId) : 0;
    Vector3 travel = {0, 0, 0};
    if (id) animRootTravel(o, id, &travel);
    const f32 a = o->yaw * VM_RAD_PER_DEG, s = std::sin(a), c = std::cos(a);
    out[0] = o->position[0] + travel.x * c + travel.z * s;
    out[2] = o->position[2] - travel.x * s + travel.z * c;
    if (id && (animGetFlags(id) & ANIM_HIGH_OWN_HEIGHT)) {
        out[1] = o->position[1] + travel.y;
        return;
    }
    out[1] = o->position[1] + chrBodyRow(chr->body)->height;
    if (!routeCanDropToFloor(out, 0)) out[1] = o->position[1];
}
}  // namespace

void vmChrPlayAnim(lvVm* vm) {
    PropRecord* o = nullptr;
    lvVm* cur = vmPopChrScript(vm, &o);
    const i32 anim = static_cast<i32>(vmPopOr(vm, ANIM_DEFAULT));
    f32 blend = vmPopFloat(vm, 0.25f);
    const f32 speed = vmPopFloat(vm, 1.0f);
    if (!(blend >= 0.0f)) blend = 0.25f;
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !vmChrInRunScripts(chr)) return;
    if (const AnimTrack* t = animCurrentTrack(o)) {
        const u64 flags = animGetFlags(anim);
        if ((animGetFlags(static_cast<i32>(t->animId)) & ANIM_NO_INTERRUPT) && !t->endReached &&
            !(flags & (ANIM_NO_INTERRUPT | ANIM_MAY_INTERRUPT)))
            vmError(vm->id, "WARNING - Anim '%d' not being set as current anim, '%d', is ANIMPROP_NOINTERRUPT", anim,
                    static_cast<i32>(t->animId));
    }
    animPlay(o, anim, blend, speed);
    scriptedAnimWord(chr) = static_cast<u32>(anim);
    aiScriptClearActions(o);
    aiSetBehaviourStep(chr, chr->step | VM_STEP_SCRIPTED_ANIM);
    if (cur) vmSetWait(cur, VM_WAIT_SCRIPTED_ANIM, 0);
}

void vmChrAnimAndPlace(lvVm* vm) {
    PropRecord* o = vmPeekChrProp(vm);
    vmChrPlayAnim(vm);
    const u32 options = vmPop(vm);
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !vmChrInRunScripts(chr) || !(chr->step & VM_STEP_SCRIPTED_ANIM)) return;
    if (options & 16) {
        f32 end[3];
        animEndPoint(o, chr, end);
        const i32 pad = padFindNearest(end, 0.0f);
        if (pad >= 0) chrTeleportToPad(o, pad, end, o->yaw, 0);
    }
    const f32 turn = (options & 2) ? 180.0f : (options & 4) ? 90.0f : (options & 8) ? 270.0f : 0.0f;
    if (turn != 0.0f) {
        f32 y = o->yaw + turn;
        while (y >= 360.0f) y -= 360.0f;
        o->yaw = o->yaw2 = y;
        if (std::fabs(chrFinalFacing(chr) + 1.0f) >= 0.0001f) chrSetFinalFacing(chr, y);
    }
    if (options & 1) aiSetBehaviourStep(chr, chr->step | VM_STEP_ANIM_PLACED);
}

void vmChrAnimCommandsInstall() {
    g_vmCommands[30].fn = vmChrPlayAnim;
    g_vmCommands[32].fn = vmChrAnimAndPlace;
}
