// Which object a use would act on, the object core's level set-up (floors and what rests on
// what), and the notices the core passes on: animation ends and broken panes.
#include "props/propint.h"
#include "props/propuse.h"

#include "bg/bg.h"
#include "enemy/event.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "world/floor.h"

#include <cmath>
#include <cstring>

namespace {

// Chooses a use target from the usable list by distance, facing and a clear ray, with the lowest
// score winning. The third-person search gathers candidates first and casts their rays afterwards,
// so rays for ordinary objects can be skipped when a door, switch or cupboard is found; the
// first-person search works from the eye in one pass. Level set-up depends on its order: rooms,
// then room lists, then floors and supports, which read those lists. Animation ends go to the
// prop's own callback before its type handler.
constexpr u32 PROP_TYPE_USE_SWITCH = 0x20000;
constexpr u32 PROP_TYPE_CUPBOARD = 0x200000;
constexpr u32 PROP_FLAG_RAYS = 0x20;
constexpr u32 PROP_FLAG_FIRST_PERSON_USE = 0x4;
// One unit of distance costs as much as losing 0.2 of facing.
constexpr f32 USE_DISTANCE_WEIGHT = 0.2f;
constexpr f32 USE_CURRENT_TARGET_FACTOR = 0.9f;
constexpr i32 USE_FIRST_PERSON_MAX = 10;
constexpr f32 REST_SEARCH_NONE = 3.4028235e38f;
constexpr u32 EVENT_KIND_PANE = 512;

Vector3 centreOf(const PropRecord* p) {
    return {p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1],
            p->position[2] + p->centreOffset[2]};
}

// The object ray walk from `from` along d meets nothing, the two objects themselves passed.
bool rayClear(PropRecord* a, PropRecord* b, i32 room, const Vector3& from, const Vector3& d, i32 rayFlags) {
    // Both flag words are saved before either is cleared, so the right bits come back even if the
    // two records are the same.
    const u32 fa = a ? a->flags & PROP_FLAG_RAYS : 0, fb = b->flags & PROP_FLAG_RAYS;
    if (a) a->flags &= ~PROP_FLAG_RAYS;
    b->flags &= ~PROP_FLAG_RAYS;
    // The result is held until the flags are restored: with the bit left off, later object rays
    // would go on passing these two.
    const bool clear = !bgRayCastObjects(room, &from, &d, 0, nullptr, nullptr, nullptr, 0, rayFlags, 0);
    if (a) a->flags |= fa;
    b->flags |= fb;
    return clear;
}

// Compares against the character of each of the four player slots; null is no player.
bool isPlayerChr(const PropRecord* p) {
    for (i32 i = 0; p && i < 4; ++i)
        if (const PlayerRecord* pl = playerGet(i); pl && pl->chrProp.get() == p) return true;
    return false;
}

}  // namespace

// ---- The use choice -----------------------------------------------------------------------------------

bool propLeftToThirdPerson(const PropRecord* p) {
    // The kinds of object the first-person search must skip. A door is decided by its own test,
    // switches and cupboards by type alone.
    if (!p) return false;
    if (p->type == PROP_TYPE_DOOR) return propDoorLeftToThirdPerson(p);
    return p->type == PROP_TYPE_USE_SWITCH || p->type == PROP_TYPE_CUPBOARD;
}

