// The effects module's lights for the model lighting: the fireballs near a point, and the
// light of the floor an object stands on; the camera-facing sprite helpers.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/camera.h"
#include "character/chr.h"
#include "core/geom.h"
#include "core/gui.h"
#include "core/time.h"
#include "fx/dynlight.h"
#include "fx/fxlight.h"
#include "fx/fxobjint.h"
#include "model/oblight.h"
#include "platform/win32_dl.h"
#include "platform/win32_fxdraw.h"
#include "props/prop.h"
#include "world/floor.h"

namespace {

constexpr f32 LIGHT_RANGE = 10.0f;
constexpr f32 LIGHT_FULL_RANGE = 2.0f;
constexpr f32 LIGHT_NEAREST = 1e-3f;       // a fireball at the lit point is this far away
constexpr f32 SPRITE_HALF_MAX = 250.0f;    // pixels
constexpr f32 DEPTH_BIAS_SCALE = 1.0f / 65536.0f;
constexpr f32 NO_FLOOR_GREY = 80.0f / 255.0f;

// The light list: the light-giving objects in pool order, their positions laid out by axis
// (padded to whole groups of four with points no query reaches) and their rooms.
constexpr i32 LIGHT_GROUP = 4;
// Its square is 1e36, so even three axes added stay below the float maximum: a padding lane
// compares as a plain distance out of range and never overflows.
constexpr f32 LIGHT_FAR = 1e18f;
FxObject* s_lights[FX_POOL_SIZE];
// The SSE query loads four floats at a time with aligned loads, which fault without the 16-byte
// alignment. The spare group leaves room for the padding behind a full list.
alignas(16) f32 s_lightX[FX_POOL_SIZE + LIGHT_GROUP];
alignas(16) f32 s_lightY[FX_POOL_SIZE + LIGHT_GROUP];
alignas(16) f32 s_lightZ[FX_POOL_SIZE + LIGHT_GROUP];
i32 s_lightRooms[FX_POOL_SIZE];           // by list slot
i32 s_lightCount = 0;
// Both collectors hand out pointers into static storage, so a caller must use or copy its entries
// before the next call of the same collector overwrites them.
FxLightEntry s_entries[FX_NEAREST_LIGHTS];
FxLightEntry s_powerLights[FX_NEAREST_LIGHTS_OUT];

bool givesLight(const FxObject* o) { return o->type == 26 || o->type == 27; }

// 26: one curve over the row's lifetime; 27: the sum over its puffs, each over half a second.
f32 brightness(FxObject* o) {
    if (!o->extra) return 0.0f;
    if (o->type == 26) {
        const FxFireballRecord* r = reinterpret_cast<const FxFireballRecord*>(o->extra.get());
        if (r->row >= static_cast<u32>(FX_BLAST_ROWS)) return 0.0f;
        const f32 life = fxBlastRows[r->row].lifetime;
        return life > 0.0f ? fxObjLifeCurve(o->age / life) : 0.0f;
    }
    const FxCloudRecord* r = reinterpret_cast<const FxCloudRecord*>(o->extra.get());
    // The count is clamped because it bounds the reads of delay[]. Each puff follows the life
    // curve for half a second after its own delay, and the sum is scaled so that a quarter of
    // FX_CLOUD_PUFFS at full strength already gives 1; more puffs are cut off there.
    const i32 n = o->count < 0 ? 0 : o->count > FX_CLOUD_PUFFS ? FX_CLOUD_PUFFS : o->count;
    f32 sum = 0.0f;
    for (i32 i = 0; i < n; ++i) sum += fxObjLifeCurve((o->age - r->delay[i]) * 2.0f);
    sum *= 4.0f / static_cast<f32>(FX_CLOUD_PUFFS);
    return sum > 1.0f ? 1.0f : sum;
}

u32 lightColourWord(const FxObject* o) {
    if (!o->extra) return 0;
    return o->type == 26 ? reinterpret_cast<const FxFireballRecord*>(o->extra.get())->colour
                         : reinterpret_cast<const FxCloudRecord*>(o->extra.get())->colour;
}

void emptyEntry(FxLightEntry* e) { *e = FxLightEntry{0, -1, {}, {}, {}, 0.0f}; }

// Swaps the red and blue bytes and keeps alpha and green: 0x80112233 becomes 0x80332211.
u32 toConsole(u32 argb) { return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16); }

}  // namespace

