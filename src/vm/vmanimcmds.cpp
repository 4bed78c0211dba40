// Commands that play animations on characters and level props, set their speed, bake an
// animation's end into the object's place, move and place level props, and wait until a
// character has been drawn.
#include "vm/vmanimcmds.h"

#include "anim/anim.h"
#include "anim/animends.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrweaponanim.h"
#include "core/time.h"
#include "lv/lvservices.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmchranim.h"
#include "vm/vmint.h"
#include "world/pad.h"
#include "world/route.h"

#include <cmath>

namespace {

// Animation flags are 64 bits wide. The LOW constants are tested against the lower half and the
// HIGH ones against the upper half after a shift by 32, so 0x800 here is bit 43 of the whole word.
// Testing a constant against the other half would read an unrelated bit.
constexpr u32 ANIM_LOW_MOVES_X = 0x4;
constexpr u32 ANIM_LOW_MOVES_Y = 0x80000000u;
constexpr u32 ANIM_HIGH_MOVES_Z = 0x800;
constexpr u32 ANIM_HIGH_ROOT_IS_TARGET = 0x40000;
constexpr u32 ANIM_HIGH_UNSCALED = 0x200;
constexpr u32 PROP_EX_PLACE_AT_ROOT = 0x10;
// Also the fallback for the animation id in propPlayAnim, where it reads as -1 and stops the play.
constexpr u32 NO_TAG = 0xFFFFFFFFu;

void pushBool(lvVm* vm, bool v) { vmPush(vm, v ? 1u : 0u); }

// Replaces only a NaN. Zero and negative speeds pass through unchanged.
f32 speedOr1(f32 speed) { return std::isnan(speed) ? 1.0f : speed; }

// Splits the tag from its highest byte down: 0x41424344 gives A, B, C, D. No terminator is
// written, so the result must be printed character by character, not as a string.
void tagChars(u32 tag, char out[4]) {
    for (i32 i = 0; i < 4; ++i) out[i] = static_cast<char>(tag >> (24 - 8 * i));
}

// With report false a missing prop is passed over in silence, and the caller has to deal with the
// null.
PropRecord* taggedProp(lvVm* vm, u32 tag, bool report) {
    PropRecord* p = lvFindTagged(static_cast<i32>(tag));
    if (!p && report) {
        char t[4];
        tagChars(tag, t);
        vmError(vm->id, "Can't find prop for for setup ref %c%c%c%c", t[0], t[1], t[2], t[3]);
    }
    return p;
}

// The tag is read as the first word of the placement record; 0 stands for no object or no
// placement.
u32 propTag(const PropRecord* p) {
    const u32* placement = p ? static_cast<const u32*>(p->placement.get()) : nullptr;
    return placement ? placement[0] : 0;
}

// ---- Characters ---------------------------------------------------------------------------------

void vmChrAnimHasFlags(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const u32 flags = vmPopOr(vm, 0);
    // Widens the script's 32-bit word to the 64-bit flags by repeating its top bit: 0x80000004
    // gets an upper half of all ones, 0x4 an upper half of 0.
    const u32 high = (flags & 0x80000000u) ? 0xFFFFFFFFu : 0u;
    pushBool(vm, chr && flags && animHasFlags(chr, flags, high));
}

void vmChrAnimIsCurrent(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const i32 anim = static_cast<i32>(vmPopOr(vm, 0));
    pushBool(vm, chr && animIsCurrent(chr, anim));
}

void vmChrApplyAnimEnd(lvVm* vm) {
    if (PropRecord* chr = vmPopChrProp(vm)) vmApplyAnimEnd(chr);
}

// Commands 37 and 40 share the speed change and its message.
bool setTrackSpeed(PropRecord* p, i32 anim, f32 speed) {
    // False means either no object or an animation without a track on it. Callers that report the
    // failure test for a null object first, so their message speaks only of an animation that
    // isn't playing.
    AnimTrack* t = p ? animFindTrack(p->model.get(), anim) : nullptr;
    if (t) t->speed = speed;
    return t != nullptr;
}

void vmChrSetAnimSpeed(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const i32 anim = static_cast<i32>(vmPopOr(vm, 0));
    const f32 speed = speedOr1(vmPopFloat(vm, 1.0f));
    if (!chr || setTrackSpeed(chr, anim, speed)) return;
    char t[4];
    tagChars(propTag(chr), t);
    const ChrRecord* c = chrRecordOf(chr);
    vmError(vm->id, "Failed to alter speed of anim '%s' for chr %d (%c%c%c%c) cos it isn't currently playing",
            animGetNameStub(), c ? c->slot : -1, t[0], t[1], t[2], t[3]);
}

// Commands 80 and 81: the caller waits on the character's current script.
void waitOnDrawn(lvVm* vm, u64 bit, const char* message) {
    PropRecord* chr = nullptr;
    // When no script is found no wait is set, only the message is reported. Otherwise the wait
    // goes on the calling script and holds the other script's id.
    lvVm* script = vmPopChrScript(vm, &chr);
    if (!script) {
        vmError(vm->id, "%s", message);
        return;
    }
    vmSetWait(vm, bit, script->id);
}
void vmWaitPropDrawn(lvVm* vm) { waitOnDrawn(vm, VM_WAIT_PROP_DRAWN, "WaitPropDrawn can't find chr"); }
void vmWaitPropNotDrawn(lvVm* vm) { waitOnDrawn(vm, VM_WAIT_PROP_NOT_DRAWN, "WaitPropNotDrawn can't find chr"); }

void vmChrWeaponAnim(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    ChrRecord* c = chrRecordOf(chr);
    // Weapon 0 counts as nothing held, so neither the play nor the mark happens.
    if (!c || c->weapon == 0) return;
    const i32 anim = chrHeldWeaponAnim(chr);
    animPlay(chr, anim, VM_DEFAULT_BLEND, 1.0f);
    vmChrMarkScriptedAnim(chr, anim);
}

// ---- Level props ---------------------------------------------------------------------------------

void propPlayAnim(lvVm* vm) {
    // The four words are popped before the prop is looked up, so the frame ends up the same
    // whether or not the prop exists. vmPropPlayAnimEx depends on this to find its own word next.
    const u32 tag = vmPopOr(vm, NO_TAG);
    const i32 anim = static_cast<i32>(vmPopOr(vm, NO_TAG));
    f32 blend = vmPopFloat(vm, 0.0f);
    // Written as a negated test so that a NaN becomes 0 along with the negative values.
    if (!(blend >= 0.0f)) blend = 0.0f;
    const f32 speed = speedOr1(vmPopFloat(vm, 1.0f));
    PropRecord* p = taggedProp(vm, tag, true);
    if (p && anim >= 0) animStart(p, anim, blend, speed, 1.0f);
}

// Takes the four words of propPlayAnim followed by a word of options. The tag is read from the top
// of the stack without popping it, because propPlayAnim pops it itself; sp is one past the top
// word.
void vmPropPlayAnimEx(lvVm* vm) {
    const u32 tag = vmFrameWords(vm) > 0 ? vm->stack[vm->sp - 1] : NO_TAG;
    propPlayAnim(vm);
    const u32 options = vmPopOr(vm, 0);
    // This second lookup is silent, since propPlayAnim has already reported a missing prop.
    PropRecord* p = (options & PROP_EX_PLACE_AT_ROOT) ? taggedProp(vm, tag, false) : nullptr;
    const AnimTrack* track = p ? animCurrentTrack(p) : nullptr;
    const AnimData* data = track ? animGetData(static_cast<i32>(track->animId)) : nullptr;
    if (!data) return;
    AnimKey key{};
    // The sampled root position replaces the prop's x and z rather than being added to them. The
    // height is replaced only when the animation's root is an absolute target; otherwise the prop
    // keeps its own.
    animSampleKey(data, 0, 0, &key, 1.0f);
    const bool withHeight = (animGetFlags(static_cast<i32>(track->animId)) >> 32) & ANIM_HIGH_ROOT_IS_TARGET;
    p->position[0] = key.pos[0];
    if (withHeight) p->position[1] = key.pos[1];
    p->position[2] = key.pos[2];
    p->yaw = 0.0f;
    p->pitch = 0.0f;
}

void vmPropApplyAnimEnd(lvVm* vm) {
    PropRecord* p = taggedProp(vm, vmPopOr(vm, NO_TAG), false);
    if (!p) return;
    vmApplyAnimEnd(p);
    // The pose is rebuilt after the place has changed; the other way round it would be made from
    // the old position.
    propUpdatePose(p);
}

void vmPropSetAnimSpeed(lvVm* vm) {
    const u32 tag = vmPopOr(vm, NO_TAG);
    const i32 anim = static_cast<i32>(vmPopOr(vm, 0));
    const f32 speed = speedOr1(vmPopFloat(vm, 1.0f));
    PropRecord* p = taggedProp(vm, tag, false);
    // A missing prop ends the command without a message; only an animation that isn't playing is
    // reported.
    if (!p || setTrackSpeed(p, anim, speed)) return;
    char t[4];
    tagChars(tag, t);
    vmError(vm->id, "Failed to alter speed of anim '%s' for prop %s (%c%c%c%c) cos it isn't currently playing",
            animGetNameStub(), "", t[0], t[1], t[2], t[3]);
}

// Pushes z first and x last, so x is popped first, in the order vmPropSetPosition and
// vmPropMoveTowards read a point. A missing prop still gives three words, all zero, which keeps
// the script's stack balanced.
void pushPoint(lvVm* vm, const PropRecord* p, bool centre) {
    f32 at[3] = {0.0f, 0.0f, 0.0f};
    if (p)
        for (i32 i = 0; i < 3; ++i) at[i] = p->position[i] + (centre ? p->centreOffset[i] : 0.0f);
    vmPushFloat(vm, at[2]);
    vmPushFloat(vm, at[1]);
    vmPushFloat(vm, at[0]);
}
void vmPropGetPosition(lvVm* vm) { pushPoint(vm, taggedProp(vm, vmPopOr(vm, NO_TAG), false), false); }
void vmPropGetCentre(lvVm* vm) { pushPoint(vm, taggedProp(vm, vmPopOr(vm, NO_TAG), false), true); }

void vmPropSetPosition(lvVm* vm) {
    PropRecord* p = taggedProp(vm, vmPopOr(vm, NO_TAG), false);
    // The order is x, y, z, pitch, yaw, roll. A script that passes only the point resets the three
    // angles to 0.
    f32 v[6];
    for (f32& f : v) f = vmPopFloat(vm, 0.0f);
    if (!p) return;
    for (i32 i = 0; i < 3; ++i) p->position[i] = v[i];
    p->pitch = v[3];
    p->yaw = v[4];
    p->roll = v[5];
}

// The speed is a distance per tick: 0.5 with gameTicks at 2 makes a step of 1.0. Pushes 1 on
// arrival and 0 while still on the way; a missing prop also gives 0.
void vmPropMoveTowards(lvVm* vm) {
    PropRecord* p = taggedProp(vm, vmPopOr(vm, NO_TAG), false);
    f32 to[3];
    for (f32& f : to) f = vmPopFloat(vm, 0.0f);
    const f32 speed = vmPopFloat(vm, 0.0f);
    if (!p) {
        vmPush(vm, 0);
        return;
    }
    pushBool(vm, vmMoveTowards(p->position, to, speed * static_cast<f32>(gameTicks)));
}

}  // namespace

