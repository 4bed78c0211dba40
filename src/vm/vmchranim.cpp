// Command 30: a character in the script-driven behaviour plays an animation that its script
// waits for; command 32 plays it and places the character where it ends.
#include "vm/vmchranim.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmchrint.h"
#include "world/pad.h"
#include "world/route.h"

#include <cmath>

namespace {

constexpr u32 ANIM_NO_INTERRUPT = 0x8;
constexpr u32 ANIM_INTERRUPTS = 0x1000000;
constexpr u64 ANIM_HIGH_OWN_HEIGHT = 0x40000ull << 32;  // the sampled height is used

// One word for each character slot, kept outside the character record. A value of 0 reads as no
// scripted animation.
i32 s_scriptedAnim[CHR_RECORDS];

// Where the root of the character's current animation ends, in the world.
void animEndPoint(PropRecord* o, ChrRecord* chr, f32 out[3]) {
    // Without a current track the id is 0 and the travel remains zero, so x and z come out as the
    // character's own position.
    const AnimTrack* t = animCurrentTrack(o);
    const i32 id = t ? static_cast<i32>(t->animId) : 0;
    Vector3 travel = {0, 0, 0};
    if (id) animRootTravel(o, id, &travel);
    const f32 a = o->yaw * VM_RAD_PER_DEG, s = std::sin(a), c = std::cos(a);
    // Turns the animation's local travel by the yaw. At yaw 90, sine 1 and cosine 0, a travel of z
    // = 2 moves the end 2 along world x and leaves world z alone.
    out[0] = o->position[0] + travel.x * c + travel.z * s;
    out[2] = o->position[2] - travel.x * s + travel.z * c;
    if (id && (animGetFlags(id) & ANIM_HIGH_OWN_HEIGHT)) {
        out[1] = o->position[1] + travel.y;
        return;
    }
    // The floor test starts one body height above the feet; if it reports no floor, the
    // character's present height is used.
    out[1] = o->position[1] + chrBodyRow(chr->body)->height;
    if (!routeCanDropToFloor(out, 0)) out[1] = o->position[1];
}

// Gives -1 for a missing record or a slot outside the table, which the getter turns into 0 and the
// setter ignores.
i32 slotOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c && c->slot >= 0 && c->slot < CHR_RECORDS ? c->slot : -1;
}

}  // namespace

f32 vmBlendTime(f32 blend) { return blend >= 0.0f ? blend : VM_DEFAULT_BLEND; }

i32 vmChrScriptedAnim(const PropRecord* chr) {
    const i32 s = slotOf(chr);
    return s >= 0 ? s_scriptedAnim[s] : 0;
}
void vmChrSetScriptedAnim(const PropRecord* chr, i32 anim) {
    if (const i32 s = slotOf(chr); s >= 0) s_scriptedAnim[s] = anim;
}

void vmChrStartScriptedAnim(PropRecord* chr, i32 anim, f32 blend, f32 speed) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c || !aiBehaviourIs(c, AIB_RUN_SCRIPTS)) return;
    const u32 script = chrCurrentScript(chr);
    const ModelInstance* in = chr->model.get();
    // This test only decides whether to print; animPlay is called either way.
    if (animHasFlags(chr, ANIM_NO_INTERRUPT, 0) && !animHasFinished(in) &&
        !(static_cast<u32>(animGetFlags(anim)) & (ANIM_NO_INTERRUPT | ANIM_INTERRUPTS)))
        vmError(script, "WARNING - Anim '%s' not being set as current anim, '%s', is ANIMPROP_NOINTERRUPT\n",
                animGetNameStub(), animGetNameStub());
    animPlay(chr, anim, blend, speed);
    vmChrMarkScriptedAnim(chr, anim);
}

void vmChrMarkScriptedAnim(PropRecord* chr, i32 anim) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return;
    vmChrSetScriptedAnim(chr, anim);
    aiScriptClearActions(chr);
    // The step is read after the clear above, so the bit is added to what the clear left.
    aiSetBehaviourStep(c, c->step | VM_CHR_STEP_SCRIPTED_ANIM);
    if (lvVm* own = vmLookup(chrCurrentScript(chr))) vmSetWait(own, VM_WAIT_SCRIPTED_ANIM, 0);
}

void vmChrPlayAnim(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const i32 anim = static_cast<i32>(vmPopOr(vm, VM_DEFAULT_ANIM));
    const f32 blend = vmBlendTime(vmPopFloat(vm, VM_DEFAULT_BLEND));
    f32 speed = vmPopFloat(vm, 1.0f);
    if (std::isnan(speed)) speed = 1.0f;
    vmChrStartScriptedAnim(chr, anim, blend, speed);
}

void vmChrAnimAndPlace(lvVm* vm) {
    // Only peeked, because vmChrPlayAnim pops the character itself. The options word lies below
    // that command's arguments and is popped after it.
    PropRecord* o = vmPeekChrProp(vm);
    vmChrPlayAnim(vm);
    const u32 options = vmPop(vm);
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !vmChrInRunScripts(chr) || !(chr->step & VM_CHR_STEP_SCRIPTED_ANIM)) return;
    if (options & 16) {
        f32 end[3];
        animEndPoint(o, chr, end);
        const i32 pad = padFindNearest(end, 0.0f);
        if (pad >= 0) chrTeleportToPad(o, pad, end, o->yaw, 0);
    }
    // The first matching bit wins: options 6 turns by 180, not 270. The turn follows the placement
    // because animEndPoint works with the yaw the animation was played at.
    const f32 turn = (options & 2) ? 180.0f : (options & 4) ? 90.0f : (options & 8) ? 270.0f : 0.0f;
    if (turn != 0.0f) {
        f32 y = o->yaw + turn;
        while (y >= 360.0f) y -= 360.0f;
        o->yaw = o->yaw2 = y;
        // A final facing of -1 means none is set and is left so; a real one must follow the turn.
        if (std::fabs(chrFinalFacing(chr) + 1.0f) >= 0.0001f) chrSetFinalFacing(chr, y);
    }
    if (options & 1) aiSetBehaviourStep(chr, chr->step | VM_STEP_ANIM_PLACED);
}

void vmChrAnimCommandsInstall() {
    g_vmCommands[30].fn = vmChrPlayAnim;
    g_vmCommands[32].fn = vmChrAnimAndPlace;
}