// ---- Fireball lights ------------------------------------------------------------------------------

void fxObjBuildLightList() {
    // The list holds copies of positions and rooms, taken at this moment. A light that moves or is
    // freed afterwards shows in the queries only once fxObjLightListDirty is set again. Without a
    // pool the list is simply empty.
    s_lightCount = 0;
    if (FxObject* pool = fxObjPool())
        for (i32 i = 0; i < FX_POOL_SIZE; ++i)
            if (givesLight(&pool[i])) {
                const FxObject& o = pool[i];
                const i32 k = s_lightCount++;
                s_lights[k] = &pool[i];
                s_lightX[k] = o.position.x, s_lightY[k] = o.position.y, s_lightZ[k] = o.position.z;
                // Only an object in exactly one room has a clear answer in its own room list; for
                // any other count the room is looked up from the position.
                s_lightRooms[k] = o.roomCount == 1 ? o.rooms[0] : floorFindRoom(&o.position, 0.1f, 0.1f);
            }
    // Fills the last group up to four. With 6 lights, slots 6 and 7 are written; with 8, none.
    // Otherwise the last SSE group would measure stale positions from an earlier, longer list.
    for (i32 k = s_lightCount; k % LIGHT_GROUP; ++k) s_lightX[k] = s_lightY[k] = s_lightZ[k] = LIGHT_FAR;
    fxObjLightListDirty = 0;
}

namespace {

// The five nearest lights within range, nearest first: the list `obNearestLightsInsert` keeps
// (a light goes in after those as near as it, and one no nearer than a full list's last stays
// out), kept here as squared distances and list slots.
struct NearestFive {
    f32 d2[FX_NEAREST_LIGHTS];
    i32 slot[FX_NEAREST_LIGHTS];
    i32 count = 0;
    void offer(f32 d, i32 k) {
        // Written as a negated "less than" so that a distance that is not a number is turned away
        // from a full list too.
        if (count == FX_NEAREST_LIGHTS && !(d < d2[count - 1])) return;
        // A full list starts at its last slot, which drops the farthest light. Offering 4 to {1,
        // 4, 9} starts at slot 3, moves the 9 up and stops at the equal 4, giving {1, 4, 4, 9}.
        i32 at = count < FX_NEAREST_LIGHTS ? count : FX_NEAREST_LIGHTS - 1;
        for (; at > 0 && d2[at - 1] > d; --at) d2[at] = d2[at - 1], slot[at] = slot[at - 1];
        d2[at] = d, slot[at] = k;
        if (count < FX_NEAREST_LIGHTS) ++count;
    }
};

void nearestInRange(const f32 p[3], NearestFive* near) {
    constexpr f32 RANGE2 = LIGHT_RANGE * LIGHT_RANGE;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(p[0]), py = _mm_set1_ps(p[1]), pz = _mm_set1_ps(p[2]);
    const __m128 range = _mm_set1_ps(RANGE2);
    alignas(16) f32 d2[LIGHT_GROUP];
    for (i32 g = 0; g < s_lightCount; g += LIGHT_GROUP) {
        const __m128 dx = _mm_sub_ps(_mm_load_ps(s_lightX + g), px);
        const __m128 dy = _mm_sub_ps(_mm_load_ps(s_lightY + g), py);
        const __m128 dz = _mm_sub_ps(_mm_load_ps(s_lightZ + g), pz);
        // (x² + y²) + z², as one lane at a time adds them.
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // One bit for each lane in range. The loop below takes the lowest set bit and clears it,
        // so lanes are offered in list order and equally near lights rank as they do in the scalar
        // branch.
        i32 in = _mm_movemask_ps(_mm_cmplt_ps(d, range));
        if (!in) continue;
        _mm_store_ps(d2, d);
        for (; in; in &= in - 1) {
            const i32 lane = __builtin_ctz(static_cast<u32>(in));
            near->offer(d2[lane], g + lane);
        }
    }
#else
    for (i32 k = 0; k < s_lightCount; ++k) {
        const f32 dx = s_lightX[k] - p[0], dy = s_lightY[k] - p[1], dz = s_lightZ[k] - p[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < RANGE2) near->offer(d2, k);
    }
#endif
}

}  // namespace