// Arrival copies the target instead of adding the last stretch, so no rounding error is left. From
// (0,0,0) to (3,0,4) the distance is 5: a step of 2 moves to (1.2,0,1.6) and returns false, a
// second leaves a distance of 1, and the third lands on the point. The test for a distance of 0
// also guards the division below.
bool vmMoveTowards(f32 pos[3], const f32 to[3], f32 step) {
    const f32 d[3] = {to[0] - pos[0], to[1] - pos[1], to[2] - pos[2]};
    const f32 dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dist == 0.0f || (step > 0.0f && dist <= step)) {
        for (i32 i = 0; i < 3; ++i) pos[i] = to[i];
        return true;
    }
    // A step that is not positive (or not a number) never moves the object.
    if (!(step > 0.0f)) return false;
    for (i32 i = 0; i < 3; ++i) pos[i] += d[i] / dist * step;
    return false;
}

namespace {

// The target of the end placement from the positions of the animation's first and last root keys.
[[gnu::always_inline]] inline void endTarget(const PropRecord* p, u64 flags, const f32 first[3], const f32 last[3],
                                             f32 out[3]) {
    // Starts from the object's own position and adds the travel between the two keys on the
    // permitted axes. Height is added for a character whatever the flags say. From (10,0,5), with
    // keys (0,1,0) and (2,1.5,3) and only the x flag set, a prop ends at (12,0,5) and a character
    // at (12,0.5,5).
    for (i32 i = 0; i < 3; ++i) out[i] = p->position[i];
    const u32 low = static_cast<u32>(flags), high = static_cast<u32>(flags >> 32);
    if (high & ANIM_HIGH_ROOT_IS_TARGET) {
        for (i32 i = 0; i < 3; ++i) out[i] = last[i];
        return;
    }
    const bool isChr = p->type == PROP_TYPE_CHR;
    if (low & ANIM_LOW_MOVES_X) out[0] += last[0] - first[0];
    if ((low & ANIM_LOW_MOVES_Y) || isChr) out[1] += last[1] - first[1];
    if (high & ANIM_HIGH_MOVES_Z) out[2] += last[2] - first[2];
}

}  // namespace

