// Services the behaviours share around a target: allies and courage, the target-change
// notice, the line of fire, the pair recheck, flag words by set number, the block chance, the
// tuning rows and the burst and fire-mode requests.
#include "enemy/aisense.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Answers the questions a behaviour has about its character and target. The functions work on the
// record found from a prop or handed in, and give a fixed answer when there is none. The ally test
// feeds the ally count, and that count feeds the fear test. The target-change check and the
// line-of-fire test can also send messages, so calling them does more than return an answer.
// Requests for bursts and fire modes lie in two rows of the record, and the getters decide which
// row wins.
constexpr u32 ALLY_EXCLUDED_LO = 0x23800004, ALLY_EXCLUDED_HI = 0x4198;
// The high mask is written with the bit numbers of one 64-bit set: 42 - 32 and 44 - 32 give bits
// 10 and 12 of the second word.
constexpr u32 ALLY_FIGHTING_LO = 0x3, ALLY_FIGHTING_HI = (1u << (42 - 32)) | (1u << (44 - 32));
constexpr u32 KIND_CIVILIAN = 0x47b038ee;
constexpr f32 ALLY_NEAR_SQ = 100.0f;
constexpr u32 OBJECT_FLAG3_BLOCKS_FIRE = 0x20;
constexpr u32 KIND_IGNORES_HELD = 0x200, KIND_NEVER_BLOCKS = 0x7000000c;
constexpr f32 PLAYER_NEAR_TARGET_SQ = 1.0f;
constexpr i32 SKILL_REACTION = 14;
constexpr i32 SKILL_BURST = 29;
constexpr i32 TUNING_ROWS = 4;
constexpr u8 FIRE_MODE_A_KEEPS = 0x18;

u32 objectFlags3(const PropRecord* o) { return o->flags; }

// Takes a squared distance, so the steps lie at 1, 2 and 8 units. The result is the cosine of a
// half angle: 0.906 is about 25 degrees, 0.966 about 15, 0.94 about 20 and 0.996 about 5.
f32 coneFactor(f32 dc2) {
    if (dc2 < 1.0f) return 0.906f;
    if (dc2 < 4.0f) return 0.966f;
    if (dc2 < 64.0f) return 0.94f;
    return 0.996f;
}

bool s_tuningLogged = false;

}  // namespace

// ---- Allies and courage ---------------------------------------------------------------------------

i32 aiIsAlly(ChrRecord* chr, ChrRecord* other) {
    if (!chr || !other || other == chr || !other->obj || !chr->obj) return 0;
    if ((other->behaviour[0] & ALLY_EXCLUDED_LO) || (other->behaviour[1] & ALLY_EXCLUDED_HI)) return 0;
    if (other->kind & KIND_CIVILIAN) return 0;
    // Two characters without a target compare equal here, so they can still be allies.
    if (other->target.get() != chr->target.get()) return 0;
    // The saved behaviour counts as well, so a fighter that has broken off for something else
    // remains an ally.
    const bool fighting = (other->behaviour[0] & ALLY_FIGHTING_LO) || (other->behaviour[1] & ALLY_FIGHTING_HI) ||
                          (other->savedBehaviour[0] & ALLY_FIGHTING_LO) || (other->savedBehaviour[1] & ALLY_FIGHTING_HI);
    // The distance matters only for those not fighting: 9 units give 81 and pass, 10 units give
    // 100 and fail.
    return fighting || aiDistSq(other->obj->position, chr->obj->position) < ALLY_NEAR_SQ ? 1 : 0;
}

i32 aiCountAllies(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    i32 n = 0;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        if (c && !chrIsPlayer(c) && aiIsAlly(chr, c)) ++n;
    }
    return n;
}

i32 aiIsAfraid(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr || !chr->def) return 1;
    if (!(chr->senseParamB != 0.0f)) return 0;
    // Each ally multiplies the ratio by 1.5. With a ratio of 0.3, one ally gives 0.45 and the
    // character is afraid; two give 0.675 and it is not.
    const f32 courage = chr->senseParamA / chr->senseParamB * std::pow(1.5f, static_cast<f32>(aiCountAllies(object)));
    return courage < 0.5f ? 1 : 0;
}

