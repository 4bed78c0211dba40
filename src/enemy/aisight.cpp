// The pair table's line of sight: recording a result, one test of a pair, the refresh that
// casts at most one ray per frame, the eye points, and the queries that read the cache.
#include "enemy/aisense.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"

#include <cfloat>
#include <cmath>

u32 g_aiGameOptions = 0;

namespace {

constexpr u32 OBJECT_FLAG_SEES = 0x1;        // an object that takes part in sight tests
constexpr u32 OBJECT_FLAGS_RAY_SELF = 0x60;  // cleared on the looker so that its ray passes it
constexpr f32 EYE_HEAD_MARGIN = 0.25f;
constexpr u32 ANIM_LOOK_AROUND_LEFT = 205, ANIM_LOOK_AROUND_RIGHT = 206;
constexpr u32 ANIM_PEEK = 466, ANIM_SHOOT_POSE = 464;
constexpr f32 EYE_LOOK_AROUND_SIDE = 0.4f, EYE_PEEK_RAISE = 0.333f, EYE_SHOOT_POSE_RAISE = 0.08f;

i32 s_refreshSlot = -1;
i32 s_rays = 0;
bool s_plainRefresh = false;  // tests: every pair's relevance asked in full
i32 s_targetVisible[CHR_RECORDS];

i32 players() { return g_gameSetupCurrent.playerCount; }
i32 now() { return static_cast<i32>(gameLevelTicks); }
bool playerSlot(i32 slot) { return slot >= 0 && slot < players(); }

ChrRecord* slotRecord(i32 slot) {
    ChrRecord* records = chrRecords();
    if (!records || slot < 0 || slot >= chrRecordCount()) return nullptr;
    return &records[slot];
}
PropRecord* slotObject(i32 slot) {
    ChrRecord* c = slotRecord(slot);
    return c ? c->obj.get() : nullptr;
}

// Which half-word holds the direction from `from` towards `to`.
i32 directionIndex(i32 from, i32 to) { return from < to ? 0 : 1; }

bool dormant(const ChrRecord* c) { return aiBehaviourIs(c, AIB_DORMANT); }

void centreOf(const PropRecord* o, Vector3* out) {
    *out = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
            o->position[2] + o->centreOffset[2]};
}

// The target of the refresh slot is an object that is no character: one ray to its centre.
void refreshObjectTarget(ChrRecord* s, PropRecord* target) {
    PropRecord* o = s->obj.get();
    const u32 saved = o->flags;
    o->flags &= ~OBJECT_FLAGS_RAY_SELF;
    Vector3 eye, centre;
    aiEyePoint(o, &eye);
    centreOf(target, &centre);
    const Vector3 d = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    Vector3 hit;
    PropRecord* met = aiLineOfSight(o->room, &eye, &d, AI_TARGET_RAY_TYPES, AI_TARGET_RAY_MODE, &hit);
    o->flags = saved;
    if (s->slot < 0 || s->slot >= CHR_RECORDS) return;
    s_targetVisible[s->slot] = met == target || !met ? 1 : 0;
    if (met && met != target) {
        if (const ChrRecord* c = chrRecordOf(met)) aiPairSetVisibility(s->slot, c->slot, 1, AI_PAIR_CLEAR);
    }
}

// The next AI slot after `from` that holds a character that is not dormant; `from` itself
// when no other does.
i32 nextRefreshSlot(i32 from) {
    const i32 first = players(), count = aiSlotCount();
    if (count <= 0) return from;
    i32 s = from;
    for (i32 i = 0; i < count; ++i) {
        s = s + 1 >= first + count || s + 1 < first ? first : s + 1;
        const ChrRecord* c = slotRecord(s);
        if (c && c->obj && !dormant(c)) return s;
    }
    return from;
}

}  // namespace

i32 aiTargetVisible(const ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? s_targetVisible[chr->slot] : 0;
}

void aiPairRefreshSetPlain(bool on) { s_plainRefresh = on; }

