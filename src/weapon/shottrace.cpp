// Flight and hit tests of projectiles: the full segment test that weighs the objects along a
// step against one look-ahead hit on the level geometry, the plain step test, the queries on
// the last model hit, impact sounds, near misses and the release of stuck projectiles.
#include "weapon/shot.h"

#include "anim/cloth.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/glass.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "platform/win32_em.h"
#include "player/player.h"
#include "player/playershot.h"
#include "player/playerview.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "weapon/shotint.h"
#include "weapon/shotprop.h"
#include "world/floor.h"

#include <cstring>

namespace {

constexpr u32 EXCLUDE_ROOMS = 2;
constexpr u32 EXCLUDE_CHRS = 8;
constexpr u32 EXCLUDE_SOURCE = 16;
constexpr u32 EXCLUDE_WIDE = 0x10000;
constexpr u32 OWNER_RAY_BITS = 0x60;
constexpr u32 PROP_FLAG_HAS_STUCK = 0x10000;
constexpr u32 PLAYER_FLAG_CAMERA_SOURCE = 0x10000000;
constexpr u32 TEXTURE_NO_DECALS = 0x400000;
constexpr i32 GAME_MODE_STORY = 2;

f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

bool storyMode() { return g_gameSetupCurrent.gameMode == GAME_MODE_STORY; }

bool ownerIsAi(const ProjectileRecord* r) { return r->ownerChr && !chrIsPlayer(r->ownerChr.get()); }

// Where the first trace of a projectile starts and in which room; false when its source has
// none (fire sources 3 and 4 of the segment test, 3 of the step test).
bool sourcePoint(const ProjectileRecord* r, bool segment, Vector3* s, i32* room) {
    // Both callers check that the owner exists before they come here; several branches read its
    // room or position without a test.
    const PropRecord* owner = r->ownerObj.get();
    switch (r->fireSource) {
    case SHOT_SOURCE_PLAYER_GUN: {
        // Tried in order: the camera, the player's eye, then the owner's own position at the end
        // of the function.
        PlayerRecord* p = shotPlayerOfObject(owner);
        if (p && (p->flags & PLAYER_FLAG_CAMERA_SOURCE) && p->viewModeCopy == 2 && currentCamera) {
            *s = currentCamera->position;
            *room = currentCamera->room;
            return true;
        }
        f32 eye[3];
        if (p && playerGetEyePosition(p, eye)) {
            *s = {eye[0], eye[1], eye[2]};
            *room = playerGetViewRoom(p);
            return true;
        }
        break;
    }
    case SHOT_SOURCE_ENEMY_GUN:
        // The segment test starts at the record's previous position, the step test at the muzzle
        // of the character's hand A; without a character the step test falls back to the owner's
        // position.
        if (segment) {
            *s = r->prevPos;
        } else {
            const ChrRecord* chr = r->ownerChr.get();
            if (!chr) break;
            *s = {chr->handA.muzzle[0], chr->handA.muzzle[1], chr->handA.muzzle[2]};
        }
        *room = owner->room;
        return true;
    case 3:
        return false;
    case 4:
        if (segment) return false;
        break;
    case 0:
    case 6:
        *s = r->pos;
        *room = r->room;
        return true;
    default:
        break;
    }
    *s = {owner->position[0], owner->position[1], owner->position[2]};
    *room = owner->room;
    return true;
}

void roomToAttached(ProjectileRecord* r) {
    if (PropRecord* p = r->attachedProp.get()) p->room = r->room;
}

// Finds the room of a projectile that has none yet; false when there is no floor under it.
bool settleRoom(ProjectileRecord* r) {
    // A known room is kept as it is. Otherwise the floor is searched one velocity ahead of the
    // position, and a failed search drops the look-ahead hit, so a stale one cannot decide a later
    // step.
    if (r->room != SHOT_NO_ROOM) return true;
    const Vector3 at = add(r->pos, r->vel);
    const i32 room = floorFindRoom(&at, 1.5f, 1.5f);
    if (room <= 0) {
        r->modelHit = nullptr;
        return false;
    }
    r->room = room;
    return true;
}

// The room walk commits a record for a model's polygon only: a character's body, or a pane of
// glass that stops the ray, wins with the record whatever ray committed last (another room's
// wall, an earlier shot). The record then names the object hit and no polygon, so the impact
// reads no surface, texture or sound of something the trace did not hit.
bool hitIsListedPane(const PropRecord* hit, const Vector3& point) {
    // The points are compared exactly, without a tolerance, so the caller must pass the point as
    // the cast gave it. At most five entries are read, whatever the list's count says.
    const GlassHitList* list = fxGlassHitList();
    const u32 n = list && list->count < 5 ? list->count : 5;
    for (u32 i = 0; list && i < n; ++i) {
        const GlassHitEntry& e = list->entries[i];
        if (e.object == hit && e.point.x == point.x && e.point.y == point.y && e.point.z == point.z) return true;
    }
    return false;
}

void settleHitRecord(PropRecord* hit, const Vector3* point) {
    if (!hit || !point || (hit->type != PROP_TYPE_CHR && !hitIsListedPane(hit, *point))) return;
    ModelHitRecord h;
    // Bytes of 0xff rather than zero, as hitTextureEntry takes index 0 for a real texture.
    std::memset(&h, 0xff, sizeof h);
    h.instance = hit->model;
    obSaveLastHit(&h);
}

// Step 5 of the segment test: the look-ahead hit decides when the step reaches it.
bool lookAheadDecides(ProjectileRecord* r, const Vector3& d, PropRecord* obj, const Vector3& p, const Vector3& n,
                      Vector3* outPoint, Vector3* outNormal, PropRecord** result) {
    // Measured along d: with the step from x 0 to x 2, a hit at x 5 gives (5 - 2) * 2 = 6 and is
    // left for a later step, while one at x 1.5 gives -1 and is weighed now.
    if (!r->modelHit || dot(sub(r->hitPoint, add(r->pos, d)), d) > 0.0f) return false;
    // An object at the same distance as the geometry wins, as the comparison includes zero.
    if (obj && dot(sub(p, r->hitPoint), d) <= 0.0f) {
        if (outPoint) *outPoint = p;
        if (outNormal) *outNormal = n;
        *result = obj;
    } else {
        // The object cast may have replaced the global last hit, so the record saved by the
        // look-ahead goes back before surface, texture and sound are read from it.
        obSaveLastHit(&r->lastHit);
        if (outPoint) *outPoint = r->hitPoint;
        if (outNormal) *outNormal = r->hitNormal;
        *result = r->modelHit.get();
    }
    return true;
}

}  // namespace