// The position is copied to out first, so with no track, no data or no keys the caller still gets
// a usable point: the object's present place.
void vmAnimEndTarget(const PropRecord* p, const AnimTrack* track, f32 scale, f32 out[3]) {
    for (i32 i = 0; i < 3; ++i) out[i] = p->position[i];
    const i32 id = track ? static_cast<i32>(track->animId) : -1;
    const AnimData* data = track ? animGetData(id) : nullptr;
    if (!data || data->keyCount < 1) return;
    f32 first[3] = {0.0f, 0.0f, 0.0f}, last[3] = {0.0f, 0.0f, 0.0f};
    animRootEnds(id, data, scale, first, last);
    endTarget(p, animGetFlags(id), first, last, out);
}

void vmApplyAnimEnd(PropRecord* p) {
    AnimTrack* track = p ? animCurrentTrack(p) : nullptr;
    const i32 id = track ? static_cast<i32>(track->animId) : -1;
    // The unsigned comparison checks both ends of the range at once: an id of -1 becomes the
    // largest u32 and fails, so g_animData is never indexed with it.
    const AnimData* data = static_cast<u32>(id) < static_cast<u32>(ANIM_DATA_IDS) ? g_animData[id] : nullptr;
    if (!data || data->keyCount < 1) return;
    const u64 flags = animLoadedFlags(id);  // animGetFlags, the data being loaded
    // The scale must be settled before the keys are read, because it sizes the travel between
    // them: an animation flagged as unscaled uses 1.0, others the object's own scale.
    const f32 scale = (static_cast<u32>(flags >> 32) & ANIM_HIGH_UNSCALED) ? 1.0f : animGetScale(p);
    f32 first[3] = {0.0f, 0.0f, 0.0f}, end[3] = {0.0f, 0.0f, 0.0f};
    animRootEnds(id, data, scale, first, end);
    f32 target[3];
    endTarget(p, flags, first, end, target);
    // A character's position isn't written here; chrDropToNearestPad gets the target and settles
    // the final place.
    if (p->type == PROP_TYPE_CHR) {
        chrDropToNearestPad(p, target);
    } else {
        for (i32 i = 0; i < 3; ++i) p->position[i] = target[i];
    }
    // The root motion starts again from the sampled end, so the animation does not move the
    // object a second time.
    for (i32 i = 0; i < 3; ++i) {
        // Takes the sampled root key, not the target: these fields follow the animation's root,
        // while the target is the object's place in the level.
        track->root[i] = track->previousRoot[i] = end[i];
        track->rootDelta[i] = 0.0f;
    }
}

// The index is the command number. Commands 31 and 33 must keep the same first four arguments, as
// 33 runs the function of 31.
void vmAnimCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    static const Row rows[] = {
        {28, vmChrAnimHasFlags}, {29, vmChrAnimIsCurrent},  {30, vmChrPlayAnim},      {31, propPlayAnim},
        {33, vmPropPlayAnimEx},  {34, vmChrApplyAnimEnd},   {35, vmPropApplyAnimEnd}, {37, vmChrSetAnimSpeed},
        {40, vmPropSetAnimSpeed}, {41, vmPropGetPosition},  {42, vmPropGetCentre},    {43, vmPropSetPosition},
        {44, vmPropMoveTowards}, {80, vmWaitPropDrawn},     {81, vmWaitPropNotDrawn}, {274, vmChrWeaponAnim},
    };
    for (const Row& r : rows) vmCommandInstall(r.index, r.fn);
}
