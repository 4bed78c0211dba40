// The typed constructors: each takes a record with its extra record and fills it from its
// arguments and from a preset or blast row. The types of the particle families get their
// common fields and a zeroed extra record; their own fill belongs to their modules.
#include <cmath>
#include <cstring>

#include "bg/bg.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxobjint.h"
#include "lv/lv.h"

namespace {

// These limits are tested after the caller's kind is cast to unsigned, so a kind of -1 would turn
// into a huge number and be refused along with those past the end.
constexpr i32 FX_SPARK_KINDS = 3;     // the platform's spark colour table
constexpr i32 FX_FLASH_KINDS = 4;     // its bolt table
constexpr i32 FX_TRACER_KINDS = 4;    // its tracer rows

// Must pass before anything indexes fxPresets, pairType included. The -1 stored by types without a
// preset fails here too.
bool presetOk(i32 preset) { return preset >= 0 && preset < FX_PRESET_ROWS; }
bool blastOk(i32 row) { return row >= 0 && row < FX_BLAST_ROWS; }

// Unchecked cast: T must be the record of the object's type, and extra must be present. fxObjStart
// guarantees the second for the constructors; the later setters test both themselves.
template <class T> T* extraOf(FxObject* o) { return reinterpret_cast<T*>(o->extra.get()); }

// The pair of a family: N with alpha blending (w1 = 1), N + 1 otherwise.
i32 pairType(i32 first, i32 preset) { return fxPresets[preset].blend == 1 ? first : first + 1; }

// The two ends of what fxObjDrawVelocity can return on one axis, for a spread of zero or more.
// With base 2, spread 4 and bias 0.25 they are 2 + 4 * -0.25 = 1 and 2 + 4 * 0.75 = 5.
f32 lowOf(f32 base, f32 spread, f32 bias) { return base + spread * (bias - 0.5f); }
f32 highOf(f32 base, f32 spread, f32 bias) { return base + spread * (bias + 0.5f); }
// Clamping the low side to at most 0 and the high side to at least 0 keeps the starting point
// inside a box even when all particles fly one way.
f32 atMost0(f32 v) { return v < 0.0f ? v : 0.0f; }
f32 atLeast0(f32 v) { return v > 0.0f ? v : 0.0f; }

// Turns offsets from the object's position into world coordinates, the three minima first and then
// the three maxima. The position must already be set, and a later move of the object does not
// update the box.
void setBox(FxObject* o, f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    const Vector3& p = o->position;
    const f32 b[6] = {p.x + x0, p.y + y0, p.z + z0, p.x + x1, p.y + y1, p.z + z1};
    std::memcpy(o->bounds, b, sizeof b);
}

// The preset's motion into the object: base, spread and the bias (the caller's, when given).
void presetMotion(FxObject* o, const FxPreset& p, const Vector3* bias) {
    o->velocity = {p.velocity[0], p.velocity[1], p.velocity[2]};
    o->velocitySpread = {p.velocitySpread[0], p.velocitySpread[1], p.velocitySpread[2]};
    o->spreadBias = bias ? *bias : Vector3{p.spreadBias[0], p.spreadBias[1], p.spreadBias[2]};
}

// Lets the loops below index a vector by 0, 1 or 2; this relies on x, y and z lying next to each
// other as floats.
const f32* axis(const Vector3& v) { return &v.x; }

// Bursts and sprays: every point a particle reaches within w4 + w7.
void burstBounds(FxObject* o, const FxPreset& p) {
    // A negative reach is ignored so that it cannot shorten the time and shrink the box.
    const f32 t = p.lifetime + (p.reach > 0.0f ? p.reach : 0.0f);
    f32 lo[3], hi[3];
    for (i32 i = 0; i < 3; ++i) {
        lo[i] = atMost0(t * lowOf(axis(o->velocity)[i], axis(o->velocitySpread)[i], axis(o->spreadBias)[i]));
        hi[i] = atLeast0(t * highOf(axis(o->velocity)[i], axis(o->velocitySpread)[i], axis(o->spreadBias)[i]));
    }
    // This is twice the free-fall distance of half g t squared, which leaves slack. With t = 2 and
    // gravity -3 it is -12, lowering the bottom and leaving the top alone; a positive gravity
    // raises the top instead.
    const f32 fall = t * t * p.gravity;
    lo[1] += atMost0(fall);
    hi[1] += atLeast0(fall);
    setBox(o, lo[0] - 0.5f, lo[1] - 0.5f, lo[2] - 0.5f, hi[0] + 0.5f, hi[1] + 0.5f, hi[2] + 0.5f);
    // Floor height is a world coordinate, so it replaces the bottom after setBox has added the
    // position. Callers must store floorHeight before asking for the bounds.
    if (o->flags & FXF_FLOOR) o->bounds[1] = o->floorHeight - 0.5f;
}

// Spark streaks: along their ballistic paths within w4, up to the higher apex.
void streakBounds(FxObject* o, const FxPreset& p) {
    const f32 t = p.lifetime;
    f32 lo[3], hi[3], v[3][2];
    for (i32 i = 0; i < 3; ++i) {
        // Both ends of the speed range are kept because the vertical axis needs them again below,
        // once for the drop and once for the apex.
        v[i][0] = lowOf(axis(o->velocity)[i], axis(o->velocitySpread)[i], axis(o->spreadBias)[i]);
        v[i][1] = highOf(axis(o->velocity)[i], axis(o->velocitySpread)[i], axis(o->spreadBias)[i]);
        lo[i] = atMost0(t * v[i][0]);
        hi[i] = atLeast0(t * v[i][1]);
    }
    const f32 drop = t * t * p.gravity * 0.5f;
    lo[1] = atMost0(std::fmin(t * v[1][0] + drop, t * v[1][1] + drop));
    // A falling streak tops out at v * v / (2 * |g|), so the straight-line height is replaced:
    // speed 10 under gravity -10 rises 5, where t * v over 2 seconds would give 20. Without
    // downward gravity the straight-line value stays, which also avoids dividing by zero.
    if (p.gravity < 0.0f)
        hi[1] = atLeast0(std::fmax(v[1][0] * v[1][0] / (-2.0f * p.gravity), v[1][1] * v[1][1] / (-2.0f * p.gravity)));
    setBox(o, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    if (o->flags & FXF_FLOOR) o->bounds[1] = o->floorHeight;
}

// Trails: the reach within w4 without bias, relative to the position, widened by 1.
void trailExtents(FxObject* o, const FxPreset& p) {
    const f32 t = p.lifetime;
    for (i32 i = 0; i < 3; ++i) {
        // Reads the preset directly, so a bias held by the object plays no part. For velocity 2,
        // spread 2 and lifetime 3 the speeds run from 1 to 3, giving extents of 0 - 1 = -1 and 9 +
        // 1 = 10.
        o->extents[i] = atMost0(t * lowOf(p.velocity[i], p.velocitySpread[i], 0.0f)) - 1.0f;
        o->extents[3 + i] = atLeast0(t * highOf(p.velocity[i], p.velocitySpread[i], 0.0f)) + 1.0f;
    }
    o->extents[1] += atMost0(t * t * p.gravity);
    o->extents[4] += atLeast0(t * t * p.gravity);
    // The extents stay relative to the position, while setBox writes the same box into bounds in
    // world coordinates.
    setBox(o, o->extents[0], o->extents[1], o->extents[2], o->extents[3], o->extents[4], o->extents[5]);
}

// Sparks of types 0 and 1 within their 0.4 s: speeds (r + b) x 3 - (1.5, 0.5, 1.5).
void sparkBounds(FxObject* o, const Vector3& b) {
    // Must equal the lifetime that types 0 and 1 pass to fxObjStart; a longer life would let
    // sparks leave the box.
    constexpr f32 T = 0.4f;
    const f32 off[3] = {1.5f, 0.5f, 1.5f};
    const f32 bias[3] = {b.x, b.y, b.z};
    f32 lo[3], hi[3];
    for (i32 i = 0; i < 3; ++i) {
        // With no bias this gives -0.6 to 0.6 sideways and -0.2 to 1.0 vertically; the fall term
        // below then lowers the bottom by 0.4 to -0.6.
        lo[i] = atMost0(T * (bias[i] * 3.0f - off[i]));
        hi[i] = atLeast0(T * ((1.0f + bias[i]) * 3.0f - off[i]));
    }
    lo[1] -= 2.5f * T * T;
    setBox(o, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

// The scale and offsets must match those in sparkBounds, or the box no longer covers the sparks.
// With no bias the sideways speeds lie within 1.5 either way and the vertical one between -0.5 and
// 2.5.
Vector3 sparkVelocity(const Vector3& b) {
    const f32 x = (randFxFloat() + b.x) * 3.0f - 1.5f;
    const f32 y = (randFxFloat() + b.y) * 3.0f - 0.5f;
    const f32 z = (randFxFloat() + b.z) * 3.0f - 1.5f;
    return {x, y, z};
}

// Unit direction of v and two axes across it; all zero for a zero vector.
void acrossAxes(const Vector3& v, Vector3* unit, Vector3* a, Vector3* b) {
    const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length takes this exit as well, before the division.
    if (!(len > 0.0f)) {
        *unit = *a = *b = {0, 0, 0};
        return;
    }
    const Vector3 u = {v.x / len, v.y / len, v.z / len};
    // The helper axis must not be nearly parallel to the direction, or the cross product would
    // shrink towards zero. Steep directions therefore use x and the others use y.
    const Vector3 other = std::fabs(u.y) < 0.707f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    // For v = (0, 0, 5) the unit is (0, 0, 1), this product gives (-1, 0, 0) and the last axis
    // becomes (0, -1, 0). The last one needs no scaling, being the product of two perpendicular
    // unit vectors.
    Vector3 c = {u.y * other.z - u.z * other.y, u.z * other.x - u.x * other.z, u.x * other.y - u.y * other.x};
    const f32 cl = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (cl > 0.0f) c = {c.x / cl, c.y / cl, c.z / cl};
    *unit = u;
    *a = c;
    *b = {u.y * c.z - u.z * c.y, u.z * c.x - u.x * c.z, u.x * c.y - u.y * c.x};
}

// A preset family's object: its pair type, the caller's flags, the preset's life and
// motion; the extra record is left zeroed for the family's own fill.
FxObject* presetObject(i32 type, FxOwner* owner, i32 preset, u32 flags, f32 lifetime, i32 count,
                       const Vector3* position, const Vector3* bias) {
    // The preset must have been checked by the caller. Motion goes in after fxObjStart, which
    // zeroes the velocity fields; callers that override the velocity do so after this returns.
    FxObject* o = fxObjStart(type, owner, preset, flags, lifetime, count, position);
    if (o) presetMotion(o, fxPresets[preset], bias);
    return o;
}

}  // namespace

// ---- Common steps ---------------------------------------------------------------------------------

u32 fxObjRoomsFlag() { return lvGetNumPlayers() != 1 ? FXF_ROOMS : 0; }

// Scales a particle count by the detail factor, dropping the fraction: 30 at 0.75 is 22.5 and
// gives 22. Callers pass the capacity of their record as max, so that a factor above 1 cannot run
// the fill loops past its arrays.
i32 fxObjDetailCount(i32 n, i32 max) {
    const i32 c = static_cast<i32>(static_cast<f32>(n) * fxDetailFactor);
    return c < 0 ? 0 : c > max ? max : c;
}

// The common start of the constructors: creates the object with its extra record and sets the
// shared fields, or returns null with nothing left behind. Bounds, rooms and view mask are the
// caller's to fill in afterwards.
FxObject* fxObjStart(i32 type, FxOwner* owner, i32 preset, u32 flags, f32 lifetime, i32 count,
                     const Vector3* position) {
    FxObject* o = fxObjCreate(type, 1);
    if (!o) return nullptr;
    if (!o->extra) {  // the heap could not make room even by purging
        fxObjDestroy(o);
        return nullptr;
    }
    // The constructors write just some of the record, so the rest must start at zero; the state of
    // type 34, for instance, begins at 0 this way. The size comes from the type's table row.
    std::memset(o->extra.get(), 0, fxObjTypes[type].extraBytes);
    o->ownerSlot = owner;
    o->preset = preset;
    o->flags = flags;
    o->age = 0.0f;
    o->lifetime = lifetime;
    o->count = count;
    o->position = position ? *position : Vector3{0, 0, 0};
    // Types without a preset keep this zero motion, and presetObject overwrites it for the others.
    o->velocity = o->velocitySpread = o->spreadBias = {0, 0, 0};
    std::memset(o->extents, 0, sizeof o->extents);
    std::memset(o->bounds, 0, sizeof o->bounds);
    return o;
}

// Looks up the rooms that the current bounds touch, so it has to run after the bounds are final.
// Without the rooms flag the list is simply emptied.
void fxObjQueryRooms(FxObject* o) {
    o->roomCount = 0;
    if (!(o->flags & FXF_ROOMS)) return;
    const i32 n = bgQueryRoomsInBox(0, o->bounds, o->rooms, FX_ROOMS_MAX);
    // A negative result becomes 0 and a larger one is cut to the size of the array, so that
    // roomCount can be used to walk rooms.
    o->roomCount = n < 0 ? 0 : n > FX_ROOMS_MAX ? FX_ROOMS_MAX : n;
}

// ---- Sparks, puffs, tracers, bolts, beams, timers and fireballs ---------------------------------

FxObject* fxObjCreateType0(FxOwner* owner, const Vector3* position, const Vector3* bias) {
    FxObject* o = fxObjStart(0, owner, -1, fxObjRoomsFlag(), 0.4f, fxObjDetailCount(46, FXDRAW_SPARKS_MAX), position);
    if (!o) return nullptr;
    const Vector3 b = bias ? *bias : Vector3{0, 0, 0};
    FxSparkRecord* r = extraOf<FxSparkRecord>(o);
    r->origin = o->position;
    // Velocities are drawn once at creation, and count is already capped at the record's capacity.
    // The bias given here must also go to sparkBounds.
    for (i32 i = 0; i < o->count; ++i) r->velocity[i] = sparkVelocity(b);
    sparkBounds(o, b);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType1(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* bias) {
    // Refusing the kind first means that no object has to be undone.
    if (kind >= static_cast<u32>(FX_SPARK_KINDS)) return nullptr;
    FxObject* o = fxObjStart(1, owner, -1, fxObjRoomsFlag(), 0.4f, fxObjDetailCount(30, FXDRAW_PARTICLES_MAX), position);
    if (!o) return nullptr;
    const Vector3 b = bias ? *bias : Vector3{0, 0, 0};
    FxSparkParticleRecord* r = extraOf<FxSparkParticleRecord>(o);
    r->kind = kind;
    r->origin = o->position;
    for (i32 i = 0; i < o->count; ++i) r->velocity[i] = sparkVelocity(b);
    sparkBounds(o, b);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType2(FxOwner* owner, const Vector3* position) {
    FxObject* o = fxObjStart(2, owner, -1, fxObjRoomsFlag(), 2.0f, fxObjDetailCount(5, FX_PUFFS_MAX), position);
    if (!o) return nullptr;
    FxPuffRecord* r = extraOf<FxPuffRecord>(o);
    r->origin = o->position;
    // Gives each puff a value between -90 and 90.
    for (i32 i = 0; i < o->count; ++i) r->turn[i] = (randFxFloat() - 0.5f) * 180.0f;
    // A fixed box that is taller above than below, reaching 3 up and 1 down from the position.
    setBox(o, -1.2f, -1.0f, -1.2f, 1.2f, 3.0f, 1.2f);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType12(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* velocity,
                            u32 viewMask) {
    if (kind >= static_cast<u32>(FX_TRACER_KINDS)) return nullptr;
    // Flags of 0 and no bounds or room query: this type relies on its view mask, and its bounds
    // stay zero.
    FxObject* o = fxObjStart(12, owner, -1, 0, 0.8f, 0, position);
    if (!o) return nullptr;
    FxTracerRecord* r = extraOf<FxTracerRecord>(o);
    r->glow.kind = kind;
    r->glow.origin = o->position;
    r->glow.velocity = velocity ? *velocity : Vector3{0, 0, 0};
    o->viewMask = viewMask;
    return o;
}

void fxObjSetType13Direction(FxObject* o, const Vector3* velocity) {
    // The type is tested because the extra record is about to be read as a flash record; on
    // another type the writes would corrupt unrelated data.
    if (!o || o->type != 13 || !o->extra || !velocity) return;
    FxFlashRecord* r = extraOf<FxFlashRecord>(o);
    r->velocity = *velocity;
    // Direction and side axes are derived from the velocity and stored beside it, so change the
    // velocity through this function to keep them in step. A zero velocity makes all three zero.
    acrossAxes(*velocity, &r->direction, &r->sideA, &r->sideB);
}

FxObject* fxObjCreateType13(FxOwner* owner, i32, u32 kind, const Vector3* position, const Vector3* velocity,
                            u32 viewMask) {
    if (kind >= static_cast<u32>(FX_FLASH_KINDS)) return nullptr;
    FxObject* o = fxObjStart(13, owner, -1, 0, 0.0f, 1, position);
    if (!o) return nullptr;
    extraOf<FxFlashRecord>(o)->kind = kind;
    // The setter returns early on null, so a missing velocity is passed as a zero vector.
    const Vector3 v = velocity ? *velocity : Vector3{0, 0, 0};
    fxObjSetType13Direction(o, &v);
    o->viewMask = viewMask;
    return o;
}

FxObject* fxObjCreateType26(FxOwner* owner, i32 blastRow, const Vector3* position) {
    if (!blastOk(blastRow)) return nullptr;
    const FxBlastRow& b = fxBlastRows[blastRow];
    FxObject* o = fxObjStart(26, owner, -1, fxObjRoomsFlag(), b.lifetime, 1, position);
    if (!o) return nullptr;
    FxFireballRecord* r = extraOf<FxFireballRecord>(o);
    r->row = static_cast<u32>(blastRow);
    r->colour = b.colour;
    // The first sprite starts at once and the others wait for the row's delays. Three values are
    // listed, so FX_FIREBALL_SPRITES cannot drop below three without changing this.
    const f32 delays[FX_FIREBALL_SPRITES] = {0.0f, b.delay2, b.delay3};
    for (i32 i = 0; i < FX_FIREBALL_SPRITES; ++i) {
        // The factor runs from 0.7 to 1.1, so a row size of 2 gives sprites of 1.4 to 2.2.
        r->size[i] = (randFxFloat() * 0.4f + 0.7f) * b.size;
        r->angle[i] = randFxFloat() * 360.0f;
        r->delay[i] = delays[i];
        r->position[i] = o->position;
        // The first sprite stays on the centre; the later ones shift by up to 0.1 along each axis.
        if (i > 0) {
            r->position[i].x += (randFxFloat() - 0.5f) * 0.2f;
            r->position[i].y += (randFxFloat() - 0.5f) * 0.2f;
            r->position[i].z += (randFxFloat() - 0.5f) * 0.2f;
        }
    }
    setBox(o, -1.7f, -1.7f, -1.7f, 1.7f, 1.7f, 1.7f);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType27(FxOwner* owner, i32 blastRow, const Vector3* position) {
    if (!blastOk(blastRow)) return nullptr;
    const FxBlastRow& b = fxBlastRows[blastRow];
    FxObject* o = fxObjStart(27, owner, -1, fxObjRoomsFlag(), 1.5f, fxObjDetailCount(FX_CLOUD_PUFFS, FX_CLOUD_PUFFS),
                             position);
    if (!o) return nullptr;
    FxCloudRecord* r = extraOf<FxCloudRecord>(o);
    r->row = static_cast<u32>(blastRow);
    r->colour = b.colour;
    r->size = b.size;
    const Vector3 c = o->position;
    // The first half of the puffs are fire and the rest follow the other branch below; an odd
    // count of 15 splits into 7 and 8.
    const i32 fire = o->count / 2;
    for (i32 i = 0; i < o->count; ++i) {
        Vector3& p = r->position[i];
        const bool isFire = i < fire;
        // The spread is the full width, halved either way by the - 0.5 below. A row size of 500
        // gives 1.0, or 0.5 each way, and fire puffs get 0.4, or 0.2 each way.
        const f32 spread = isFire ? 0.4f * b.size * 0.002f : b.size * 0.002f;
        // Must be set before the height below, which lifts a late puff by its delay times 2.5, up
        // to 0.5 for a delay of 0.2.
        r->delay[i] = isFire ? 0.0f : randFxFloat() * 0.2f;
        p.x = c.x + (randFxFloat() - 0.5f) * spread;
        p.y = c.y + (randFxFloat() - 0.5f) * spread + (isFire ? 0.0f : r->delay[i] * 2.5f);
        p.z = c.z + (randFxFloat() - 0.5f) * spread;
        const f32 k = isFire ? 0.5f : 1.0f;
        // Sideways drift points away from the centre and grows with the puff's offset; the
        // vertical part is random and not downward. Fire puffs drift at half strength.
        r->drift[i] = {(p.x - c.x) * k, randFxFloat() * k, (p.z - c.z) * k};
        // Degrees turned into radians: 180 to 540 for fire, 360 to 720 for the rest. The next
        // draw's lowest bit picks the sign.
        const f32 turn = (randFxFloat() + (isFire ? 0.5f : 1.0f)) * 360.0f * 0.017453292f;
        r->turn[i] = (randFxNext() & 1) ? -turn : turn;
        r->puffSize[i] = b.size;
    }
    setBox(o, -1.7f, -1.7f, -1.7f, 1.7f, 1.7f, 1.7f);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType28(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* velocity,
                            u32 viewMask) {
    if (kind >= static_cast<u32>(FX_SPARK_KINDS)) return nullptr;
    // The count is the fixed maximum, not scaled by the detail factor, and the loop below fills an
    // angle for the whole array.
    FxObject* o = fxObjStart(28, owner, -1, 0, 5.0f, FXDRAW_SMOKE_MAX, position);
    if (!o) return nullptr;
    FxSmokeLineRecord* r = extraOf<FxSmokeLineRecord>(o);
    r->kind = kind;
    r->origin = o->position;
    // Stored as given: the vector keeps its length and is not made a unit direction.
    r->direction = velocity ? *velocity : Vector3{0, 0, 0};
    for (f32& a : r->angle) a = randFxFloat() * 360.0f;
    o->viewMask = viewMask;
    return o;
}

FxObject* fxObjCreateType32(FxOwner* owner, u32 flags, const Vector3* position, u32 viewMask) {
    FxObject* o = fxObjStart(32, owner, -1, flags, 0.0f, 0, position);
    if (o) o->viewMask = viewMask;
    return o;
}

FxObject* fxObjCreateType33(FxOwner* owner, u32 flags, const Vector3* start, const Vector3* end, u32 colourFirst,
                            u32 colourSecond, i32 strands, u32 viewMask) {
    if (!start || !end) return nullptr;
    FxObject* o = fxObjStart(33, owner, -1, flags, 1.0f, 1, start);
    if (!o) return nullptr;
    o->viewMask = viewMask;
    FxBeamRecord* r = extraOf<FxBeamRecord>(o);
    // At least one slot, the core line, is kept. With n = 1 the strand loop does not run, so its
    // division by n - 1 never happens.
    const i32 n = strands < 1 ? 1 : strands > FXDRAW_ARC_SLOTS ? FXDRAW_ARC_SLOTS : strands;
    const Vector3 d = {end->x - start->x, end->y - start->y, end->z - start->z};
    Vector3 u;
    // When start and end coincide, both side axes come out zero.
    acrossAxes(d, &u, &r->axisA, &r->axisB);
    r->end = *end;
    r->length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    r->arc.slots = static_cast<u32>(n);
    r->arc.colourFirst = colourFirst;
    r->arc.colourOther = colourSecond;
    r->arc.sideA = r->axisA;
    r->arc.sideB = r->axisB;
    // Slot 0 is a straight line of three points: the start, a tenth of the way along, and the end.
    // The strands use slots from 1 up.
    FxArcSlot& core = r->arc.slot[0];
    core.count = 3;
    core.points[0].position = *start;
    core.points[1].position = {start->x + 0.1f * d.x, start->y + 0.1f * d.y, start->z + 0.1f * d.z};
    core.points[2].position = *end;
    // With three or more players each strand gets half the points.
    const i32 points = lvGetNumPlayers() >= 3 ? FX_STRAND_POINTS / 2 : FX_STRAND_POINTS;
    for (i32 k = 1; k < n; ++k) {
        FxArcSlot& s = r->arc.slot[k];
        FxStrandValues& v = r->strand[k];
        s.count = static_cast<u32>(points);
        for (i32 i = 0; i < points; ++i) {
            // Runs from 0 at the start to 1 at the end, so five points would sit at 0, 0.25, 0.5,
            // 0.75 and 1. The division needs at least two points.
            const f32 f = static_cast<f32>(i) / static_cast<f32>(points - 1);
            s.points[i].position = {start->x + f * d.x, start->y + f * d.y, start->z + f * d.z};
        }
        // Spaces the strands evenly round a full circle, then adds a random turn of up to 144
        // degrees. With n = 5 the four strands have base angles of 0, 90, 180 and 270 degrees.
        v.angle = 6.2831855f * static_cast<f32>(k - 1) / static_cast<f32>(n - 1) + 2.51327f * randFxFloat();
        v.width = 0.5f + 0.5f * randFxFloat();
        v.delay = 0.3f * randFxFloat();
        v.waves = 0.7f * (1.0f + randFxFloat());
        v.waveOffset = 2.0f * (0.3f + 0.4f * randFxFloat());
        // Sine and cosine are stored with the angle, so code that changes the angle has to refresh
        // both.
        v.sine = sineTableSin(v.angle);
        v.cosine = sineTableCos(v.angle);
        s.start = v.delay;
    }
    return o;
}

FxObject* fxObjCreateType34(FxOwner* owner, u32 flags, const Vector3* position, const f32 values[3], u32 viewMask) {
    FxObject* o = fxObjStart(34, owner, -1, flags, 0.0f, 1, position);
    if (!o) return nullptr;
    FxTimerRecord* r = extraOf<FxTimerRecord>(o);
    r->position = o->position;
    // When values is null the record keeps its zeros; otherwise the caller must supply three
    // floats.
    if (values) std::memcpy(r->values, values, sizeof r->values);
    o->viewMask = viewMask;
    return o;
}

void fxObjType34SetPosition(FxObject* o, const Vector3* position) {
    // Moves the record's own position; the object's position and bounds stay as they were.
    if (o && o->type == 34 && o->extra && position) extraOf<FxTimerRecord>(o)->position = *position;
}

void fxObjType34Start(FxObject* o, const Vector3* vector) {
    if (!o || o->type != 34 || !o->extra) return;
    FxTimerRecord* r = extraOf<FxTimerRecord>(o);
    // State 1 is set whatever the state was, so a released timer can be started again. A null
    // vector keeps the one already stored.
    r->state = 1;
    if (vector) r->vector = *vector;
}

void fxObjType34Release(FxObject* o, f32 countdown, f32 value) {
    if (!o || o->type != 34 || !o->extra) return;
    FxTimerRecord* r = extraOf<FxTimerRecord>(o);
    // A second release is ignored and the first countdown and value stand, until fxObjType34Start
    // sets the state back to 1.
    if (r->state == 2) return;
    r->state = 2;
    r->countdown = countdown;
    r->value = value;
}

// ---- The particle families ------------------------------------------------------------------------

FxObject* fxObjCreateType3(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* velocity,
                           u32 viewMask) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(3, owner, preset, flags, fxPresets[preset].lifetime, 1, position, nullptr);
    if (!o) return nullptr;
    // Replaces the preset's velocity, so it must come after presetObject has written it.
    if (velocity) o->velocity = *velocity;
    o->viewMask = viewMask;
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType4(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                           f32 floorHeight) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    // The type becomes 4 when the preset's blend is 1 and 5 otherwise, so callers must not assume
    // that the result has type 4.
    FxObject* o = presetObject(pairType(4, preset), owner, preset, flags, p.lifetime,
                               fxObjDetailCount(p.count, FXDRAW_SEGMENTS_MAX), position, bias);
    if (!o) return nullptr;
    // Set before streakBounds, which reads it when the floor flag is on.
    o->floorHeight = floorHeight;
    streakBounds(o, p);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType7(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                           f32 floorHeight) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    // Three types share this constructor: blend 1 gives 6, blend 2 gives 7 and the rest give 8.
    const i32 type = p.blend == 1 ? 6 : p.blend == 2 ? 7 : 8;
    FxObject* o = presetObject(type, owner, preset, flags, p.lifetime, 0, position, bias);
    if (!o) return nullptr;
    o->floorHeight = floorHeight;
    streakBounds(o, p);
    fxObjQueryRooms(o);
    return o;
}

namespace {
FxObject* chunkObject(i32 type, FxOwner* owner, i32 preset, u32 flags, u32 boundProp, const Vector3* velocity,
                      const Vector3* position, i32 maxCount) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    // The smaller of the preset's count and the caller's limit, then kept within the shard
    // capacity: 40 with a limit of 12 gives 12, and a negative limit gives 0. The detail factor is
    // not applied.
    i32 n = p.count < maxCount ? p.count : maxCount;
    n = n < 0 ? 0 : n > FXDRAW_SHARDS_MAX ? FXDRAW_SHARDS_MAX : n;
    // The rooms flag is added whatever the number of players, unlike fxObjRoomsFlag.
    FxObject* o = presetObject(type, owner, preset, flags | FXF_ROOMS, p.lifetime, n, position, nullptr);
    if (!o) return nullptr;
    o->boundProp = boundProp;
    if (velocity) o->velocity = *velocity;
    return o;
}
}  // namespace

FxObject* fxObjCreateType9(FxOwner* owner, i32 preset, i32, u32 flags, u32 boundProp, const Vector3* velocity,
                           const Vector3* position, f32 radius, f32 floorHeight, i32 maxCount, f32, u32) {
    // Checked here although chunkObject checks again, because pairType indexes the preset table
    // before that call is made.
    if (!presetOk(preset)) return nullptr;
    FxObject* o = chunkObject(pairType(9, preset), owner, preset, flags, boundProp, velocity, position, maxCount);
    if (!o) return nullptr;
    o->floorHeight = floorHeight;
    setBox(o, -radius, -radius, -radius, radius, radius, radius);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType11(FxOwner* owner, i32 preset, i32, u32 flags, u32 boundProp, const Vector3* velocity,
                            const Vector3* position, i32 maxCount, f32, u32) {
    // The type is fixed, so no table read comes before chunkObject's own preset check.
    FxObject* o = chunkObject(11, owner, preset, flags, boundProp, velocity, position, maxCount);
    if (!o) return nullptr;
    setBox(o, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType14(FxOwner* owner, i32 preset, i32, const Vector3* position, const Vector3* direction,
                            u32 viewMask) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(pairType(14, preset), owner, preset, 0, 0.0f, 0, position, nullptr);
    if (!o) return nullptr;
    // The direction travels in the velocity field, replacing the preset's velocity.
    if (direction) o->velocity = *direction;
    o->viewMask = viewMask;
    return o;
}

FxObject* fxObjCreateType16(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                            f32 floorHeight) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    // How many 16-byte entries fit in the extra record; 1600 bytes would hold 100. It caps the
    // count so that particle data stays inside the record.
    const i32 room = static_cast<i32>(fxObjTypes[16].extraBytes / 16);
    FxObject* o = presetObject(pairType(16, preset), owner, preset, flags, p.lifetime, fxObjDetailCount(p.count, room),
                               position, bias);
    if (!o) return nullptr;
    o->floorHeight = floorHeight;
    burstBounds(o, p);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType18(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* velocity,
                            const Vector3* spread, const Vector3* bias, f32 floorHeight) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    FxObject* o = presetObject(pairType(18, preset), owner, preset, flags, p.lifetime, 0, position, bias);
    if (!o) return nullptr;
    // Both overrides have to come before burstBounds, which works from the object's velocity and
    // spread, not the preset's.
    if (velocity) o->velocity = *velocity;
    if (spread) o->velocitySpread = *spread;
    o->floorHeight = floorHeight;
    burstBounds(o, p);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType20(FxOwner* owner, i32 preset, u32 flags, const Vector3* position) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    // The object lives for the fade-out on top of the preset's lifetime: 2 plus 0.5 gives 2.5.
    FxObject* o = presetObject(pairType(20, preset), owner, preset, flags, p.lifetime + p.fadeOut, 0, position, nullptr);
    if (!o) return nullptr;
    trailExtents(o, p);
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType22(FxOwner* owner, const FxGlassBreak*) {
    FxObject* o = fxObjStart(22, owner, -1, FXF_ROOMS, 1.7f, 0, nullptr);
    return o;
}

FxObject* fxObjCreateType23(FxOwner* owner, i32 preset, u32 flags, const Vector3* position) {
    if (!presetOk(preset)) return nullptr;
    const FxPreset& p = fxPresets[preset];
    const i32 room = static_cast<i32>(fxObjTypes[23].extraBytes / 16);
    FxObject* o = presetObject(pairType(23, preset), owner, preset, flags, p.lifetime, fxObjDetailCount(p.count, room),
                               position, nullptr);
    if (o) fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType25(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* direction) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(25, owner, preset, flags, fxPresets[preset].lifetime, 1, position, nullptr);
    if (!o) return nullptr;
    // As in type 14, the velocity field carries the caller's direction; null leaves the preset's
    // velocity.
    if (direction) o->velocity = *direction;
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType29(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, u32 viewMask) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(pairType(29, preset), owner, preset, flags, 0.0f, 0, position, nullptr);
    if (!o) return nullptr;
    o->viewMask = viewMask;
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType35(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, f32) {
    if (!presetOk(preset)) return nullptr;
    // The preset's count is used as it stands, without the detail factor or a cap.
    FxObject* o = presetObject(35, owner, preset, flags, 0.0f, fxPresets[preset].count, position, nullptr);
    if (o) fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType36(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* up,
                            const void*) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(36, owner, preset, flags, 0.0f, fxPresets[preset].count, position, nullptr);
    if (!o) return nullptr;
    // The up vector is kept in the velocity field, so code reading velocity from this type gets
    // that vector.
    if (up) o->velocity = *up;
    fxObjQueryRooms(o);
    return o;
}

FxObject* fxObjCreateType37(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3*, f32, f32,
                            f32, u32 viewMask) {
    if (!presetOk(preset)) return nullptr;
    FxObject* o = presetObject(37, owner, preset, flags, fxPresets[preset].lifetime, fxPresets[preset].count, position,
                               nullptr);
    if (!o) return nullptr;
    o->viewMask = viewMask;
    fxObjQueryRooms(o);
    return o;
}

// Draws one particle's start velocity: base plus spread times (random + bias - 0.5) on each axis.
// Base 2, spread 4 and no bias give 0 to 4. The bounds helpers assume this same formula, so change
// them together. The object must not be null.
Vector3 fxObjDrawVelocity(const FxObject* o) {
    const Vector3& b = o->velocity;
    const Vector3& s = o->velocitySpread;
    const Vector3& k = o->spreadBias;
    const f32 x = b.x + s.x * (randFxFloat() + k.x - 0.5f);
    const f32 y = b.y + s.y * (randFxFloat() + k.y - 0.5f);
    const f32 z = b.z + s.z * (randFxFloat() + k.z - 0.5f);
    return {x, y, z};
}

// The trails keep their own copy of the rate once their records are filled; until then
// there is none to write.
void fxObjRateCopy(FxObject*) {}