// Casts along the velocity against the model of the record's room and stores the object, point,
// normal and hit record in the projectile, so that later steps in the same room can compare
// distances without testing the level again. The global last hit is left as it was found.
void shotModelLookAhead(ProjectileRecord* r) {
    if (!settleRoom(r)) return;
    ModelHitRecord saved;
    obGetLastHit(&saved);
    PropRecord* roomObj = bgRoomGetProp(r->room);
    const u32 filter = ownerIsAi(r) ? OB_RAY_SKIP_FLAG8000000 : 0;
    if (roomObj && roomObj->model &&
        obRayHitModel(roomObj->model.get(), &r->pos, &r->vel, 1, &r->hitPoint, &r->hitNormal, filter)) {
        r->modelHit = roomObj;
        obCommitLastHit();
        obGetLastHit(&r->lastHit);
    } else {
        r->modelHit = nullptr;
    }
    obSaveLastHit(&saved);
}

// Works in order: the stretch from the source to the projectile on the first call, the objects
// along delta, the look-ahead hit, and on a room change the old room's geometry and a new
// look-ahead. The casts may write r->room.
PropRecord* shotTraceSegment(ProjectileRecord* r, const Vector3* delta, Vector3* outPoint, Vector3* outNormal,
                             i32 glass) {
    if (!settleRoom(r)) return nullptr;
    Vector3 ownPoint, ownNormal;
    if (!outPoint) outPoint = &ownPoint;
    if (!outNormal) outNormal = &ownNormal;
    PropRecord* owner = r->ownerObj.get();
    const u32 savedFlags = owner ? owner->flags : 0;
    // Every return from here on goes through this, or the owner would keep its cleared ray bits.
    // The attached prop gets its room here, after the casts, since they may change r->room.
    auto finish = [&](PropRecord* result) {
        if (owner) owner->flags = savedFlags;
        roomToAttached(r);
        settleHitRecord(result, outPoint);
        return result;
    };
    if (r->fromSource && owner) {
        // Cleared before the source is looked up, so a source without a point also uses up its one
        // first trace.
        r->fromSource = 0;
        Vector3 s;
        i32 room;
        if (sourcePoint(r, true, &s, &room)) {
            if (!(r->flags & SHOT_FLAG_HITS_OWNER)) owner->flags &= ~OWNER_RAY_BITS;
            const u32 exclude = EXCLUDE_SOURCE | ((r->flags & SHOT_FLAG_WIDE_EXCLUDE) ? EXCLUDE_WIDE : 0);
            const i32 options = ownerIsAi(r) ? 0x230 : 0x220;
            const Vector3 d = sub(r->pos, s);
            PropRecord* hit = bgRayCastObjects(room, &s, &d, 0, outPoint, outNormal, &r->room,
                                               static_cast<i32>(exclude), options, glass);
            shotModelLookAhead(r);
            if (hit) return finish(hit);
        }
    }
    // Room geometry is left out because the look-ahead hit stands for it.
    u32 exclude = EXCLUDE_ROOMS | EXCLUDE_SOURCE;
    if (r->flags & SHOT_FLAG_WIDE_EXCLUDE) exclude |= EXCLUDE_WIDE;
    if (r->flags & SHOT_FLAG_PASS_CHRS) exclude |= EXCLUDE_CHRS;
    // Read before the cast, which writes the room it ends in to r->room.
    const i32 oldRoom = r->room;
    Vector3 p = {0, 0, 0}, n = {0, 0, 0};
    PropRecord* obj = bgRayCastObjects(r->room, &r->pos, delta, 0, &p, &n, &r->room, static_cast<i32>(exclude),
                                       ownerIsAi(r) ? 48 : 32, glass);
    clothPushSegment(&r->pos, delta);
    ModelHitRecord kept;
    // Kept because the old room's cast below can replace the last hit, and obj may still win.
    if (obj) obGetLastHit(&kept);
    PropRecord* result = nullptr;
    if (lookAheadDecides(r, *delta, obj, p, n, outPoint, outNormal, &result)) return finish(result);
    if (r->room != oldRoom) {
        // The step crossed into another room: the old room's geometry comes first.
        Vector3 q = {0, 0, 0}, qn = {0, 0, 0};
        // The inverted mask excludes everything except rooms, and the null room pointer keeps
        // r->room at the new room.
        PropRecord* wall = bgRayCastObjects(oldRoom, &r->pos, delta, 0, &q, &qn, nullptr,
                                            static_cast<i32>(~EXCLUDE_ROOMS), 0, 0);
        if (wall) {
            if (obj && dot(sub(p, q), *delta) <= 0.0f) {
                obSaveLastHit(&kept);
                if (outPoint) *outPoint = p;
                if (outNormal) *outNormal = n;
                return finish(obj);
            }
            if (outPoint) *outPoint = q;
            if (outNormal) *outNormal = qn;
            return finish(wall);
        }
        // The stored look-ahead belonged to the old room; a new one is taken from the new room and
        // weighed against the same object.
        shotModelLookAhead(r);
        if (lookAheadDecides(r, *delta, obj, p, n, outPoint, outNormal, &result)) return finish(result);
    }
    if (obj) {
        if (outPoint) *outPoint = p;
        if (outNormal) *outNormal = n;
    }
    return finish(obj);
}