// Works in three steps: pick the five nearest by squared distance, let the cull work on that list
// for this room, then turn the first three entries into finished lights with colour, unit
// direction and real distance.
void fxObjNearestLights(i32, i32, const f32 position[3], i32 room, FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]) {
    if (fxObjLightListDirty) fxObjBuildLightList();
    FxObject* pool = fxObjPool();
    NearestFive near;
    if (pool) nearestInRange(position, &near);
    FxLightEntry* list[FX_NEAREST_LIGHTS];
    for (i32 i = 0; i < FX_NEAREST_LIGHTS; ++i) {
        FxLightEntry* e = list[i] = &s_entries[i];
        if (i >= near.count) {
            emptyEntry(e);
            continue;
        }
        const i32 k = near.slot[i];
        // Until the last loop an entry is half made: the direction is the plain offset to the
        // light, the distance is still squared and the colour is black.
        const f32 at[3] = {s_lightX[k], s_lightY[k], s_lightZ[k]};
        *e = FxLightEntry{s_lightRooms[k], static_cast<i32>(s_lights[k] - pool), {},
                          {at[0] - position[0], at[1] - position[1], at[2] - position[2]},
                          {at[0], at[1], at[2]}, near.d2[i]};
    }
    if (near.count) obNearestLightsCull(list, position, room, FX_NEAREST_LIGHTS_OUT, 0);
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) {
        FxLightEntry* e = list[i];
        out[i] = e;
        // Unused places keep index -1 and must be skipped before the index is used to reach into
        // the pool.
        if (e->index < 0) continue;
        FxObject* o = &pool[e->index];
        if (!givesLight(o)) continue;
        f32 distance = e->distance > 0.0f ? std::sqrt(e->distance) : 0.0f;
        // Keeps the division below finite when the light sits exactly on the lit point; the
        // direction is then zero, not a unit vector.
        if (distance < LIGHT_NEAREST) distance = LIGHT_NEAREST;
        const f32 inverse = 1.0f / distance;
        // Full strength up to 2 units, then a straight fall to nothing at 10. The factor 0.125 is
        // 1 / (10 - 2), so the two parts meet: 2 gives 1, 6 gives 0.5.
        const f32 range = distance <= LIGHT_FULL_RANGE ? 1.0f : (LIGHT_RANGE - distance) * 0.125f;
        // Folds life, range and the byte scale into one factor. The first two are at most 1, so
        // each colour channel ends below 1 (255 / 256).
        const f32 scale = brightness(o) * range / 256.0f;
        const u32 c = lightColourWord(o);
        for (i32 k = 0; k < 3; ++k) {
            e->colour[k] = static_cast<f32>((c >> (8 * k)) & 0xFF) * scale;
            e->direction[k] *= inverse;
        }
        e->distance = distance;
    }
}

