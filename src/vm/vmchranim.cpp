// Command 30: a character in the script-driven behaviour plays an animation that its script
// waits for.
#include "vm/vmchranim.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cmath>

namespace {

constexpr u32 ANIM_NO_INTERRUPT = 0x8;
constexpr u32 ANIM_INTERRUPTS = 0x1000000;

i32 s_scriptedAnim[CHR_RECORDS];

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