// One cast takes in level geometry and objects together, with no look-ahead, and leaves r->room
// unchanged. Unlike the segment test, the first trace clears the owner's ray bits whatever the
// hits-owner flag says.
PropRecord* shotTraceStep(ProjectileRecord* r, const Vector3* delta, Vector3* outPoint, Vector3* outNormal,
                          i32 glass) {
    Vector3 ownPoint, ownNormal;
    if (!outPoint) outPoint = &ownPoint;
    if (!outNormal) outNormal = &ownNormal;
    Vector3 start = r->pos;
    if (r->type == 20) start.y -= 0.07f;
    const u32 typeFlags = shotTypeFlags(r->type);
    const i32 options = (typeFlags & (SHOT_FLAG_DEVICE | SHOT_FLAG_STEP_OPTION4)) ? 4 : 0;
    const i32 exclude =
        static_cast<i32>(EXCLUDE_SOURCE | ((r->flags & SHOT_FLAG_WIDE_EXCLUDE) ? EXCLUDE_WIDE : 0));
    PropRecord* owner = r->ownerObj.get();
    const u32 savedFlags = owner ? owner->flags : 0;
    if (r->fromSource && owner) {
        r->fromSource = 0;
        Vector3 s;
        i32 room;
        owner->flags &= ~OWNER_RAY_BITS;
        if (sourcePoint(r, false, &s, &room)) {
            const Vector3 d = sub(start, s);
            PropRecord* hit = bgRayCastObjects(room, &s, &d, 0, outPoint, outNormal, nullptr, exclude, options, glass);
            // A hit on a character the player holds is dropped here, and the normal step is traced
            // instead.
            if (hit && playerIsHoldingChr(chrRecordOf(hit))) hit = nullptr;
            roomToAttached(r);
            if (hit) {
                owner->flags = savedFlags;
                settleHitRecord(hit, outPoint);
                return hit;
            }
        }
    }
    PropRecord* hit = bgRayCastObjects(r->room, &start, delta, 0, outPoint, outNormal, nullptr, exclude, options, glass);
    if (owner) owner->flags = savedFlags;
    roomToAttached(r);
    settleHitRecord(hit, outPoint);
    return hit;
}