void aiCheckTargetChange(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const PropRecord* t = chr->target.get();
    // No target is kept as handle 0, so losing the target is a change like any other.
    const u32 handle = t ? t->handle : 0;
    u32* last = aiLastTargetHandle(chr);
    if (!last || *last == handle) return;
    *last = handle;
    i32* seen = aiTargetSeenTick(chr);
    f32* awareness = aiAwareness(chr);
    // Sent after the new handle is stored, so a check made while the message is handled finds no
    // second change. The seen tick and the awareness still hold the old target's values at this
    // point.
    aiSendMessage(object, AIMSG_TARGET_CHANGED, nullptr, 0);
    // Lies before any level tick, so the new target does not count as just seen.
    if (seen) *seen = -1000;
    if (awareness) *awareness = 0.0f;
}

// ---- Line of fire -----------------------------------------------------------------------------------

i32 aiLineOfFireClear(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    PropRecord* t = chr ? chr->target.get() : nullptr;
    if (!t) return 0;
    const f32* me = object->position;
    const f32 dt[3] = {t->position[0] - me[0], t->position[1] - me[1], t->position[2] - me[2]};
    const f32 dh2 = dt[0] * dt[0] + dt[2] * dt[2];
    const f32 dh = dh2 > 0.0f ? std::sqrt(dh2) : 0.0f;
    const f32 l2 = dh2 + dt[1] * dt[1];
    const f32 d3 = l2 > 0.0f ? std::sqrt(l2) : 0.0f;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        PropRecord* co = c ? c->obj.get() : nullptr;
        if (!co || c == chr || co == t || !(objectFlags3(co) & OBJECT_FLAG3_BLOCKS_FIRE) || animCurrentKindIs(co, 2))
            continue;
        if (c->kind & KIND_NEVER_BLOCKS) continue;
        (void)KIND_IGNORES_HELD;  // no player holds characters yet
        const f32 ty = t->position[1];
        // Skips a character beyond the target's height as seen from here: from height 5 at a
        // target at 3, one at 2 is not between them.
        if ((me[1] > ty && co->position[1] < ty) || (me[1] < ty && co->position[1] > ty)) continue;
        const f32 dc[3] = {co->position[0] - me[0], co->position[1] - me[1], co->position[2] - me[2]};
        const f32 dc2 = dc[0] * dc[0] + dc[2] * dc[2];
        // Comes before the distance and cone tests, so a player this close to the target blocks
        // the shot even from behind it.
        if (chrIsPlayer(c) && chrGetAttitude(chr, co) == 0 && aiDistSq(co->position, t->position) < PLAYER_NEAR_TARGET_SQ) {
            aiSendMessage(object, AIMSG_LINE_BLOCKED, co, 0);
            return 0;
        }
        if (!(dc2 <= dh2)) continue;
        const f32 f = coneFactor(dc2);
        const f32 hc = std::sqrt(dc2);
        const f32 full = std::sqrt(dc2 + dc[1] * dc[1]);
        // The first test compares directions on the ground, the second the slopes alone, as if
        // both lay in one vertical plane. With a level target 10 units ahead, a character 5 ahead
        // and 1 aside gives 47.9 < 50 and is in line; 2 aside gives 50.6 and is not.
        const bool inLine = hc * f * dh < dc[0] * dt[0] + dc[2] * dt[2] && full * f * d3 < hc * dh + dc[1] * dt[1];
        if (!inLine || chrGetAttitude(chr, co) != 0) continue;
        if (chrIsPlayer(c)) aiSendMessage(object, AIMSG_LINE_BLOCKED, co, 0);
        return 0;
    }
    return 1;
}

AiPairRecord* aiPairRecheck(i32 a, i32 b, f32 maxAge, i32 refresh) {
    AiPairRecord* r = aiPairRecord(a, b);
    ChrRecord* records = chrRecords();
    if (!r || !records || a >= chrRecordCount() || b >= chrRecordCount()) return r;
    if (records[a].obj && records[b].obj) {
        r->flags |= AI_PAIR_RELEVANT;
        // A pair tested within maxAge is not tested again; without `refresh` the last result
        // stands however old it is.
        if (refresh && !aiPairTestedWithin(a, b, maxAge)) aiPairTest(a, b);
    }
    return r;
}

// ---- Flag words -------------------------------------------------------------------------------------