// The power lights are the frame's dynamic lights whose box holds the point: the two strongest
// there, each weighed by how deep inside its box the point lies (channels 0..127 under an alpha
// of 0..128).
void fxCollectPowerLights(PropRecord*, i32, const f32* position, i32 room, FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]) {
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) {
        emptyEntry(&s_powerLights[i]);
        out[i] = &s_powerLights[i];
    }
    // The entries are already emptied and handed out, so a caller without a position still gets
    // three valid pointers with index -1.
    if (!position) return;
    constexpr i32 POWER_LIGHTS = 2;
    f32 best[POWER_LIGHTS] = {};
    for (i32 k = 0; k < fxLightCount(); ++k) {
        const FxDynLight* l = fxLightAt(k);
        f32 q = 0.0f, d[3];
        for (i32 c = 0; c < 3; ++c) {
            d[c] = (&l->position.x)[c] - position[c];
            // Kind 1 has one radius for all three axes; the others have one for each axis.
            const f32 r = l->radii[l->kind == 1 ? 0 : c];
            // Adds up the squared offsets, each as a share of its radius, so the region that
            // counts is an ellipsoid. A radius of zero or less adds 2, which alone puts the point
            // outside and avoids the division.
            q += r > 0.0f ? (d[c] / r) * (d[c] / r) : 2.0f;
        }
        if (!(q < 1.0f)) continue;
        // Strongest at the centre and zero at the edge. With q = 0.25 and an alpha of 64 the
        // strength is 0.75 * 0.5 = 0.375.
        const f32 strength = (1.0f - q) * static_cast<f32>(l->colour >> 24) / 128.0f;
        // The weaker of the two slots is the one to replace. A tie picks slot 1, so a single light
        // lands in out[1] while out[0] stays empty; callers must test the index of each entry. The
        // third entry is never filled here.
        i32 slot = best[0] < best[1] ? 0 : 1;
        if (!(strength > best[slot])) continue;
        best[slot] = strength;
        FxLightEntry* e = &s_powerLights[slot];
        e->room = room;
        e->index = k;
        const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (i32 c = 0; c < 3; ++c) {
            e->colour[c] = static_cast<f32>((l->colour >> (16 - 8 * c)) & 0xFF) / 128.0f * strength;
            e->position[c] = (&l->position.x)[c];
            // A point practically at the light's centre has no usable direction, so it gets zero
            // instead of a division by almost nothing.
            e->direction[c] = length > LIGHT_NEAREST ? d[c] / length : 0.0f;
        }
        e->distance = length;
    }
}

// ---- Floor light ----------------------------------------------------------------------------------

u32 fxObjectFloorLight(PropRecord* object, f32 out[4]) {
    if (!object) return 0;
    const FloorFace* face = nullptr;
    if (object->type == FX_CHARACTER_TYPE) {
        face = static_cast<const FloorFace*>(chrGetFloorInfo(object));
    } else {
        // The face is looked up once and kept on the object. A null result is not remembered as an
        // answer: the search runs again on the next call.
        if (!object->floorFace) {
            const Vector3 p = {object->position[0], object->position[1], object->position[2]};
            void* found = nullptr;
            u32 flags = 0;
            floorGetHeight(&p, FX_FLOOR_PROBE_UP, 0.0f, &found, &flags, 0, 0);
            object->floorFace = found;
        }
        face = static_cast<const FloorFace*>(object->floorFace.get());
    }
    if (!face) {
        out[0] = out[1] = out[2] = NO_FLOOR_GREY;
        out[3] = 1.0f;
        return 1;
    }
    // Fewer than three vertices make no triangle, and the upper bound keeps a bad count from
    // running the loop past the face's data.
    if (face->vertexCount < 3 || face->vertexCount > FX_FLOOR_VERTICES_MAX) return 0;
    // The vertices lie in memory directly behind the face header.
    const FloorVertex* v = reinterpret_cast<const FloorVertex*>(face + 1);
    const f32 px = object->position[0], pz = object->position[2];
    for (u32 i = 1; i + 1 < face->vertexCount; ++i) {
        // Splits the face into a fan around vertex 0: four vertices give the triangles 0-1-2 and
        // 0-2-3. Only x and z are tested, so height plays no part.
        const FloorVertex* tri[3] = {&v[0], &v[i], &v[i + 1]};
        if (!geomPointInTriangle2d(px, pz, tri[0]->x, tri[0]->z, tri[1]->x, tri[1]->z, tri[2]->x, tri[2]->z)) continue;
        f32 sum[4] = {}, weights = 0.0f;
        for (const FloorVertex* k : tri) {
            const f32 dx = k->x - px, dz = k->z - pz;
            // Nearer corners weigh more. The small constant keeps the root above zero when the
            // object stands exactly on a corner; that corner then weighs about 2896 and
            // practically decides the colour.
            const f32 w = 1.0f / std::sqrt(dx * dx + dz * dz + 1.1920929e-7f);
            weights += w;
            for (i32 c = 0; c < 4; ++c) sum[c] += w * static_cast<f32>((k->colour >> (24 - 8 * c)) & 0xFF);
        }
        // Dividing by the weights makes a true average of the corners, and 0.003921569 (1/255)
        // brings the bytes to 0..1.
        for (i32 c = 0; c < 4; ++c) out[c] = sum[c] / weights * 0.003921569f;
        return 1;
    }
    return 0;
}