namespace {

// A usable object in reach and faced well enough, before its ray.
struct UseCandidate {
    PropRecord* prop;
    // From the user's centre to the object's, not normalised, so it serves as the whole ray.
    Vector3 d;
    // dist is the length of d; a lower score is better.
    f32 dist, score;
};

// The first of the least score among the candidates whose ray from `at` is clear.
PropRecord* bestClear(PropRecord* user, const Vector3& at, const UseCandidate* list, i32 n) {
    PropRecord* best = nullptr;
    f32 bestScore = 0.0f;
    for (i32 i = 0; i < n; ++i) {
        const UseCandidate& k = list[i];
        // At distance 0 there is no direction to cast along, so the candidate counts as clear.
        if (k.dist > 0.0f && !rayClear(user, k.prop, user->room, at, k.d, 0)) continue;
        // The strict comparison lets the earlier candidate keep a tie. bestScore means nothing
        // until best is set.
        if (!best || k.score < bestScore) {
            best = k.prop;
            bestScore = k.score;
        }
    }
    return best;
}

// The best usable prop in front of the user among the doors, switches and cupboards (`own`),
// and when `others` is given the candidates among the usable objects of every other type, in
// the list's order, for their rays to be asked only if they are wanted. One walk serves both.
PropRecord* findUsable(PropRecord* user, bool own, UseCandidate* others, i32* otherCount) {
    // Zeroed before the null test so the caller's count is defined on every return.
    if (otherCount) *otherCount = 0;
    if (!user) return nullptr;
    const Vector3 at = centreOf(user);
    // Degrees to radians. Yaw 0 faces along +z and yaw 90 along +x, which is why sine goes with x
    // and cosine with z below.
    const f32 yaw = user->yaw * 0.017453292f;
    const f32 s = std::sin(yaw), c = std::cos(yaw);
    // As large as the usable list can get, so adding to it needs no bounds check; the callers'
    // others arrays are sized the same way.
    UseCandidate owned[PROP_USABLE_MAX];
    i32 ownCount = 0;
    for (i32 i = 0; i < propUsableListCount(); ++i) {
        PropRecord* p = propUsableListGet(i);
        if (!p || p == user || !propIsLive(p)) continue;
        const bool ownType = p->type == PROP_TYPE_DOOR || p->type == PROP_TYPE_USE_SWITCH || p->type == PROP_TYPE_CUPBOARD;
        // Each kind is passed over when its side was not asked for: the own types without `own`,
        // the rest without `others`.
        if ((ownType ? !own : !others) || propIsChrBody(p)) continue;
        if (p->type == PROP_TYPE_DOOR) {
            if (!propDoorOffered(p)) continue;
        } else if (p->type == PROP_TYPE_USE_SWITCH) {
            if (!propSwitchOffered(p, user)) continue;
        }
        const Vector3 q = centreOf(p);
        const Vector3 d = {q.x - at.x, q.y - at.y, q.z - at.z};
        const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Compared squared, so objects out of reach cost no square root.
        if (d2 > p->useRangeSq) continue;
        // Facing divides the level part of d by the full length, so a height difference lowers it:
        // for d = (0, 3, 4) at yaw 0 the length is 5 and facing is 4 / 5 = 0.8.
        const f32 dist = std::sqrt(d2);
        // On the user's own centre the candidate faces it fully.
        const f32 facing = dist > 0.0f ? (d.z * c + d.x * s) / dist : 1.0f;
        if (facing < p->useFacing) continue;
        // Straight ahead at distance 3 scores 0 + 0.6 = 0.6; facing 0.8 at distance 1 scores 0.2 +
        // 0.2 = 0.4 and wins.
        const UseCandidate k = {p, d, dist, 1.0f - facing + USE_DISTANCE_WEIGHT * dist};
        if (ownType) owned[ownCount++] = k;
        else others[(*otherCount)++] = k;
    }
    return bestClear(user, at, owned, ownCount);
}

PropRecord* ownUsable(PropRecord* user, UseCandidate* others, i32* otherCount) {
    PropRecord* best = findUsable(user, true, others, otherCount);
    // A door that has a switch prop is answered with that switch, which was not itself tested for
    // reach, facing or a clear ray here.
    if (best && best->type == PROP_TYPE_DOOR)
        if (PropRecord* sw = propDoorSwitchProp(best)) return sw;
    return best;
}

}  // namespace

PropRecord* propFindUsable(PropRecord* user) { return ownUsable(user, nullptr, nullptr); }

PropRecord* propFindUsableObject(PropRecord* user) {
    UseCandidate others[PROP_USABLE_MAX];
    i32 n = 0;
    // With `own` false the return value is always null; the result wanted is the candidate list.
    findUsable(user, false, others, &n);
    return bestClear(user, centreOf(user), others, n);
}

