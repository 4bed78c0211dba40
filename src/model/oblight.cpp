/*
 * Works out the ambient colour and up to three lights that a model is drawn with, and passes them
 * to the mesh code. obSetupLighting is the entry for drawing: it fixes the sample point, takes the
 * ambient colour first because its level decides how much sky goes into the fill light, then
 * gathers the key and fill lights from the emitter table and picks one dynamic light. Ambient, key
 * and fill are smoothed over time, with last frame's result kept in the instance's ambient,
 * blendedLights and lightKinds. Bits in the owner's viewMask mark what is already done this frame,
 * and the same bits in prevViewMask tell whether the stored values are fresh enough to reuse or to
 * blend from.
 */
#include "model/oblightint.h"

#include "bg/bg.h"
#include "bg/bglight.h"
#include "core/kdtree.h"
#include "core/time.h"
#include "fx/fxlight.h"
#include "game/game.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/obpreview.h"
#include "platform/win32_mesh.h"
#include "player/player.h"
#include "player/playerview.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 OB_OBJECT_LIVE = 1u << 20;        // flags: set by the frame's object pass
constexpr u32 OB_HIDE_NO_CACHE = 1u << 8;       // either hide word: no cached lighting
constexpr u32 OB_TYPES_ALWAYS_LIT = 4 | 16 | 32;
constexpr i32 OB_FIRST_PERSON_ROOM = 252;       // rooms 252..255: held in front of player 0..3
constexpr i32 OB_STORY_LEVEL_LAST = 100;
// Compared with squared lengths and squared distances, so it stands for a length of about 0.0003.
constexpr f32 OB_EPSILON = 1e-7f;
constexpr f32 OB_MIN_DISTANCE = 1e-3f;
constexpr f32 OB_FULL_AMBIENT = 0.9999f;
constexpr f32 OB_MISSING_AMBIENT = 0.3f;
constexpr f32 OB_FADE_COLOUR_FULL = 127.0f;     // fade colour bytes: 127 is full intensity

FxLightEntry s_muzzle;  // the one muzzle-light candidate of a firing first-person gun