void aiPairRefreshRestart() {
    s_refreshSlot = -1;
    for (i32& v : s_targetVisible) v = 0;
}

i32 aiPairRaysTake() {
    const i32 n = s_rays;
    s_rays = 0;
    return n;
}

// ---- Recording and testing ----------------------------------------------------------------------

void aiPairSetVisibility(i32 from, i32 to, u32 reverse, u16 value) {
    AiPairRecord* r = aiPairRecord(from, to);
    if (!r) return;
    const bool loToHi = (!reverse && to < from) || (reverse && from < to);
    const bool wasClear = r->sight[0] == AI_PAIR_CLEAR;
    if (value == AI_PAIR_CLEAR) {
        r->sight[0] = r->sight[1] = AI_PAIR_CLEAR;
        ChrRecord* a = slotRecord(from);
        ChrRecord* b = slotRecord(to);
        if (playerSlot(from) && b) b->flags1 |= AI_SEEN_BY_PLAYER;
        if (playerSlot(to) && a) a->flags1 |= AI_SEEN_BY_PLAYER;
    } else {
        r->sight[loToHi ? 0 : 1] = value;
        if (wasClear) r->sight[loToHi ? 1 : 0] = 0;
    }
    r->testTick = loToHi ? -now() : now();
    if ((value == AI_PAIR_CLEAR) != wasClear) r->changeTick = now();
}

void aiPairClearSlot(i32 slot) {
    if (slot < 0 || slot >= aiPairSlotCount()) return;
    for (i32 other = 0; other < aiPairSlotCount(); ++other)
        if (AiPairRecord* r = aiPairRecord(slot, other)) *r = AiPairRecord{};
}

i32 aiPairTestedWithin(i32 a, i32 b, f32 seconds) {
    const AiPairRecord* r = aiPairRecord(a, b);
    if (!r) return 0;
    const i32 t = r->testTick < 0 ? -r->testTick : r->testTick;
    return static_cast<f32>(now() - t) / static_cast<f32>(TIME_TICKS_PER_SECOND) < seconds ? 1 : 0;
}

namespace {
const PropRecord* primaryCharacter() {
    const PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}
bool anyProvoker(const ChrRecord* c) {
    const auto& p = c->provokers;
    return (p[0].handle | p[1].handle | p[2].handle | p[3].handle) != 0;
}

// Relevance with both records at hand (the refresh has them): each AI side must have an
// attitude to the other.
i32 pairRelevant(ChrRecord* ca, ChrRecord* cb) {
    PropRecord* oa = ca->obj.get();
    PropRecord* ob = cb->obj.get();
    if (!oa || !ob) return 0;
    if (!playerSlot(ca->slot) && chrGetAttitude(ca, ob) == 0) return 0;
    if (!playerSlot(cb->slot) && chrGetAttitude(cb, oa) == 0) return 0;
    return 1;
}
}  // namespace

i32 aiPairIsRelevant(i32 a, i32 b) {
    ChrRecord* ca = slotRecord(a);
    ChrRecord* cb = slotRecord(b);
    return ca && cb ? pairRelevant(ca, cb) : 0;
}

