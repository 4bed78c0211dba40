// The animation group table (generated from its description by tools/animlists), the weighted
// pick with its anti-repetition options and weapon variations, the group tests and the
// climb-height table; and the character accessor table the groups and the gun pose read.
#include "anim/animgroup.h"
#include "anim/anim.h"
#include "anim/animchrext.h"
#include "anim/animobj.h"
#include "core/maths.h"
#include "core/rand.h"
#include "model/obinstance.h"
#include "weapon/gun.h"

namespace {

// Picks animations from weighted rows and tells whether an animation belongs to a row. The rows
// start with a count of 0, so animGroupsNormalise has to run before animPickFromGroup can return
// an entry; the membership tests stop at the terminator and need no count. The play functions pick
// first, then either start that id or only change its speed. Facts about characters, such as what
// they hold and who is active, come through a replaceable accessor table that falls back to
// neutral answers.
#define ANIM_GROUP(group, use) {{
#define ANIM_ENTRY(id, weight) {id, weight},
// Within its own expansion ANIM_GROUP_END has no parenthesis after it, so it stays the header's
// constant: the row's list is closed with that id.
#define ANIM_GROUP_END(group) {ANIM_GROUP_END, 0.0f}}, 0},
AnimGroup s_groups[ANIM_GROUPS] = {
#include "anim/animgroups.inc"
};
#undef ANIM_GROUP
#undef ANIM_ENTRY
#undef ANIM_GROUP_END

constexpr f32 RANDOM_TO_FRACTION = 2.3283064e-10f;

// ---- Neutral character fields ------------------------------------------------------------------
f32 s_scratchHeading = -999.0f, s_scratchHeight = 0.0f;
u32 s_scratchSettled = 0;

i32 zeroKind(const PropRecord*) { return 0; }
void noLook(const PropRecord*, f32 out[3]) { out[0] = out[1] = out[2] = 0.0f; }
// These three hand out pointers to shared words, so a value written for one object is read back
// for the next.
f32* heading(PropRecord*) { return &s_scratchHeading; }
f32* height(PropRecord*) { return &s_scratchHeight; }
u32* settled(PropRecord*) { return &s_scratchSettled; }
i32 noWeapon(const PropRecord*) { return 0; }
i32 noGun(const PropRecord*) { return -1; }
u32 noKind(const PropRecord*) { return 0; }
Matrix4* noMatrix(PropRecord*) { return nullptr; }
i32 noActive() { return 0; }
PropRecord* noChr(i32) { return nullptr; }

// Matched to the fields of AnimChrExtAccess by position, so the order here must follow that
// struct.
const AnimChrExtAccess NEUTRAL_EXT = {zeroKind, noLook,   heading,  height,   settled,  noWeapon, noWeapon,
                                      noGun,    noKind,   noMatrix, noActive, noChr,    zeroKind};
const AnimChrExtAccess* s_ext = &NEUTRAL_EXT;

const AnimGroup* row(i32 group) { return group >= 0 && group < ANIM_GROUPS ? &s_groups[group] : nullptr; }

f32 nextFraction() { return static_cast<f32>(randNext()) * RANDOM_TO_FRACTION; }

bool playsOnEitherTrack(const PropRecord* object, u32 id) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    return in && (in->trackA.animId == id || in->trackB.animId == id);
}