i32 fxObjectLightSample(PropRecord* object, f32 out[4]) { return fxObjectFloorLight(object, out) ? 1 : 0; }

// ---- Sprite helpers -------------------------------------------------------------------------------

bool fxProjectPoint(const Vector3* position, f32 guard, FxScreenPoint* out) {
    if (!currentCamera || !currentCamera->viewProjection) return false;
    f32 c[4];
    mtxTransformPoint4(currentCamera->viewProjection.get(), position, c);
    const f32 w = c[3];
    // Must come before any division by w. It turns away points behind the camera and values that
    // are not numbers.
    if (!(w > 0.0f)) return false;
    // A guard of 1 accepts only points inside the view; 2 accepts centres up to twice as far out,
    // so a large sprite is still drawn when its centre is off the screen but its edge is not.
    if (!(c[0] >= -guard * w && c[0] <= guard * w && c[1] >= -guard * w && c[1] <= guard * w)) return false;
    if (!(c[2] > -w && c[2] < w)) return false;
    const Viewport* v = g_viewCurrent;
    out->x = static_cast<f32>(v->centreX) + static_cast<f32>(v->halfWidth) * c[0] / w;
    // Clip y grows upward and screen y downward, hence the minus.
    out->y = static_cast<f32>(v->centreY) - static_cast<f32>(v->halfHeight) * c[1] / w;
    out->depth = c[2] / w;
    out->clipZ = c[2];
    out->w = w;
    return true;
}

void fxDrawScreenQuad(i32 texture, const FxScreenPoint* p, f32 halfWidth, f32 halfHeight, f32 degrees, u32 argb,
                      f32 depthBias) {
    // The table is indexed by angle, and the cosine is the same table read at an offset. The mask
    // wraps the index, so large angles stay inside the table.
    const i32 i = sineTableIndex(degrees * 0.017453292f);
    const f32 s = sineTable[i], c = sineTable[(i + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK];
    const f32 depth = p->depth + depthBias * DEPTH_BIAS_SCALE;
    f32 corner[4][3];
    const f32 sign[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};  // the quad's texture order
    for (i32 k = 0; k < 4; ++k) {
        // The offset from the centre is rotated in pixels, after projection, so the quad always
        // faces the viewer.
        const f32 dx = sign[k][0] * halfWidth, dy = sign[k][1] * halfHeight;
        corner[k][0] = p->x + dx * c - dy * s;
        corner[k][1] = p->y + dx * s + dy * c;
        corner[k][2] = depth;
    }
    dlSetTexture(texture);
    dlDrawProjectedQuad(dlGetTextureWidth(texture), dlGetTextureHeight(texture), toConsole(argb), corner[0], corner[1],
                        corner[2], corner[3]);
}

void fxDrawWorldSprite(i32 texture, const Vector3* position, f32 width, f32 height, f32 angle, u32 colour, f32 depth) {
    FxScreenPoint p;
    if (!position || !fxProjectPoint(position, 2.0f, &p)) return;
    const f32 s = currentCamera->effectScale;
    // Dividing by w shrinks the sprite with distance. Close to the camera this grows without
    // limit, so both half sizes are capped below.
    f32 hw = width / p.w * s, hh = height / p.w * s;
    if (hw > SPRITE_HALF_MAX) hw = SPRITE_HALF_MAX;
    if (hh > SPRITE_HALF_MAX) hh = SPRITE_HALF_MAX;
    fxDrawScreenQuad(texture, &p, hw, hh, angle, colour, depth);
}

void fxDrawPointSprite(const Vector3* position, f32 width, f32 height, i32, i32 spriteRow, u32 colour) {
    FxScreenPoint p;
    if (!position || !fxProjectPoint(position, 1.0f, &p) || !(p.clipZ > 0.0f)) return;
    const f32 s = currentCamera->effectScale;
    fxDrawScreenQuad(guiGetSpriteTexture(spriteRow), &p, width / p.w * s, height / p.w * s, 0.0f, colour, 0.0f);
}

void fxDrawObjectExtras(PropRecord*, i32) {}