f32 obDistSq(const f32 a[3], const f32 b[3]) {
    const f32 x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

f32 obLengthSq(const f32 v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// Normalises when the squared length is above OB_EPSILON, else leaves the vector as it is.
void obNormaliseIfLong(f32 v[3]) {
    const f32 l2 = obLengthSq(v);
    if (l2 <= OB_EPSILON) return;
    const f32 inv = 1.0f / std::sqrt(l2);
    for (i32 k = 0; k < 3; ++k) v[k] *= inv;
}

// The frame factor of the smoothing: one fifth per tick, and never past the new value on a
// slow frame.
f32 obFrameFactor() {
    // With one fifth per tick, a frame of 2 ticks moves 0.4 of the way to the new value, and a
    // frame of 6 ticks would give 1.2 and is held at 1.
    const f32 f = gameTicksF * OB_LIGHT_SMOOTH_PER_TICK;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

u8 obSaturateByte(f32 v) {
    // Written as a negated test so that a NaN also ends up as 0 instead of reaching the cast,
    // where it would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u8>(v);
}

bool obIsFirstPerson(const PropRecord* object) {
    return object->room >= OB_FIRST_PERSON_ROOM && object->room < OB_FIRST_PERSON_ROOM + 4;
}

PlayerRecord* obFirstPersonPlayer(const PropRecord* object) {
    // Room 253 gives player 1. Callers test the result for null, which is the answer for an object
    // that is not held in first person.
    return obIsFirstPerson(object) ? playerGet(object->room - OB_FIRST_PERSON_ROOM) : nullptr;
}

// The stored lights may stand for this frame: the object was drawn and lit last frame, none
// of its lights moved, and it is not one of the types lit afresh every frame.
bool obMayReuse(const PropRecord* object, u32 doneBit) {
    // doneBit names the part in question, ambient or lights. The no-cache bit counts if it was set
    // this frame or last frame, so the frame after it was cleared is still lit afresh.
    return (object->flags & OB_OBJECT_LIVE) && (object->prevViewMask & doneBit) &&
           !((object->frameFlags | object->prevFrameFlags) & OB_HIDE_NO_CACHE) &&
           !(object->type & OB_TYPES_ALWAYS_LIT);
}

void obStoredLight(const ModelInstance* instance, i32 i, LightRecord* out) {
    // Positions come first and colours after them: light 1 has its position in floats 3 to 5 and
    // its colour in floats 9 to 11. obStoreLight must keep the same layout. The kind is widened
    // with its sign, so the initial -1 becomes the largest u32 and fails the kind test in
    // obGatherStaticLights.
    std::memcpy(out->position, instance->blendedLights + 3 * i, 12);
    std::memcpy(out->colour, instance->blendedLights + 6 + 3 * i, 12);
    out->kind = static_cast<u32>(static_cast<i32>(instance->lightKinds[i]));
}

void obStoreLight(ModelInstance* instance, i32 i, const LightRecord& light) {
    std::memcpy(instance->blendedLights + 3 * i, light.position, 12);
    std::memcpy(instance->blendedLights + 6 + 3 * i, light.colour, 12);
    instance->lightKinds[i] = static_cast<i16>(light.kind);
}

void obStoreAmbient(ModelInstance* instance, PropRecord* object, const AmbientColour& c) {
    object->viewMask |= OB_FRAME_AMBIENT_DONE;
    instance->ambient[0] = obSaturateByte(c.red * 255.0f + 0.5f);
    instance->ambient[1] = obSaturateByte(c.green * 255.0f + 0.5f);
    instance->ambient[2] = obSaturateByte(c.blue * 255.0f + 0.5f);
    // The colours round to nearest, but the level rounds up: 0.997 gives 254.2 and is stored as
    // 255. A level just short of full therefore reads back as exactly 1.0 and brings in no sky
    // light.
    instance->ambient[3] = obSaturateByte(c.level * 255.0f + 1.0f);
}

// Byte 0 is the top byte: k of 0, 1 and 2 shifts by 24, 16 and 8, which picks red, green and blue.
u32 obColourByte(u32 colour, i32 k) { return (colour >> (24 - 8 * k)) & 0xFF; }

}  // namespace

// ---- Sorted lists of the light collectors -------------------------------------------------------

void obNearestLightsInsert(FxLightEntry* list[OB_LIGHT_LIST], FxLightEntry** candidate) {
    // The list holds pointers, live entries first by rising distance, then dead ones with a
    // negative index. The entry that drops off the end is handed back through candidate, so the
    // caller can fill it for its next light and no entry is lost or shared.
    FxLightEntry* c = *candidate;
    const FxLightEntry* last = list[OB_LIGHT_LIST - 1];
    if (last->index >= 0 && !(c->distance < last->distance)) return;
    // Equal distances keep their order: a new 4 arriving at 1, 4, 9 goes behind the old 4. The
    // early return above means the search stops at the last slot at the latest, so the write below
    // stays inside the list.
    i32 at = 0;
    while (at < OB_LIGHT_LIST && list[at]->index >= 0 && !(list[at]->distance > c->distance)) ++at;
    FxLightEntry* fallen = list[OB_LIGHT_LIST - 1];
    for (i32 i = OB_LIGHT_LIST - 1; i > at; --i) list[i] = list[i - 1];
    list[at] = c;
    *candidate = fallen;
}

void obNearestLightsCull(FxLightEntry* list[OB_LIGHT_LIST], const f32 position[3], i32 room, i32 maxCount, i32) {
    // Without a valid starting room no line to a light can be followed, so the whole list is
    // marked dead.
    if (room < 1 || room > bgRoomCount()) {
        for (i32 i = 0; i < OB_LIGHT_LIST; ++i) list[i]->index = -1;
        return;
    }
    const Vector3 from = {position[0], position[1], position[2]};
    i32 kept = 0;
    for (i32 i = 0; i < OB_LIGHT_LIST; ++i) {
        FxLightEntry* e = list[i];
        if (e->index < 0) continue;
        // Entries past the ones kept are dropped, not left live behind the kept ones.
        if (kept >= maxCount) {
            e->index = -1;
            continue;
        }
        const Vector3 delta = {e->position[0] - position[0], e->position[1] - position[1],
                               e->position[2] - position[2]};
        // A light stays only if walking from the object's room to the light's position ends in the
        // room the light claims to be in.
        if (bgFindRoomAlongSegment(&from, room, &delta, 0) != e->room) {
            e->index = -1;
            continue;
        }
        // Swapping, not overwriting, keeps each entry in the list exactly once. Survivors move to
        // the front in their old distance order and dead entries gather behind them.
        list[i] = list[kept];
        list[kept++] = e;
    }
}

// ---- Ambient colour -------------------------------------------------------------------------------

void obApplyTint(const ModelInstance* instance, AmbientColour* c) {
    // The tint is added first, then the sum is mixed towards the fade colour. For example 0.4 with
    // an addTint of 51 gives 0.6; a fadeAmount of 51 and a fade colour of 127 then give 0.2 * 1.0
    // + 0.8 * 0.6 = 0.68. Fade bytes above 127 exceed 1.0, which the clamp catches.
    f32* rgb[3] = {&c->red, &c->green, &c->blue};
    const f32 a = static_cast<f32>(instance->fadeAmount) * (1.0f / 255.0f);
    for (i32 k = 0; k < 3; ++k) {
        f32 v = *rgb[k] + static_cast<f32>(instance->addTint[k]) * (1.0f / 255.0f);
        v = static_cast<f32>(instance->fadeColour[k]) * (1.0f / OB_FADE_COLOUR_FULL) * a + (1.0f - a) * v;
        *rgb[k] = v > 1.0f ? 1.0f : v;
    }
}

void obAmbientColour(ModelInstance* instance, PropRecord* object, AmbientColour* out) {
    const AmbientColour stored = {instance->ambient[0] / 255.0f, instance->ambient[1] / 255.0f,
                                  instance->ambient[2] / 255.0f, instance->ambient[3] / 255.0f};
    // Set beforehand because the path without a light sample fills in only red, green and blue,
    // and the level must then stay as stored.
    out->level = stored.level;
    if (obMayReuse(object, OB_FRAME_AMBIENT_DONE) || (object->viewMask & OB_FRAME_AMBIENT_DONE)) {
        *out = stored;
        object->viewMask |= OB_FRAME_AMBIENT_DONE;
        return;
    }
    // Held first-person models and attached objects take their holder's colour.
    ModelInstance* lender = nullptr;
    PropRecord* lenderObject = nullptr;
    if (obIsFirstPerson(object)) {
        const PlayerRecord* player = obFirstPersonPlayer(object);
        lenderObject = player ? player->chrProp.get() : nullptr;
        lender = lenderObject ? lenderObject->model.get() : nullptr;
    } else if (object->parentModel) {
        lender = object->parentModel;
        lenderObject = lender->owner;
    }
    if (lender && lenderObject) {
        // The recursion lights the holder first and sets its done bit, so further objects on the
        // same holder just read its stored bytes this frame. The borrowed colour is stored as it
        // comes, without this instance's own tint or smoothing, so held and attached models match
        // their holder.
        obAmbientColour(lender, lenderObject, out);
        obStoreAmbient(instance, object, *out);
        return;
    }
    f32 sample[4];
    if (fxObjectLightSample(object, sample)) {
        *out = {sample[0], sample[1], sample[2], sample[3]};
    } else {
        out->red = stored.red;
        out->green = stored.green;
        out->blue = stored.blue;
    }
    // A negative red marks a sample without a colour; it becomes a plain grey of 0.3 while the
    // sampled level is kept.
    if (out->red < 0.0f) out->red = out->green = out->blue = OB_MISSING_AMBIENT;
    // Smoothing needs a stored colour from last frame. An object that was not lit then takes the
    // new colour at once instead of fading in from an outdated one.
    if ((object->flags & OB_OBJECT_LIVE) && (object->prevViewMask & OB_FRAME_AMBIENT_DONE)) {
        const f32 f = obFrameFactor();
        out->red = f * out->red + (1.0f - f) * stored.red;
        out->green = f * out->green + (1.0f - f) * stored.green;
        out->blue = f * out->blue + (1.0f - f) * stored.blue;
        out->level = f * out->level + (1.0f - f) * stored.level;
    }
    if (instance->addTint[0] || instance->addTint[1] || instance->addTint[2] || instance->fadeAmount)
        obApplyTint(instance, out);
    obStoreAmbient(instance, object, *out);
}

void obGetObjectLighting(ModelInstance* instance, AmbientColour* out) {
    if (!out) return;
    if (!instance) {
        *out = AmbientColour{1.0f, 1.0f, 1.0f, 1.0f};
        return;
    }
    if (!instance->owner) {
        *out = {instance->ambient[0] / 255.0f, instance->ambient[1] / 255.0f, instance->ambient[2] / 255.0f,
                instance->ambient[3] / 255.0f};
        return;
    }
    obAmbientColour(instance, instance->owner, out);
}

// ---- Emitter lights ---------------------------------------------------------------------------------

i32 obMinIndex(const f32* values, i32 count) {
    // On a tie the lowest index wins.
    i32 m = 0;
    for (i32 i = 1; i < count; ++i)
        if (values[i] < values[m]) m = i;
    return m;
}

// Returns 0 when the light can reach the object and 1 when it cannot, so callers skip the light on
// a non-zero result. The object's point may belong to several rooms; sharing one with the light is
// enough, and only then are the costlier walks along the segment tried from each room.
i32 obLightReachable(const u16* rooms, i32 roomCount, const f32 position[3], const f32 delta[3], i32 lightRoom) {
    for (i32 i = 0; i < roomCount; ++i)
        if (rooms[i] == lightRoom) return 0;
    const Vector3 from = {position[0], position[1], position[2]};
    const Vector3 d = {delta[0], delta[1], delta[2]};
    for (i32 i = 0; i < roomCount; ++i)
        if (bgFindRoomAlongSegment(&from, rooms[i], &d, 0) == lightRoom) return 0;
    return 1;
}

void obLightFromColour(f32 out[3], u32 colour, f32 weight) {
    for (i32 k = 0; k < 3; ++k) out[k] = static_cast<f32>(obColourByte(colour, k)) * weight;
}

// Merges several lights into one by weighted mean, using w1 as the weight for the key light and w0
// for the fill. A null chosen takes the first count records in order. The return value is the sum
// of the weights, which the key path needs to work out each light's share.
f32 obLightAccumulate(LightRecord* light, const ObLitRecord* records, const i32* chosen, i32 count, bool byKey,
                      const f32 position[3]) {
    f32 sum = 0.0f, colour[3] = {}, at[3] = {}, distance = 0.0f;
    for (i32 i = 0; i < count; ++i) {
        const ObLitRecord& r = records[chosen ? chosen[i] : i];
        const f32 w = byKey ? r.w1 : r.w0;
        f32 c[3];
        obLightFromColour(c, r.colour, w * r.w2);
        for (i32 k = 0; k < 3; ++k) {
            colour[k] += c[k];
            at[k] += r.position[k] * w;
        }
        distance += r.distance * w;
        sum += w;
    }
    std::memcpy(light->position, position, 12);
    // Lights of intensity 0 weigh nothing: the light stays black at the object.
    if (!(sum > 0.0f)) return sum;
    const f32 inv = 1.0f / sum;
    f32 dir[3];
    for (i32 k = 0; k < 3; ++k) {
        light->colour[k] = colour[k] * inv * OB_COLOUR_BYTE_SCALE;
        dir[k] = at[k] * inv - position[k];
    }
    const f32 l2 = obLengthSq(dir);
    if (l2 > 0.0f) {
        // The mean point gives only the direction; the distance is averaged separately, since
        // lights on different sides would otherwise pull the result too close to the object. With
        // the object at the origin and equal weights, lights at (3,0,0) and (0,4,0) have a mean
        // point of (1.5,2,0), length 2.5, but a mean distance of 3.5, so the light goes to
        // (2.1,2.8,0).
        const f32 scale = distance * inv / std::sqrt(l2);
        for (i32 k = 0; k < 3; ++k) light->position[k] = position[k] + dir[k] * scale;
    }
    return sum;
}

// Fills the key and fill lights from the emitter table. Returns 0 when last frame's stored pair
// was reused and needs no more blending, 1 when the pair was computed anew. The set must arrive
// zeroed, because lights that find no source keep their black colour from there.
i32 obGatherStaticLights(LightSet* set, const f32 position[3], PropRecord* object, ModelInstance* instance) {
    const EmitterLightTable* table = obEmitterLightTable();
    const i32 count = table->count < OB_EMITTER_ROWS ? table->count : OB_EMITTER_ROWS;
    const i32 firstDynamic = table->firstDynamic < 0 ? 0 : table->firstDynamic;
    LightRecord& key = set->lights[0];
    LightRecord& fill = set->lights[1];

    if (obMayReuse(object, OB_FRAME_LIGHTS_DONE) && !(object->prevViewMask & OB_FRAME_LIGHTS_MOVED)) {
        // Even if the object's own lights were settled, a nearby dynamic row that moved or depends
        // on visible parts can change the result, so its presence rules out reuse.
        u32 near = 0;
        for (i32 i = firstDynamic; i < count; ++i) {
            const EmitterLightRow& row = table->rows[i];
            if (row.instance && obDistSq(row.position, position) < row.radiusSq) near |= row.flags;
        }
        if (!(near & (OB_EMROW_PART_MASKED | OB_EMROW_MOVED))) {
            obStoredLight(instance, 0, &key);
            obStoredLight(instance, 1, &fill);
            if (key.kind <= OB_LIGHT_DIRECTIONAL && fill.kind <= OB_LIGHT_DIRECTIONAL) return 0;
            // The stored pair was not usable, so its values are wiped again; the code below relies
            // on both lights starting black.
            std::memset(&key, 0, sizeof key);
            std::memset(&fill, 0, sizeof fill);
        }
    }

    const Vector3 at = {position[0], position[1], position[2]};
    const u16* rooms = nullptr;
    const u16* leaf = nullptr;
    const i32 roomCount = kdtreeFindLeaf(bgRoomKdTree(), &at, &rooms);
    const i32 leafCount = kdtreeFindLeaf(bgLightKdTree(), &at, &leaf);

    ObLitRecord records[OB_LIT_RECORDS];
    i32 n = 0;
    // One loop runs over two sources: first the rows listed in the light tree's leaf, then every
    // dynamic row. With 3 leaf rows, firstDynamic 40 and count 42, steps 0 to 2 read the leaf and
    // steps 3 and 4 read rows 40 and 41. Leaf entries at or above firstDynamic are skipped so that
    // none counts twice. When the records are full, the remaining candidates are ignored.
    const i32 candidates = leafCount + (count > firstDynamic ? count - firstDynamic : 0);
    for (i32 c = 0; c < candidates && n < OB_LIT_RECORDS; ++c) {
        const i32 index = c < leafCount ? leaf[c] : firstDynamic + (c - leafCount);
        if (index >= (c < leafCount ? firstDynamic : count)) continue;
        const EmitterLightRow& row = table->rows[index];
        const ModelInstance* owner = row.instance;
        const ModelEmitter* e = row.emitter;
        if (!owner || !e) continue;
        const f32 d2 = obDistSq(row.position, position);
        if (!(d2 < row.radiusSq)) continue;
        if ((row.flags & OB_EMROW_PART_MASKED) && !(row.partMask & owner->partMask)) continue;
        // A light at the object's own point would divide by zero below.
        f32 dist = std::sqrt(d2);
        if (dist < OB_MIN_DISTANCE) dist = OB_MIN_DISTANCE;
        f32 delta[3];
        for (i32 k = 0; k < 3; ++k) delta[k] = row.position[k] - position[k];
        if (row.flags & OB_EMROW_DIRECTIONAL) {
            f32 cosine = 0.0f;
            // Direction components are bytes with 127 as 1.0. Negating delta gives the way from
            // the light to the object, so the object is lit only when it lies inside the emitter's
            // cone.
            for (i32 k = 0; k < 3; ++k) cosine += static_cast<f32>(row.direction[k]) * (1.0f / 127.0f) * -delta[k];
            if (!(cosine / dist > e->coneCos)) continue;
        }
        const i32 lightRoom = owner->owner ? owner->owner->room : 0;
        if (obLightReachable(rooms, roomCount, position, delta, lightRoom)) continue;
        // Full strength up to the inner radius, then a straight fall to 0 at the outer one: with
        // radii 2 and 10, a distance of 6 gives (10 - 6) / 8 = 0.5. From this come w0, which
        // favours near lights for the fill; w1, its cube times the intensity, which lets the
        // strongest near light dominate the key; and w2, the brightness of the colour.
        const f32 f = dist <= e->innerRadius ? 1.0f : (e->radius - dist) / (e->radius - e->innerRadius);
        const f32 intensity = static_cast<f32>(e->intensity);
        ObLitRecord& r = records[n++];
        std::memcpy(r.position, row.position, 12);
        r.distance = dist;
        r.w0 = f / dist;
        r.w1 = r.w0 * r.w0 * r.w0 * intensity;
        r.w2 = f * intensity;
        r.colour = e->colour;
        r.fill = row.flags & OB_EMROW_FILL;
    }

    if (n == 0) {
        std::memcpy(key.position, position, 12);
        std::memcpy(fill.position, position, 12);
        return 1;
    }

    i32 nonFill = 0;
    for (i32 i = 0; i < n; ++i)
        if (!records[i].fill) ++nonFill;
    // With fewer than three ordinary lights, the strongest becomes the key light on its own, at
    // its true position. Its record is then replaced by the last one, so that it does not also
    // feed the fill light.
    if (nonFill < 3) {
        i32 best = -1;
        for (i32 i = 0; i < n; ++i)
            if (!records[i].fill && (best < 0 || records[i].w1 > records[best].w1)) best = i;
        std::memcpy(key.position, position, 12);
        if (best >= 0) {
            std::memcpy(key.position, records[best].position, 12);
            obLightFromColour(key.colour, records[best].colour, records[best].w2 * OB_COLOUR_BYTE_SCALE);
            records[best] = records[--n];
        }
    } else {
        i32 chosen[OB_KEY_MERGE];
        f32 weights[OB_KEY_MERGE];
        i32 k = 0;
        for (i32 i = 0; i < n; ++i) {
            if (records[i].fill) continue;
            if (k < OB_KEY_MERGE) {
                chosen[k] = i;
                weights[k++] = records[i].w1;
                continue;
            }
            // The slots are full, so a stronger light pushes out the weakest one chosen so far.
            // This leaves the OB_KEY_MERGE largest w1 values without sorting.
            const i32 m = obMinIndex(weights, OB_KEY_MERGE);
            if (records[i].w1 > weights[m]) {
                chosen[m] = i;
                weights[m] = records[i].w1;
            }
        }
        // With exactly three lights only three are chosen: merge those, never an unset slot.
        const f32 sum = obLightAccumulate(&key, records, chosen, k, true, position);
        if (sum > 0.0f)
            for (i32 i = 0; i < k; ++i) records[chosen[i]].w0 *= 1.0f - records[chosen[i]].w1 / sum;
    }
    // Everything left over goes into the fill, including the rows flagged as fill, which are never
    // used for the key. With no records left it stays black at the object's position.
    obLightAccumulate(&fill, records, nullptr, n, false, position);
    return 1;
}

// ---- Dynamic lights ---------------------------------------------------------------------------------

void obShotLights(PropRecord* object, const f32 position[3], i32 room, FxLightEntry* out[3]) {
    // The first hand that fired and has both a shot type and a muzzle position supplies the light,
    // placed half a unit ahead of the muzzle along the view. The entry is static because out keeps
    // a pointer to it after the return, and the next first-person shot overwrites it.
    bool muzzle = false;
    if (PlayerRecord* player = obFirstPersonPlayer(object)) {
        for (i32 hand = 0; hand < 2 && !muzzle; ++hand) {
            if (!gunPlayerHandFired(player, hand)) continue;
            const i32 type = gunCurrentShotType(player);
            if (type < 0) continue;
            f32 at[3], view[3] = {};
            if (!playerGetMuzzlePosition(player, hand, at)) continue;
            playerGetViewVector(player, view);
            s_muzzle.index = 0;
            s_muzzle.distance = 1.0f;
            shotTypeLightColour(type, s_muzzle.colour);
            for (i32 k = 0; k < 3; ++k) {
                s_muzzle.position[k] = at[k] + 0.5f * view[k];
                s_muzzle.direction[k] = s_muzzle.position[k] - position[k];
            }
            s_muzzle.room = room;
            muzzle = true;
        }
    }
    shotNearestLights(0, 0, position, room, out);
    // Must follow shotNearestLights, which fills the same array; the muzzle light takes the third
    // slot.
    if (muzzle) out[2] = &s_muzzle;
}

i32 obChooseLights(const f32 position[3], i32 instanceIndex, PropRecord* object, LightSet* set) {
    ModelInstance* instance = object->model;
    f32 at[3];
    std::memcpy(at, position, 12);
    i32 room = object->room;
    // A held object's room number only names its player, so the eye position and the player's view
    // room stand in for the lookups.
    if (PlayerRecord* player = obFirstPersonPlayer(object)) {
        playerGetEyePosition(player, at);
        room = playerGetViewRoom(player);
    }
    const i32 recomputed = obGatherStaticLights(set, at, object, instance);
    // Levels above 100 and cutscenes get no dynamic light; the third light then stays zeroed.
    if (g_gameRunningLevel > OB_STORY_LEVEL_LAST || (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE))
        return recomputed;

    FxLightEntry* candidates[OB_DYNAMIC_CANDIDATES] = {};
    obShotLights(object, at, room, candidates);
    fxObjNearestLights(0, 0, at, room, candidates + 3);
    fxCollectPowerLights(object, instanceIndex, at, room, candidates + 6);
    // The weights stay here: the collectors' entries have no room for them.
    i32 best = -1;
    f32 bestWeight = 0.0f;
    for (i32 i = 0; i < OB_DYNAMIC_CANDIDATES; ++i) {
        const FxLightEntry* c = candidates[i];
        if (!c || c->index < 0) continue;
        // Brightness with green weighted slightly more: (1, 0.5, 0) scores 5 + 3 = 8 and loses to
        // (0, 1, 1) with 5 + 6 = 11. Only the brightest candidate is used, and near-black ones are
        // never chosen.
        const f32 w = (c->colour[0] + c->colour[2]) * 5.0f + c->colour[1] * 6.0f;
        if (w > 0.0001f && (best < 0 || w > bestWeight)) {
            best = i;
            bestWeight = w;
        }
    }
    if (best >= 0) {
        LightRecord& l = set->lights[2];
        std::memcpy(l.position, candidates[best]->position, 12);
        std::memcpy(l.colour, candidates[best]->colour, 12);
        l.kind = OB_LIGHT_POINT;
    }
    return recomputed;
}

// ---- Blending -----------------------------------------------------------------------------------------

void obLightBlendToward(LightRecord* light, f32 f, const LightRecord* old, const f32 position[3]) {
    LightRecord o = *old;
    // Positions mean different things by kind: a point in the world, or a direction. The old light
    // is first converted to the new kind, since mixing the two directly would give neither.
    if (o.kind != light->kind) {
        if (o.kind == OB_LIGHT_POINT) {
            for (i32 k = 0; k < 3; ++k) o.position[k] -= position[k];
            obNormaliseIfLong(o.position);
        } else {
            for (i32 k = 0; k < 3; ++k) o.position[k] = position[k] + o.position[k] * OB_DIRECTIONAL_DISTANCE;
        }
    }
    for (i32 k = 0; k < 3; ++k) {
        light->position[k] = (1.0f - f) * o.position[k] + f * light->position[k];
        light->colour[k] = f * light->colour[k] + (1.0f - f) * o.colour[k];
    }
    // A mix of two unit vectors is shorter than 1: halfway between (1,0,0) and (0,1,0) the length
    // is about 0.71.
    if (light->kind == OB_LIGHT_DIRECTIONAL) obNormaliseIfLong(light->position);
}

void obBlendLights(ModelInstance* instance, PropRecord* object, const f32 position[3], LightSet* set,
                   const AmbientColour* ambient) {
    // On reuse the set already holds the stored lights, with last frame's sky mix and smoothing in
    // them; applying those again would shift them further.
    if (!obChooseLights(position, obInstanceIndex(instance), object, set)) return;
    LightRecord& l0 = set->lights[0];
    LightRecord& l1 = set->lights[1];

    // Dim places take their fill light from the sky, fully below half level.
    const f32 level = ambient->level;
    if (level < OB_FULL_AMBIENT) {
        const SkyLight* sky = obSkyLight();
        if (level >= 0.5f) {
            // Maps levels from 0.5 to 1 onto 0 to 1: a level of 0.75 gives t = 0.5, half emitter
            // light and half sky. The emitter light is first turned into a direction so that it
            // can be mixed with the sky's.
            const f32 t = (level - 0.5f) * 2.0f;
            if (obLengthSq(l1.colour) > 0.0001f) {
                f32 dir[3];
                for (i32 k = 0; k < 3; ++k) dir[k] = l1.position[k] - position[k];
                obNormaliseIfLong(dir);
                for (i32 k = 0; k < 3; ++k) {
                    l1.position[k] = t * dir[k] + (1.0f - t) * sky->direction[k];
                    l1.colour[k] = t * l1.colour[k] + (1.0f - t) * sky->colour[k];
                }
            } else {
                // A black fill has no useful direction to mix, so the sky's is taken whole and
                // only its colour is scaled.
                for (i32 k = 0; k < 3; ++k) {
                    l1.position[k] = sky->direction[k];
                    l1.colour[k] = (1.0f - t) * sky->colour[k];
                }
            }
        } else {
            std::memcpy(l1.position, sky->direction, 12);
            std::memcpy(l1.colour, sky->colour, 12);
        }
        l1.kind = OB_LIGHT_DIRECTIONAL;
    }

    if ((object->flags & OB_OBJECT_LIVE) && (object->prevViewMask & OB_FRAME_LIGHTS_DONE)) {
        LightRecord old0, old1;
        obStoredLight(instance, 0, &old0);
        obStoredLight(instance, 1, &old1);
        const LightRecord* match0 = &old0;
        const LightRecord* match1 = &old1;
        // Key and fill can trade places between frames, for instance when another light becomes
        // the strongest. Pairing the new key with the nearer stored light of the same kind keeps
        // each one fading from where it was instead of sweeping across the object.
        if (old1.kind == l0.kind && obDistSq(l0.position, old1.position) <= obDistSq(l0.position, old0.position)) {
            match0 = &old1;
            match1 = &old0;
        }
        // Measured before the blending below overwrites the new positions. If the key stayed put,
        // the fill decides whether anything moved.
        f32 d = obDistSq(l0.position, match0->position);
        if (d <= OB_EPSILON) d = obDistSq(l1.position, match1->position);
        const f32 f = obFrameFactor();
        obLightBlendToward(&l0, f, match0, position);
        obLightBlendToward(&l1, f, match1, position);
        // obGatherStaticLights looks for this bit in prevViewMask and then refuses reuse, so
        // blending carries on until both lights have settled.
        if (d > OB_EPSILON) object->viewMask |= OB_FRAME_LIGHTS_MOVED;
    }
    // The blended values are stored, not the targets, so the next frame continues from what was
    // shown. The third light is not stored and is picked afresh each time.
    obStoreLight(instance, 0, l0);
    obStoreLight(instance, 1, l1);
}

void obComputeLighting(ModelInstance* instance, PropRecord* object, const f32 position[3], LightSet* set,
                       AmbientColour* ambient) {
    // The gathering code writes only the fields it has a source for, so the zeroing is what leaves
    // unused lights black.
    std::memset(set, 0, sizeof *set);
    obAmbientColour(instance, object, ambient);
    obBlendLights(instance, object, position, set, ambient);
}

void obSetupLighting(ModelInstance* instance) {
    PropRecord* object = instance ? instance->owner.get() : nullptr;
    if (!object) return;
    // Later calls in the same frame stop here, so the smoothing advances only once however often
    // the model is drawn.
    if (object->viewMask & OB_FRAME_LIGHTS_DONE) return;
    object->viewMask |= OB_FRAME_LIGHTS_DONE;
    if (obPreviewRigOf(object) >= 0) {
        obPreviewLights(instance, 0);
        return;
    }
    f32 position[3];
    for (i32 k = 0; k < 3; ++k) position[k] = object->position[k] + object->centreOffset[k];
    if (PlayerRecord* player = obFirstPersonPlayer(object)) playerGetEyePosition(player, position);

    LightSet set;
    AmbientColour ambient;
    obComputeLighting(instance, object, position, &set, &ambient);

    // Row 0 is the ambient colour with its level in the fourth place; rows 1 to 3 are key, fill
    // and dynamic light, whose fourth value stays 0 from the initialiser.
    f32 colours[4][4] = {{ambient.red, ambient.green, ambient.blue, ambient.level}};
    f32 directions[3][3], positions[3][3];
    for (i32 i = 0; i < 3; ++i) {
        const LightRecord& l = set.lights[i];
        std::memcpy(colours[1 + i], l.colour, 12);
        // Each light is passed as both a direction and a position. A directional light gets a
        // made-up position far along its direction, while a point light gets its direction from
        // the object. A black light sitting at the object keeps a zero direction, because
        // obNormaliseIfLong does not divide by so short a length.
        if (l.kind == OB_LIGHT_DIRECTIONAL) {
            for (i32 k = 0; k < 3; ++k) {
                directions[i][k] = l.position[k];
                positions[i][k] = position[k] + l.position[k] * OB_DIRECTIONAL_DISTANCE;
            }
        } else {
            for (i32 k = 0; k < 3; ++k) directions[i][k] = l.position[k] - position[k];
            obNormaliseIfLong(directions[i]);
            std::memcpy(positions[i], l.position, 12);
        }
    }
    meshSetLights(instance, 0, colours, directions, positions);
}