PropRecord* propFindUsableOrObject(PropRecord* user, PropRecord** object) {
    UseCandidate others[PROP_USABLE_MAX];
    i32 n = 0;
    PropRecord* best = ownUsable(user, object ? others : nullptr, &n);
    // The other objects' rays are cast only when no door, switch or cupboard was found, so at most
    // one of the two results is set.
    if (object) *object = best || !user ? nullptr : bestClear(user, centreOf(user), others, n);
    return best;
}

PropRecord* propFindUsableFirstPerson() {
    PlayerRecord* pl = playerGetActive();
    PropRecord* chr = pl ? pl->chrProp.get() : nullptr;
    if (!chr) return nullptr;
    const Vector3 eye = pl->eye;
    const f32 yaw = chr->yaw * 0.017453292f;
    // Level, taken from the character's yaw: looking up or down does not change which objects
    // count as faced.
    const Vector3 fwd = {std::sin(yaw), 0.0f, std::cos(yaw)};
    PropRecord* best = nullptr;
    f32 bestScore = 0.0f;
    i32 taken = 0;
    // Stops after ten accepted objects, so what lies further down the list is then not considered,
    // however good its score.
    for (i32 i = 0; i < propUsableListCount() && taken < USE_FIRST_PERSON_MAX; ++i) {
        PropRecord* p = propUsableListGet(i);
        if (!p || !propIsLive(p) || !(p->flags & PROP_FLAG_FIRST_PERSON_USE) ||
            !propHasCallback(p, PROP_CALLBACK_USE) || propLeftToThirdPerson(p))
            continue;
        if (p->type == PROP_TYPE_DOOR && propDoorUseRefused(p)) continue;
        const Vector3 q = centreOf(p);
        const Vector3 d = {q.x - eye.x, q.y - eye.y, q.z - eye.z};
        const f32 k = p == pl->useCandidate.get() ? USE_CURRENT_TARGET_FACTOR : 1.0f;
        const f32 sq = (d.x * d.x + d.y * d.y + d.z * d.z) * k;
        if (sq > p->useRangeSq) continue;
        const f32 dist = std::sqrt(sq);
        const f32 facing = dist > 0.0f ? (d.x * fwd.x + d.y * fwd.y + d.z * fwd.z) / dist * k : 1.0f;
        if (facing < p->useFacing) continue;
        // Asked last, after the cheap tests; an object behind an obstacle does not use up one of
        // the ten places.
        if (dist > 0.0f && !rayClear(chr, p, pl->eyeRoom, eye, d, 8)) continue;
        ++taken;
        const f32 score = USE_DISTANCE_WEIGHT * dist + (1.0f - facing);
        if (!best || score < bestScore) {
            best = p;
            bestScore = score;
        }
    }
    return best;
}

// ---- Level set-up ---------------------------------------------------------------------------------------