u32* chrFlagWord(ChrRecord* chr, i32 set) {
    if (!chr) return nullptr;
    switch (set) {
    case 0:
    case 1: return &chr->flags1;
    case 2: return &chr->flags2;
    case 3: return &chr->flags3;
    default: return nullptr;
    }
}
// Needs every bit of the mask. For a word of 0x2 and a mask of 0x6 this answers 0, while
// chrTestAnyFlags answers 0x2. A mask of 0 passes on any valid set.
i32 chrTestFlags(ChrRecord* chr, i32 set, u32 mask) {
    const u32* w = chrFlagWord(chr, set);
    return w && (*w & mask) == mask ? 1 : 0;
}
u32 chrTestAnyFlags(ChrRecord* chr, i32 set, u32 mask) {
    const u32* w = chrFlagWord(chr, set);
    return w ? *w & mask : 0;
}
void chrSetFlags(ChrRecord* chr, i32 set, u32 mask) {
    if (u32* w = chrFlagWord(chr, set)) *w |= mask;
}
void chrClearFlags(ChrRecord* chr, i32 set, u32 mask) {
    if (u32* w = chrFlagWord(chr, set)) *w &= ~mask;
}

// ---- Block chance and tuning ------------------------------------------------------------------------

i32 chrBlockChance(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    const i32 cls = chrBodyGetBlockClass(chr->body);
    const f32 base = cls == 0 ? 80.0f : (cls == 2 ? 20.0f : 40.0f);
    const f32 factor = g_skillTuning.factor[SKILL_REACTION];
    // A factor of 0 would divide by nothing: it counts as negative.
    if (!(factor > 0.0f)) return 100;
    // Rounded to the nearest whole number: class 0 with a factor of 1.5 gives 53. A factor below 1
    // can take the result past 100, as 80 / 0.5 gives 160.
    return static_cast<i32>(base / factor + 0.5f);
}

const f32* aiTuningRow(i32 index) {
    if (index < 0 || index >= TUNING_ROWS) {
        // Logged for the first bad index only; callers then get row 0 in place of a null pointer.
        if (!s_tuningLogged) logPrintf("aiTuningRow: row %d is outside the table\n", index);
        s_tuningLogged = true;
        index = 0;
    }
    return aiTuning().rows[index];
}

// ---- Bursts and fire modes --------------------------------------------------------------------------
// Request A is the behaviours' own, request B the definition's, the squads' and the scripts'.

void aiSetBurstA(PropRecord* object, u16 count, f32 value) {
    if (ChrRecord* chr = chrRecordOf(object)) {
        chr->fire.count[0] = count;
        // The float's bits are copied unchanged into the word, and aiGetBurst must read them back
        // in the same way.
        std::memcpy(&chr->fire.countValue[0], &value, sizeof value);
    }
}
void aiSetBurstB(PropRecord* object, u16 count, f32 value) {
    if (ChrRecord* chr = chrRecordOf(object)) {
        chr->fire.count[1] = count;
        std::memcpy(&chr->fire.countValue[1], &value, sizeof value);
    }
}

void aiGetBurst(PropRecord* object, u16* count, f32* value) {
    const ChrRecord* chr = chrRecordOf(object);
    u16 n = 0;
    f32 v = 0.0f;
    if (chr) {
        // A count in row 1 wins over row 0, so setting count 0 there withdraws it and lets the
        // behaviour's own request through again.
        const i32 k = chr->fire.count[1] ? 1 : 0;
        n = chr->fire.count[k];
        std::memcpy(&v, &chr->fire.countValue[k], sizeof v);
    }
    if (n == 0) {
        n = 1;
        v = 5.0f * g_skillTuning.factor[SKILL_BURST];
    }
    if (count) *count = n;
    if (value) *value = v;
}

void aiGetFireMode(PropRecord* object, u8* mode, u32* value1, u32* value2) {
    const ChrRecord* chr = chrRecordOf(object);
    i32 k = -1;
    // Row 1 wins here too, unless row 0 holds a bit of 0x18: 1 against 2 gives 2, but 8 against 2
    // keeps 8.
    if (chr && chr->fire.pose[1] && !(chr->fire.pose[0] & FIRE_MODE_A_KEEPS)) k = 1;
    else if (chr && chr->fire.pose[0]) k = 0;
    // Without a request the mode is 1 and both values are left untouched, so a caller must set
    // them beforehand.
    if (k < 0) {
        if (mode) *mode = 1;
        return;
    }
    if (mode) *mode = chr->fire.pose[k];
    if (value1) *value1 = chr->fire.poseValue[k][0];
    if (value2) *value2 = chr->fire.poseValue[k][1];
}

// ---- Per-frame service ------------------------------------------------------------------------------
// The player's charm service first; the fly-swat entry and the cover search belong to behaviours
// not built yet; the target-change notice runs.
void aiPreUpdateServices(PropRecord* object) {
    psiCharmNotifyChr(chrRecordOf(object));
    aiCheckTargetChange(object);
}