// The weapon variations of the idle, patrol and groin-death groups.
i32 weaponVariation(PropRecord* object, i32 group, i32 pick) {
    const bool chr = object && animObjType(object) == ANIM_OBJ_CHARACTER;
    // A missing object or one that is not a character gets -1, the same as empty hands.
    const i32 w = chr ? animChrExt().handB(object) : -1;
    const bool gun = w >= 0 && w <= 21;
    const u32 flags = gun ? gunGetFlags(w) : 0;
    switch (group) {
    case 8:
        // A value outside 0 to 21 other than -1 counts as armed but has no gun flags. With gun 5
        // and flag 0x800 clear, 540 becomes 548; with the flag set, or with -1, 548 becomes 540.
        if (((gun && !(flags & 0x800)) || (!gun && w != -1)) && pick == 540) return 548;
        if ((w == -1 || (gun && (flags & 0x800))) && pick == 548) return 540;
        return pick;
    case 12:
        // With -1 both 560 and 561 become 553; otherwise only 561 changes, to 552, and a gun with
        // flag 4 keeps it.
        if (w != -1) return pick == 561 && !(gun && (flags & 4)) ? 552 : pick;
        return pick == 560 || pick == 561 ? 553 : pick;
    case 31:
        return chr && animObjIsPlayerControlled(object) && pick == 116 ? 115 : pick;
    default:
        return pick;
    }
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use; null restores the neutral one,
// which keeps animChrExt from dereferencing null.
void animSetChrExtAccess(const AnimChrExtAccess* access) { s_ext = access ? access : &NEUTRAL_EXT; }
const AnimChrExtAccess& animChrExt() { return *s_ext; }

AnimGroup* animGroupTable() { return s_groups; }

// A row with weights 1 and 3 gets count 2 and weights 0.25 and 0.75. A second run finds a sum of
// about 1 and leaves the odds as they were.
void animGroupsNormalise() {
    for (AnimGroup& g : s_groups) {
        i32 n = 0;
        f32 sum = 0.0f;
        while (n < ANIM_GROUP_SLOTS && g.entries[n].id != ANIM_GROUP_END) sum += g.entries[n++].weight;
        g.count = n;
        if (sum > 0.0f) {
            const f32 scale = 1.0f / sum;
            for (i32 i = 0; i < n; ++i) g.entries[i].weight *= scale;
        }
    }
}

i32 animPickFromGroup(PropRecord* object, i32 group, u32 options) {
    const AnimGroup* g = row(group);
    if (!g) return ANIM_GROUPS;
    const i32 n = g->count;
    if (n <= 0) return 0;  // an empty row has nothing to return
    f32 weights[ANIM_GROUP_SLOTS];
    f32 total = 0.0f;
    for (i32 i = 0; i < n; ++i) {
        f32 f = 1.0f;
        const u32 id = g->entries[i].id;
        if (options & ANIMPICK_AVOID_ALL) {
            // The factors multiply, so an entry two active characters play counts 0.01. This
            // option wins when both avoid options are set.
            for (i32 c = 0, count = animChrExt().activeCount(); c < count; ++c)
                if (playsOnEitherTrack(animChrExt().active(c), id)) f *= 0.1f;
        } else if ((options & ANIMPICK_AVOID_OWN) && playsOnEitherTrack(object, id)) {
            f = 0.1f;
        }
        weights[i] = g->entries[i].weight * f;
        total += weights[i];
    }
    // The draw is scaled by the reduced total. Weights 0.5, 0.3 and 0.2 with the first cut to 0.05
    // total 0.55; a fraction of 0.4 gives 0.22, which is past 0.05 but below 0.35, so the second
    // entry is picked.
    const f32 r = nextFraction() * total;
    // The last entry is the default and is never compared, so a total of 0 or a rounding error in
    // the sums still ends on a valid index.
    i32 pick = n - 1;
    f32 sum = 0.0f;
    for (i32 i = 0; i < n - 1; ++i) {
        sum += weights[i];
        if (r < sum) {
            pick = i;
            break;
        }
    }
    return weaponVariation(object, group, static_cast<i32>(g->entries[pick].id));
}

i32 animPickFromGroupSimple(PropRecord* object, i32 group) { return animPickFromGroup(object, group, 0); }

i32 animPlayFromGroup(PropRecord* object, i32 group, f32 blend, f32* speed, u32 options) {
    const i32 id = animPickFromGroup(object, group, options);
    // Written through the pointer, so the caller learns the speed actually used; the pointer must
    // not be null.
    if (options & ANIMPICK_VARY_SPEED) *speed *= 0.8f + 0.3f * nextFraction();
    ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if ((options & ANIMPICK_KEEP_PLAYING) && in && animIsPlaying(object, id)) animSetSpeed(in, *speed);
    else animPlay(object, id, blend, *speed);
    return id;
}

i32 animPlayFromGroupSimple(PropRecord* object, i32 group, f32 blend, f32 speed) {
    return animPlayFromGroup(object, group, blend, &speed, 0);
}

// An id of -1 equals the terminator once cast, but the loop ends there before comparing, so it is
// never a member.
i32 animIsInGroup(i32 id, i32 group) {
    const AnimGroup* g = row(group);
    if (!g) return 0;
    for (i32 i = 0; i < ANIM_GROUP_SLOTS && g->entries[i].id != ANIM_GROUP_END; ++i)
        if (g->entries[i].id == static_cast<u32>(id)) return 1;
    return 0;
}

i32 animIsPlayingGroup(PropRecord* object, i32 group) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if (!in) return 0;
    // Id 0 means an empty track here, so it does not match even if a row lists it.
    return (in->trackA.animId && animIsInGroup(static_cast<i32>(in->trackA.animId), group)) ||
           (in->trackB.animId && animIsInGroup(static_cast<i32>(in->trackB.animId), group));
}

i32 animIsInGroupCurrent(PropRecord* object, i32 group) {
    const AnimTrack* t = object && animObjInstance(object) ? animCurrentTrack(object) : nullptr;
    return t && t->animId && animIsInGroup(static_cast<i32>(t->animId), group);
}

i32 animGroupCount(i32 group) {
    const AnimGroup* g = row(group);
    return g ? g->count : 0;
}

i32 animGroupEntry(i32 group, i32 index) {
    const AnimGroup* g = row(group);
    // An index equal to the count reads the terminator, whose id also turns into -1.
    if (!g || index < 0 || index > g->count || index >= ANIM_GROUP_SLOTS) return -1;
    return static_cast<i32>(g->entries[index].id);
}

// The bands leave gaps that return 0: 1.0 gives 412, 1.1 gives 0, and 1.25 gives 413 or, with a
// variant, 417.
i32 animClimbAnimForHeight(f32 h, i32 variant) {
    if (h >= 0.25f && h < 0.75f) return 411;
    if (h > 0.95f && h < 1.05f) return 412;
    if (h >= 1.2f && h < 1.3f) return variant ? 417 : 413;
    if (h >= 1.45f && h < 1.55f) return 414;
    if (h >= 1.95f && h < 2.05f) return variant ? 418 : 415;
    if (h >= 2.15f && h < 2.75f) return variant ? 419 : 416;
    return 0;
}

// The running counters live in the character body table's records, which do not exist yet.
void animVariantCountersReset() {}