void propSetupLevel() {
    // Rooms come first because the room lists are built from them, and the support search below
    // reads those lists.
    for (i32 i = 0; i < propGetCount(); ++i)
        if (PropRecord* p = propGetByIndex(i); p && propIsLive(p)) propAssignRooms(p);
    propRebuildRoomLists();
    for (i32 i = 0; i < propGetCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        if (!p || !propIsLive(p) || p->room < 1 || p->room > bgRoomCount()) continue;
        // The spawn position, not the present one, is used for both the floor and the support
        // search.
        const Vector3 at = {p->spawnPosition[0] + p->centreOffset[0], p->spawnPosition[1] + p->centreOffset[1],
                            p->spawnPosition[2] + p->centreOffset[2]};
        void* face = nullptr;
        const f32 h = floorRoomHeight(p->room, &at, 0.0f, &face, nullptr, 1);
        // Without a face under the point the prop keeps the floor height and face it had.
        if (face) {
            p->floorHeight = h;
            p->floorFace = face;
        }
        if (!(p->placeFlags & 1)) continue;
        if (const PropDef* d = propGetDef(p->def); d && d->create) d->create.get()(p, 0);
        // The create function may have ended the prop or changed what it rests on, so both are
        // asked after it has run.
        if (!propIsLive(p) || propRestsOnFloor(p)) continue;
        // The nearest object below whose box holds the spawn centre in x and z carries it.
        i32 count = 0;
        PropRecord* const* list = propCollisionList(p->room, &count);
        PropRecord* support = nullptr;
        f32 bestD = REST_SEARCH_NONE;
        for (i32 k = 0; list && k < count; ++k) {
            PropRecord* q = list[k];
            if (!q || q == p || !propIsLive(q)) continue;
            const f32 cx = q->position[0] + q->centreOffset[0], cz = q->position[2] + q->centreOffset[2];
            if (!(at.x > cx - q->halfExtents[0] && at.x < cx + q->halfExtents[0] && at.z > cz - q->halfExtents[2] &&
                  at.z < cz + q->halfExtents[2]))
                continue;
            // The support's centre must lie below the prop's position; its top is not compared.
            if (!(q->position[1] + q->centreOffset[1] < p->position[1])) continue;
            const f32 dx = q->position[0] - p->position[0], dz = q->position[2] - p->position[2];
            // Nearness is measured in x and z alone, so height does not decide between two
            // supports, and the first listed keeps a tie.
            const f32 d2 = dx * dx + dz * dz;
            if (d2 < bestD) {
                bestD = d2;
                support = q;
            }
        }
        // A support records one prop: the first to claim it stays, and a later one is not linked.
        if (support && !support->stackedProp) support->stackedProp = p;
    }
}

// ---- Notices ------------------------------------------------------------------------------------------

bool propCallAnimEndHook(PropRecord* p, i32 animation) {
    if (!p) return false;
    // Handed by address through the callback's word: static data lies in the low address space.
    static PropAnimEnded rec;
    // The one record is reused by every call, so a receiver must read it during the call and not
    // keep the address.
    rec.animation = animation;
    if (p->callbacks[PROP_CALLBACK_ANIM_ENDED]) {
        p->callbacks[PROP_CALLBACK_ANIM_ENDED].get()(p, static_cast<i32>(reinterpret_cast<uptr>(&rec)));
        // The prop's own callback counts as handling the event whatever it does, and the type
        // handler is then not asked; otherwise the handler's result decides.
        return true;
    }
    const PropTypeHandlerFn fn = propGetHandler(p->type, PROP_SLOT_ANIM_ENDED);
    return fn && fn(p, reinterpret_cast<uptr>(&rec)) != 0;
}

void propOnAnimEnd(PropRecord* p, i32 animation) {
    ModelInstance* in = p ? p->model.get() : nullptr;
    if (!in || animation == 0 || in->trackA.animId != static_cast<u32>(animation)) return;
    propCallAnimEndHook(p, animation);
    // The hook may have started another animation. If 7 ended and the hook started 9, the track
    // holds 9 and must not be cleared; if it still holds 7, it is set to 0.
    if (in->trackA.animId == static_cast<u32>(animation)) in->trackA.animId = 0;
}

void propCallSlot10All() {
    // Runs callbacks stored in the records alone; a type handler for the slot is not called.
    for (PropRecord* p = propActiveListHead(); p; p = p->next.get())
        if (propIsLive(p)) propCallSlot(p, PROP_CALLBACK_PRE_DRAW, 1);
}

void propLateTickHook() {}

void propNotifyPaneBroken(PropRecord* owner, FxGlassPane*, const Vector3*, PropRecord* breaker) {
    // The event is posted only when a player's character broke the pane; the level's hook below
    // runs for any breaker, or none.
    if (isPlayerChr(breaker)) eventPostFromObject(0, breaker, -1, EVENT_KIND_PANE, 15.0f, 0.3f);
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    if (d && d->paneBrokenHook) d->paneBrokenHook(owner);
}