// ---- The last model hit --------------------------------------------------------------------------
i32 shotHitSurface() {
    // Reads the global last hit, as do the queries below, so they must run before another cast
    // commits its own.
    ModelHitRecord h;
    obGetLastHit(&h);
    return static_cast<i32>(h.materialType);
}

i32 shotHitTexture() {
    ModelHitRecord h;
    obGetLastHit(&h);
    return h.texture;
}

namespace {
const TextureEntry* hitTextureEntry(i32* index) {
    *index = shotHitTexture();
    return *index >= 0 ? emGetEntry(*index) : nullptr;
}
}  // namespace

// Returns 0 for an unknown texture as well as for class 0, whose list is the ricochets.
i32 shotHitSoundClass() {
    i32 index;
    if (!hitTextureEntry(&index) || !g_texturePool || !g_texturePool->surfaceBytes) return 0;
    return g_texturePool->surfaceBytes[index];
}

i32 shotHitTakesDecals() {
    i32 index;
    const TextureEntry* e = hitTextureEntry(&index);
    return e && !(e->flags & TEXTURE_NO_DECALS) ? 1 : 0;
}

u32 shotSampleHitColour() {
    ModelHitRecord h;
    obGetLastHit(&h);
    return obHitAverageColour(&h);
}

// ---- Impact sounds -------------------------------------------------------------------------------
namespace {
// List 0 holds the twenty ricochets 2859..2878; lists 3 and 27 lead with their own pair and
// go on with the first twelve; the others hold one sound of their own.
struct ImpactLists {
    // Twenty sounds and one spare zero: the zero fill ends each list for the count in
    // shotImpactSound.
    i32 ids[SHOT_SOUND_CLASSES][21];
    ImpactLists() : ids{} {
        for (i32 i = 0; i < 20; ++i) ids[0][i] = 2859 + i;
        // The default is 2951 plus the class, so class 3 has 2954 and class 27 has 2978; the pairs
        // below give each of these two classes the other's sound as well.
        for (i32 n = 1; n < SHOT_SOUND_CLASSES; ++n) ids[n][0] = 2951 + n;
        const i32 heads[2][3] = {{3, 2954, 2978}, {27, 2978, 2954}};
        for (const auto& h : heads) {
            ids[h[0]][0] = h[1];
            ids[h[0]][1] = h[2];
            for (i32 i = 0; i < 12; ++i) ids[h[0]][2 + i] = 2859 + i;
        }
        // Classes 12 and 14 get three and two sounds; their first ids repeat the default, 2951 +
        // 12 = 2963 and 2951 + 14 = 2965.
        ids[12][0] = 2963;
        ids[12][1] = 2974;
        ids[12][2] = 2975;
        ids[14][0] = 2965;
        ids[14][1] = 2977;
    }
};
const ImpactLists s_impactLists;
}  // namespace