void aiPairTest(i32 a, i32 b) {
    AiPairRecord* r = aiPairRecord(a, b);
    if (!r) return;
    const i32 lo = a < b ? a : b, hi = a < b ? b : a;
    i32 from = b, to = a;  // a fresh pair is tested from its second slot
    if (r->testTick > 0) from = lo, to = hi;
    else if (r->testTick < 0) from = hi, to = lo;
    ChrRecord* looker = slotRecord(from);
    ChrRecord* other = slotRecord(to);
    u16 value = 0;
    const bool lookerDown = looker && looker->ragdoll, otherDown = other && other->ragdoll;
    if (lookerDown && !otherDown) {
        const i32 t = from;
        from = to, to = t;
        ChrRecord* c = looker;
        looker = other, other = c;
    }
    PropRecord* lo1 = looker ? looker->obj.get() : nullptr;
    PropRecord* ot1 = other ? other->obj.get() : nullptr;
    if (!(lookerDown && otherDown) && lo1 && ot1 && (lo1->flags & OBJECT_FLAG_SEES) && (ot1->flags & OBJECT_FLAG_SEES)) {
        const u32 saved = lo1->flags;
        lo1->flags &= ~OBJECT_FLAGS_RAY_SELF;
        Vector3 eye, target, hit;
        aiEyePoint(lo1, &eye);
        aiEyePoint(ot1, &target);
        const Vector3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
        PropRecord* met = aiLineOfSight(lo1->room, &eye, &d, AI_PAIR_RAY_TYPES, AI_PAIR_RAY_MODE, &hit);
        lo1->flags = saved;
        value = AI_PAIR_CLEAR;
        if (met && met != ot1) {
            const f32 whole = d.x * d.x + d.y * d.y + d.z * d.z;
            const f32 hx = hit.x - eye.x, hy = hit.y - eye.y, hz = hit.z - eye.z;
            f32 f = whole > 0.0f ? (hx * hx + hy * hy + hz * hz) / whole : 0.0f;
            if (f > 1.0f) f = 1.0f;
            value = static_cast<u16>(f * 65535.0f);
            if (value == AI_PAIR_CLEAR) value = AI_PAIR_CLEAR - 1;
        }
    }
    aiPairSetVisibility(from, to, 1, value);
    r->flags &= ~AI_PAIR_RELEVANT;
}

void aiPairTestTags(u32 tagA, u32 tagB) {
    const ChrRecord* a = chrRecordOf(chrFindByTag(tagA));
    const ChrRecord* b = chrRecordOf(chrFindByTag(tagB));
    if (!a || !b) return;
    aiPairTest(a->slot, b->slot);
    aiPairTest(a->slot, b->slot);
}

void aiPairRefresh() {
    if (g_gameSetupCurrent.gameMode != 2 || gameTicks < 1) return;
    if (s_refreshSlot < players() || s_refreshSlot >= players() + aiSlotCount()) s_refreshSlot = nextRefreshSlot(players() - 1);
    ChrRecord* s = slotRecord(s_refreshSlot);
    if (s && s->obj && !dormant(s)) {
        PropRecord* target = s->target.get();
        if (!target || chrRecordOf(target)) {
            AiPairRecord* best = nullptr;
            i32 bestSlot = -1, bestAge = 0;
            // A character nobody provoked takes no attitude to anybody but the primary player's
            // character: then no pair of its is relevant but that one, and the others need no
            // attitude asked (most pairs of a frame).
            const PropRecord* primary = s_plainRefresh ? nullptr : primaryCharacter();
            const bool unprovoked = !s_plainRefresh && !playerSlot(s->slot) && !anyProvoker(s);
            // Nothing in the loop changes the active list: it is read once.
            ChrRecord* const* active = aiActiveList();
            for (i32 i = 0, n = aiActiveCount(); i < n; ++i) {
                ChrRecord* c = active[i];
                if (!c || c == s || !c->obj) continue;
                AiPairRecord* r = aiPairRecord(c->slot, s->slot);
                if (!r) continue;
                if (!(r->flags & AI_PAIR_RELEVANT)) {
                    if (unprovoked && c->obj.get() != primary) continue;
                    if (!pairRelevant(c, s)) continue;
                    r->flags |= AI_PAIR_RELEVANT;
                }
                const i32 age = r->testTick < 0 ? -r->testTick : r->testTick;
                if (!best || age < bestAge) best = r, bestSlot = c->slot, bestAge = age;
            }
            if (best) aiPairTest(bestSlot, s->slot);
        } else {
            refreshObjectTarget(s, target);
        }
    }
    s_refreshSlot = nextRefreshSlot(s_refreshSlot);
}

// ---- Eyes and rays --------------------------------------------------------------------------------

void aiEyePointFor(PropRecord* object, const f32* position, f32 facing, u32 animId, Vector3* out) {
    if (!out) return;
    if (!object || !position) {
        *out = {0, 0, 0};
        return;
    }
    const ChrRecord* chr = chrRecordOf(object);
    *out = {position[0], position[1] + object->centreOffset[1], position[2]};
    if (chr && std::fabs(chr->headPos[1] - position[1]) > EYE_HEAD_MARGIN) out->y = chr->headPos[1];
    if (animId == ANIM_LOOK_AROUND_LEFT || animId == ANIM_LOOK_AROUND_RIGHT) {
        const f32 yaw = facing * 0.017453292f;
        const f32 s = animId == ANIM_LOOK_AROUND_RIGHT ? -EYE_LOOK_AROUND_SIDE : EYE_LOOK_AROUND_SIDE;
        out->x += std::cos(yaw) * s;
        out->z -= std::sin(yaw) * s;
    } else if (chr && (animId == ANIM_PEEK || animId == ANIM_SHOOT_POSE)) {
        *out = {chr->headPos[0], chr->headPos[1] + (animId == ANIM_PEEK ? EYE_PEEK_RAISE : EYE_SHOOT_POSE_RAISE),
                chr->headPos[2]};
    }
}

void aiEyePoint(PropRecord* object, Vector3* out) {
    if (!object) {
        if (out) *out = {0, 0, 0};
        return;
    }
    const AnimTrack* t = object->model ? animCurrentTrack(object) : nullptr;
    aiEyePointFor(object, object->position, object->yaw, t ? t->animId : 0, out);
}

PropRecord* aiLineOfSight(i32 room, const Vector3* from, const Vector3* delta, u32 types, u32 mode,
                          Vector3* outPoint) {
    ++s_rays;
    Vector3 wp = {0, 0, 0}, op = {0, 0, 0};
    PropRecord* w = bgRayCastWorld(room, from, delta, 0, &wp, nullptr, nullptr, nullptr, types);
    // Objects beyond the wall the world ray met cannot come first: the object ray stops there,
    // and leaves the rooms' own geometry to the world ray, which has tested it already.
    const Vector3 toWall = {wp.x - from->x, wp.y - from->y, wp.z - from->z};
    PropRecord* o = bgRayCastObjects(room, from, w ? &toWall : delta, 0, &op, nullptr, nullptr,
                                     static_cast<i32>(types | PROP_TYPE_ROOM), static_cast<i32>(mode), 0);
    auto d2 = [from](const Vector3& p) {
        const f32 x = p.x - from->x, y = p.y - from->y, z = p.z - from->z;
        return x * x + y * y + z * z;
    };
    if (w && (!o || d2(wp) <= d2(op))) {
        if (outPoint) *outPoint = wp;
        return w;
    }
    if (o && outPoint) *outPoint = op;
    return o;
}

// ---- Reading the cache ----------------------------------------------------------------------------

AiPairRecord* aiPairRecordGet(i32 a, i32 b) {
    AiPairRecord* r = aiPairRecord(a, b);
    if (r) r->flags |= AI_PAIR_RELEVANT;
    return r;
}

u32 aiPairCanSee(const ChrRecord* a, const ChrRecord* b) { return a && b ? aiPairCanSee(a->slot, b->slot) : 0; }

f32 aiPairVisibility(i32 a, i32 b) {
    if (a == b) return 1.0f;
    if (!slotObject(a) || !slotObject(b)) return 0.0f;
    const AiPairRecord* r = aiPairRecord(a, b);
    if (!r) return 0.0f;
    const u16 v = r->sight[directionIndex(a, b)];
    if (v == AI_PAIR_CLEAR) return 1.0f;
    // The fraction holds squared distances: its root is the share of the way that is clear.
    return std::sqrt(static_cast<f32>(v) / 65535.0f);
}

i32 aiPairLineClear(const ChrRecord* chr, const ChrRecord* other) {
    if ((g_aiGameOptions & AI_OPTION_BLIND) || !chr || !other) return 0;
    return aiPairCanSee(chr->slot, other->slot) ? 1 : 0;
}