const i32* shotImpactSoundList(i32 soundClass) {
    return soundClass >= 0 && soundClass < SHOT_SOUND_CLASSES ? s_impactLists.ids[soundClass] : nullptr;
}

void shotImpactSound(i32 soundClass, u32 flags, const Vector3* position) {
    // A class outside the lists (negative ones included) plays nothing.
    const i32* list = shotImpactSoundList(soundClass);
    if (!list || (flags & SHOT_FLAG_HARMLESS) || !position) return;
    i32 count = 0;
    while (list[count]) ++count;
    SoundRequest req;
    soundRequestInit(&req);
    req.soundId = list[randNext() % static_cast<u32>(count)];
    // Noted before the audibility test, so a sound that is not played is noted too.
    shotNoteSound(req.soundId);
    req.position[0] = position->x;
    req.position[1] = position->y;
    req.position[2] = position->z;
    req.positional = 1;
    if (soundRequestAudible(&req)) soundRequestPlay(&req);
}

// ---- Near misses ------------------------------------------------------------------------------------
void shotNearMissCheck(const Vector3* point, const Vector3* end, const ProjectileRecord* r) {
    if (!storyMode() || !point || !r) return;
    // Squared distances are compared: 0.81 is 0.9 squared. An explosion of kind 0 uses 1.5 * 5.4 =
    // 8.1, squared 65.61.
    f32 r2 = 0.81f;
    if (r->type == SHOT_TYPE_EXPLOSION) {
        const f32 radius = 1.5f * shotExplosionKindRadius(r->kind);
        r2 = radius * radius;
    }
    ChrRecord* chrs = chrRecords();
    const i32 count = chrRecordCount();
    for (i32 i = 0; i < count; ++i) {
        ChrRecord* c = &chrs[i];
        if (!c->obj || chrIsPlayer(c)) continue;  // players are never told
        if (!((c->flags1 & 0x2100) || (c->flags2 & 0x1000) || chrIsCivilian(c->obj.get()))) continue;
        const Vector3 head = {c->headPos[0], c->headPos[1], c->headPos[2]};
        Vector3 nearest = *point;
        if (end) {
            const Vector3 seg = sub(*end, *point);
            const f32 len2 = dot(seg, seg);
            // Clamped so the nearest point stays on the segment: from x 0 to x 10 with the head at
            // x 12, t is 1.2 and becomes 1, the end point. A segment of zero length uses its
            // start.
            f32 t = len2 > 0.0f ? dot(sub(head, *point), seg) / len2 : 0.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            nearest = {point->x + t * seg.x, point->y + t * seg.y, point->z + t * seg.z};
        }
        const Vector3 d = sub(head, nearest);
        if (dot(d, d) < r2) chrSetNearMiss(c, gameLevelTicks, r->type);
    }
}

void shotNearMissHere(const ProjectileRecord* r) {
    if (r) shotNearMissCheck(&r->pos, nullptr, r);
}

// ---- Projectiles stuck to an object that goes ------------------------------------------------------
void shotDetachFromObject(PropRecord* object) {
    if (!object || !shotPool) return;
    // No live record keeps naming the object: its record may be handed out again while an
    // explosion still spreads damage and credit for 2.1 s.
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) {
        ProjectileRecord& r = shotPool[i];
        if (r.type == -1) continue;
        if (r.hitObject.get() == object) r.hitObject = nullptr;
        if (r.ownerObj.get() == object) r.ownerObj = nullptr;
        if (r.sourceObj.get() == object) r.sourceObj = nullptr;
        if (r.target.get() == object) r.target = nullptr;
    }
    // The flag guards just the stuck records; the references above are cleared for an object
    // without it too.
    if (!(object->flags & PROP_FLAG_HAS_STUCK)) return;
    // Ticks divided by 120, downwards: 2 ticks give about -0.0167.
    const f32 fall = -(gameTicksF * 0.008333334f);
    const bool story = storyMode();
    for (i32 i = 20; i < 50; ++i) {
        ProjectileRecord& r = shotPool[i];
        if (r.type == -1 || r.stuckTo.get() != object) continue;
        r.stuckTo = nullptr;
        // Outside story mode the record starts to fall with no test of what is below; a knife also
        // goes back to state 0.
        if (!story) {
            r.stuckTime = 0.0f;
            r.vel.y = fall;
            if (r.type == SHOT_TYPE_KNIFE) {
                r.state = 0;
                r.bounceCount = -1;
            }
            continue;
        }
        const Vector3 down = {0, -1, 0};
        Vector3 p, n;
        PropRecord* below =
            bgRayCastObjects(r.room, &r.pos, &down, 1, &p, &n, nullptr, static_cast<i32>(EXCLUDE_CHRS), 0, 0);
        // When the object is a character, or nothing is found below, the record gets no fall
        // speed; a knife with a prop goes to state 2 instead.
        if (chrRecordOf(object) || !below) {
            if (r.type == SHOT_TYPE_KNIFE && r.attachedProp) r.state = 2;
            continue;
        }
        r.vel.y = fall;
        if ((r.type == 37 || r.type == 38) && r.attachedProp) {
            r.attachedProp->animState = 0;
            // Type 38 goes on as type 37 once it falls.
            if (r.type == 38) r.type = 37;
        }
    }
    object->flags &= ~PROP_FLAG_HAS_STUCK;
}

void shotForgetOwner16(ChrRecord* chr) {
    if (!chr || !shotPool) return;
    for (i32 i = 20; i < 50; ++i)
        if (shotPool[i].type == 16 && shotPool[i].ownerChr.get() == chr) shotPool[i].ownerChr = nullptr;
}

// The first mask gives 1 whatever the source. Bit 0x400 gives 1 unless the source object belongs
// to a player, so a missing record or source also gives 1.
i32 shotChrFilter(ChrRecord* chr, ChrRecord*, const ProjectileRecord* r) {
    if (!chr) return 0;
    if (chr->kind & 0x74000008) return 1;
    if (!(chr->kind & 0x400)) return 0;
    const PropRecord* src = r ? r->sourceObj.get() : nullptr;
    return !src || !shotPlayerOfObject(src) ? 1 : 0;
}

void shotAlertImpact(ProjectileRecord* r, u32 typeBit, const Vector3* point, f32 radius) {
    shotImpactAlert(r, typeBit, point, radius);
}
