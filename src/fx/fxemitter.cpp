// Particle emitters: the builder, the pool of 100, spawning and release, the per-frame update
// with its particle births and motion, and the three drawing styles with the glow.
#include "fx/fxemitter.h"

#include <cmath>
#include <cstring>

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/colour.h"
#include "core/gui.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "cutscene/cutscene.h"
#include "fx/decal.h"
#include "fx/fxobjint.h"
#include "fx/screenfx.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obtexture.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_flare.h"
#include "props/prop.h"
#include "world/floor.h"

namespace {

// Runs particle emitters from a fixed pool, from spawn to release, and draws them. The builder
// calls fill a desc, a setup and a glow record, each through a static pointer set by its Begin
// call. fxEmitterSpawn moves an emitter from the free list to the tail of the active list and
// makes it current, so the setters without an emitter argument must follow the spawn they tune.
// Each update tests visibility, steps a state from start through emitting and draining to
// finished, and moves the particles; drawing then walks the same list with the camera bits the
// update left. Particle rings are purgeable memory, so an emitter can lose its ring and must cope
// with a null one.
constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr f32 TINY = 1e-7f;
constexpr f32 ROOM_MARGIN = 4.0f;
// Turns a particle's drawn size into the distance it keeps from the walls in the FXE_BOX step:
// size 44 gives about 0.1.
constexpr f32 BOX_SIZE_SCALE = 0.002272727f;
// Below this emitter age the glow asks for its visibility again at each draw; from then on it uses
// the last stored answer.
constexpr f32 GLOW_SAMPLE_TIME = 0.08f;
// The test is "at or below", so a result of 50 draws no glow and 51 does.
constexpr u32 GLOW_MIN_VISIBLE = 50;
// The screen record's words the glow adds to.
constexpr i32 SCREENFX_TINT = 8;          // red, green, blue, then the strength
constexpr i32 SCREENFX_FLASH = 12;        // red, green, blue

FxEmitter* s_pool = nullptr;
// s_free heads the unused emitters, s_head and s_tail bound the active ones in spawn order, and
// s_current is the emitter the setters act on, or null when they should do nothing.
FxEmitter *s_free = nullptr, *s_head = nullptr, *s_tail = nullptr, *s_current = nullptr;
i32 s_count = 0;
FxEmitterDesc* s_desc = nullptr;
FxEmitterSetup* s_setup = nullptr;
FxGlowDesc* s_glow = nullptr;

// Dividing by 2^32 maps a full-range unsigned 32-bit draw onto 0 to 1. The largest draws round up
// as floats, so exactly 1 can come out and callers must accept it.
f32 r01() { return static_cast<f32>(randNext()) * (1.0f / 4294967296.0f); }

Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scale(Vector3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector too short to divide by its length comes back unchanged, so a zero vector stays zero.
// The limit is on the squared length, which puts it at a length of about 0.0003.
Vector3 normalisedIfLong(Vector3 v) {
    const f32 l2 = dot(v, v);
    return l2 > TINY ? scale(v, 1.0f / std::sqrt(l2)) : v;
}

FxEmitterDesc* descOf(const FxEmitter* e) { return e->setup ? e->setup->desc.get() : nullptr; }

// With no duration at all, the setup's rate is read as a number of particles for one burst instead
// of particles per second.
bool instantBurst(const FxEmitterSetup* s) { return s->duration == 0.0f && s->durationRandom == 0.0f; }

// ---- Lists ----

void unlinkActive(FxEmitter* e) {
    // At either end of the list the static head or tail pointer takes the place of the missing
    // neighbour. The emitter's own links are left alone here, but pushFree overwrites them, so a
    // loop over the list must read next before it releases.
    if (e->prev) e->prev->next = e->next.get();
    else s_head = e->next;
    if (e->next) e->next->prev = e->prev.get();
    else s_tail = e->prev;
}

// Puts the emitter at the front, so the one released last is the first to be used again.
void pushFree(FxEmitter* e) {
    e->prev = nullptr;
    e->next = s_free;
    if (s_free) s_free->prev = e;
    s_free = e;
}

// ---- Rooms and visibility ----

void computeRooms(FxEmitter* e) {
    // An emitter on an object borrows the object's rooms, cut to the size of its own array, and
    // leaves its box as it is.
    if (PropRecord* o = e->object) {
        const i32 n = o->roomCount < 0 ? 0 : o->roomCount > FX_EMITTER_ROOMS ? FX_EMITTER_ROOMS : o->roomCount;
        e->roomCount = n;
        for (i32 i = 0; i < n; ++i) e->rooms[i] = o->rooms[i];
        return;
    }
    // The box is the bounds around the position, widened by the margin on each side: x 10 with
    // zero bounds and a margin of 4 gives 6 to 14.
    const f32 m = (e->flags & FXE_KEEP_BOUNDS) ? e->margin : ROOM_MARGIN;
    e->boxMin = {e->position.x + e->boundsMin.x - m, e->position.y + e->boundsMin.y - m, e->position.z + e->boundsMin.z - m};
    e->boxMax = {e->position.x + e->boundsMax.x + m, e->position.y + e->boundsMax.y + m, e->position.z + e->boundsMax.z + m};
    const f32 box[6] = {e->boxMin.x, e->boxMin.y, e->boxMin.z, e->boxMax.x, e->boxMax.y, e->boxMax.z};
    const i32 n = bgQueryRoomsInBox(0, box, e->rooms, FX_EMITTER_ROOMS);
    e->roomCount = n < 0 ? 0 : n > FX_EMITTER_ROOMS ? FX_EMITTER_ROOMS : n;
}

// ---- Ring ----

FxParticle* nextSlot(FxEmitter* e) {
    // The ring is made at the first birth, and again at the next birth after a purge. The emitter
    // goes along as owner so that fxEmitterFreeBuffer can clear its pointer when the block is
    // taken back.
    if (!e->particles) {
        const i32 capacity = fxEmitterRingCapacity(e->setup);
        void* p = memDynamicAlloc(static_cast<u32>(capacity) * sizeof(FxParticle), MEMDYNAMIC_PURGEABLE, e,
                                  fxEmitterFreeBuffer);
        // With no memory the birth is dropped and the next one tries again.
        if (!p) return nullptr;
        e->particles = static_cast<FxParticle*>(p);
        e->capacity = capacity;
        e->oldest = e->count = 0;
    }
    FxParticle* ring = e->particles;
    // Used slots start at oldest and wrap round: with capacity 4, oldest 3 and count 2 they are
    // slots 3 and 0, and the new one is (3 + 2) % 4 = 1.
    if (e->count < e->capacity) {
        const i32 at = (e->oldest + e->count) % e->capacity;
        ++e->count;
        return &ring[at];
    }
    // A full ring gives up its oldest particle. The count stays the same and the next slot becomes
    // the oldest, which keeps the slots in order of birth.
    FxParticle* p = &ring[e->oldest];
    e->oldest = (e->oldest + 1) % e->capacity;
    return p;
}

// ---- Birth ----

Vector3 shapeOffset(const FxEmitterSetup* s) {
    const Vector3& R = s->radii;
    Vector3 v = {0, 0, 0};
    switch (s->shape) {
    case FXE_SHAPE_DISC:
    case FXE_SHAPE_BALL: {
        // A random point in the cube is normalised to get a direction, then a single factor k sets
        // how far out it lies. As k is even along the radius, births are denser near the centre. A
        // disc has its y zeroed before normalising, so its direction stays flat.
        v.x = 2.0f * r01() - 1.0f;
        v.y = s->shape == FXE_SHAPE_BALL ? 2.0f * r01() - 1.0f : 0.0f;
        v.z = 2.0f * r01() - 1.0f;
        v = normalisedIfLong(v);
        const f32 k = r01();
        v = {v.x * k * R.x, v.y * k * R.y, v.z * k * R.z};
        break;
    }
    case FXE_SHAPE_RECT:
    case FXE_SHAPE_BOX:
        v.x = (2.0f * r01() - 1.0f) * R.x;
        v.y = s->shape == FXE_SHAPE_BOX ? (2.0f * r01() - 1.0f) * R.y : 0.0f;
        v.z = (2.0f * r01() - 1.0f) * R.z;
        break;
    // Other shapes give birth at the origin itself, and a zero offset needs no rotation.
    default: return v;
    }
    // The offset is turned before birth adds the origin, so the shape rotates about the emitter
    // and not about the world's origin.
    if (s->rotation.x != 0.0f || s->rotation.y != 0.0f || s->rotation.z != 0.0f) {
        Matrix4 m, r;
        mtxRotationZ(&m, s->rotation.z);
        mtxRotationY(&r, s->rotation.y);
        mtxPreMul(&m, &r);
        mtxRotationX(&r, s->rotation.x);
        mtxPreMul(&m, &r);
        mtxTransformPoint(&m, &v);
    }
    return v;
}

// d tilted by `angle` about an axis perpendicular to it, turned about d by `around`.
Vector3 tilt(Vector3 d, f32 angle, f32 around) {
    // Adding 1 to the smallest component gives a vector that is not parallel to d, so the cross
    // product cannot vanish for a unit d. For d = (0, 1, 0), p is (0, 1, 1) and the axis comes out
    // as (1, 0, 0).
    Vector3 p = d;
    const f32 ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (az <= ay && az <= ax) p.z += 1.0f;
    else if (ay <= ax) p.y += 1.0f;
    else p.x += 1.0f;
    Vector3 a = normalisedIfLong(cross(d, p));
    Vector3 axisD = d;
    Quaternion q;
    // The first rotation swings the axis round d, which picks the side to lean to; the second
    // leans d about that axis by the wanted angle.
    quatFromAxisAngle(&q, &axisD, around);
    Vector3 turned;
    quatRotateVector(&q, &a, &turned);
    quatFromAxisAngle(&q, &turned, angle);
    Vector3 out;
    quatRotateVector(&q, &d, &out);
    return out;
}

// Fills one ring slot, or two for a streak. The slot may still hold an older particle, so a field
// added to FxParticle has to be set here too.
void birth(FxEmitter* e, const FxEmitterDesc* d, Vector3 origin) {
    FxParticle* p = nextSlot(e);
    if (!p) return;
    const FxEmitterSetup* s = e->setup;
    p->position = add(origin, shapeOffset(s));
    // lifetime + lifetimeRandom is taken as the longest possible life by both
    // fxEmitterRingCapacity and the update's expiry test; a change to this spread must be made
    // there as well.
    p->lifetime = d->lifetime + (randFxFloat() - 0.5f) * 2.0f * d->lifetimeRandom;
    p->age = 0.0f;
    // r2 drives the speed and, through the two correlations, the cone and the size. At a
    // correlation of 0 each uses its own draw. At 1 both follow r2: a fast particle then stays
    // near the axis, as its cone fraction is 1 - r2, and gets a low sizeRandom.
    const f32 r1 = r01(), r2 = r01(), r3 = r01();
    const f32 cc = s->coneCorrelation, sc = s->sizeCorrelation;
    const f32 coneFraction = 1.0f - ((1.0f - cc) * r1 + cc * r2);
    p->sizeRandom = 0.5f - ((1.0f - sc) * r3 + sc * r2);
    Vector3 dir = e->direction;
    if (s->cone != 0.0f && coneFraction != 0.0f) dir = tilt(dir, s->cone * coneFraction * PI, TWO_PI * r01());
    // The random part is the full width of the spread, not one side of it: speed 10 with
    // speedRandom 4 gives 8 to 12.
    const f32 speed = (s->speed + (r2 - 0.5f) * s->speedRandom) * e->speedScale;
    p->velocity = scale(dir, speed);
    // Streaks do not turn. The update reads their desc's angle as a time for the tail, so it must
    // not be copied into the particle.
    if (d->kind != FXE_KIND_STREAKS) {
        p->angle = d->angle + (r01() - 0.5f) * d->angleRandom;
        p->spin = d->spin + (r01() - 0.5f) * d->spinRandom;
    } else {
        p->angle = p->spin = 0.0f;
    }
    p->gravity = d->gravity + (r01() - 0.5f) * d->gravityRandom;
    p->colourOffset = 0;
    if (d->randomColour) {
        const f32 f = randFxFloat();
        // Each channel gets its own share of a single random factor, from 0 up to the byte in
        // randomColour, so the offset keeps that colour's hue. The low byte stays clear because
        // alpha is worked out separately.
        const u32 c = d->randomColour;
        p->colourOffset = static_cast<u32>(f * static_cast<f32>(c >> 24 & 0xFF)) << 24 |
                          static_cast<u32>(f * static_cast<f32>(c >> 16 & 0xFF)) << 16 |
                          static_cast<u32>(f * static_cast<f32>(c >> 8 & 0xFF)) << 8;
    }
    // A streak is a head followed by a tail in the next slot, starting as equal copies. Update and
    // drawing tell them apart by their even or odd distance from the oldest slot, so the two must
    // be added together.
    if (d->kind == FXE_KIND_STREAKS) {
        const FxParticle copy = *p;
        if (FxParticle* tail = nextSlot(e)) *tail = copy;
    }
}

// ---- Motion ----

// The slot after `at` in a ring of `capacity`.
i32 ringNext(i32 at, i32 capacity) { return at + 1 < capacity ? at + 1 : 0; }

// The position moves by the velocity from before this step. It uses plain dt because birth has
// already put speedScale into the velocity, while turbulence, gravity and drag take the scaled
// step s.
void move(FxEmitter* e, const FxEmitterDesc* d, FxParticle* p, f32 dt) {
    const f32 s = dt * e->speedScale;
    p->position = add(p->position, scale(p->velocity, dt));
    p->velocity.x += (r01() - 0.5f) * d->turbulence * s;
    // Drag removes a share of the velocity per step: s = 0.02 with a drag of 5 keeps 0.9 of it.
    p->velocity.x *= 1.0f - s * d->drag;
    p->velocity.y -= s * p->gravity;
    p->velocity.y += (r01() - 0.5f) * d->turbulence * s;
    p->velocity.y *= 1.0f - s * d->drag;
    p->velocity.z += (r01() - 0.5f) * d->turbulence * s;
    p->velocity.z *= 1.0f - s * d->drag;
    p->age += dt;
    // The particle is put back on the floor so that it cannot sink further, and the same share of
    // speed is lost on each axis. With a bounceLoss of 0.25, falling at -4 becomes rising at 3,
    // and x and z keep three quarters.
    if ((e->flags & FXE_FLOOR_BOUNCE) && p->position.y < e->floorHeight && dt > 0.0f) {
        p->position.y = e->floorHeight;
        const f32 keep = 1.0f - d->bounceLoss;
        p->velocity.y = -keep * p->velocity.y;
        p->velocity.x *= keep;
        p->velocity.z *= keep;
        // The bounce hook does nothing on this platform; its random point is still drawn.
        if (e->flags & FXE_BOUNCE_HOOK) {
            // Leaving out these two draws would shift the values that later r01 calls get.
            r01();
            r01();
        }
    }
}

// One sizeRandom serves both ends, so a particle born large for its kind also ends large when both
// spreads are positive. A start size of 10 with a spread of 4 and sizeRandom 0.5 starts at 12; t
// then runs from 0 at birth to 1 at the end of life.
f32 particleSize(const FxEmitterDesc* d, const FxParticle* p, f32 t) {
    const f32 s0 = d->startSize + d->startSizeRandom * p->sizeRandom;
    const f32 s1 = d->endSize + d->endSizeRandom * p->sizeRandom;
    return s0 + (s1 - s0) * t;
}

// Runs after fxEmitterUpdate, on the particles it has just moved, and gets the frame's seconds
// without the emitter's timeScale.
void behaviours(FxEmitter* e, f32 dt) {
    if (e->flags & FXE_MOVING_SOURCE) {
        e->sourceVelocity.y -= dt * e->sourceGravity;
        e->position.x += ((r01() - 0.5f) * e->sourceJitter + e->sourceVelocity.x) * dt;
        e->position.y += ((r01() - 0.5f) * e->sourceJitter + e->sourceVelocity.y) * dt;
        e->position.z += ((r01() - 0.5f) * e->sourceJitter + e->sourceVelocity.z) * dt;
        // Particles leave against the source's motion, so they trail behind it. A source that is
        // almost still gets an almost zero direction, not a division by zero.
        e->direction = normalisedIfLong(scale(e->sourceVelocity, -1.0f));
    }
    const u32 each = FXE_WRAP | FXE_BOX | FXE_ABOVE_EMITTER | FXE_RADIAL_DRIFT;
    if (!(e->flags & each) || !e->particles || !e->count) return;
    const FxEmitterDesc* d = descOf(e);
    const Vector3 R = e->setup->radii;
    const f32 k = static_cast<f32>(frameStep) / 60.0f;
    for (i32 i = 0, at = e->oldest; i < e->count; ++i, at = ringNext(at, e->capacity)) {
        FxParticle& p = e->particles[at];
        // A particle leaving one side comes back in at the other. With centre 0 and radius 5, an
        // offset of 6 leaves a remainder of 1 and lands at -4. Height is not wrapped.
        if (e->flags & FXE_WRAP) {
            // A zero radius would take the remainder by 0: that axis is left alone.
            f32* axis[2] = {&p.position.x, &p.position.z};
            const f32 centre[2] = {e->position.x, e->position.z}, radius[2] = {R.x, R.z};
            for (i32 a = 0; a < 2; ++a) {
                if (radius[a] == 0.0f) continue;
                const f32 off = *axis[a] - centre[a];
                if (off > radius[a]) *axis[a] = centre[a] + std::fmod(off, radius[a]) - radius[a];
                else if (off < -radius[a]) *axis[a] = centre[a] + std::fmod(off, radius[a]) + radius[a];
            }
        }
        if ((e->flags & FXE_BOX) && d) {
            const f32 t = p.lifetime != 0.0f ? p.age / p.lifetime : 0.0f;
            const f32 radius = std::fabs(particleSize(d, &p, t) * e->sizeScale * BOX_SIZE_SCALE);
            f32* pos[3] = {&p.position.x, &p.position.y, &p.position.z};
            f32* vel[3] = {&p.velocity.x, &p.velocity.y, &p.velocity.z};
            const f32 lo[3] = {e->boxMin.x, e->boxMin.y, e->boxMin.z}, hi[3] = {e->boxMax.x, e->boxMax.y, e->boxMax.z};
            for (i32 a = 0; a < 3; ++a) {
                // The velocity is forced to point inwards with fabs instead of being negated, so a
                // particle already on its way back in is not turned out again.
                if (*pos[a] - radius < lo[a]) {
                    *pos[a] = lo[a] + radius;
                    *vel[a] = std::fabs(*vel[a]);
                } else if (*pos[a] + radius > hi[a]) {
                    *pos[a] = hi[a] - radius;
                    *vel[a] = -std::fabs(*vel[a]);
                }
            }
        }
        // Only the height is held; the velocity is kept, so a falling particle is lifted back here
        // after each update.
        if ((e->flags & FXE_ABOVE_EMITTER) && p.position.y < e->position.y) p.position.y = e->position.y;
        if (e->flags & FXE_RADIAL_DRIFT) {
            const Vector3 off = sub(p.position, e->position);
            const f32 len = std::sqrt(dot(off, off));
            // Dividing by the length makes the outward step k long whatever the distance: a
            // frameStep of 2 moves it 1/30 of a unit. Particles within 0.1 of the emitter are
            // left, as they have no clear outward direction.
            if (len >= 0.1f) p.position = add(p.position, scale(off, k / len));
        }
    }
}

// The order matters. The buffer goes first because fxEmitterFreeBuffer reads the setup, and the
// active links must be undone before pushFree reuses them. A null setup then marks the emitter as
// free for inPool.
void release(FxEmitter* e) {
    fxEmitterFreeBuffer(e);
    // The owner's slot is cleared so that it does not point at a recycled emitter. The slot itself
    // must therefore live at least as long as the emitter.
    if (e->owner) *e->owner.get() = nullptr;
    e->owner = nullptr;
    unlinkActive(e);
    e->setup = nullptr;
    pushFree(e);
    --s_count;
    if (s_current == e) s_current = nullptr;
}

// Being inside the array is not enough: a released emitter has no setup, which makes a second
// fxEmitterFree on it do nothing.
bool inPool(const FxEmitter* e) { return s_pool && e >= s_pool && e < s_pool + FX_EMITTERS && e->setup; }

}  // namespace

// ---- Builder --------------------------------------------------------------------------------------

void fxEmitterDescBegin(FxEmitterDesc* desc, i32 kind, u32 additive, u32 look, f32 lifetime, i32 texture,
                        f32 reserved24, f32 reserved28) {
    // A null desc is stored too, so the setters that follow are ignored instead of changing the
    // desc built before.
    s_desc = desc;
    if (!desc) return;
    // Clearing gives the defaults for steps left out: no mid colour, no spin, no drag, and no
    // alpha keys, which fxEmitterAlphaAt reads as a steady 0.5.
    std::memset(desc, 0, sizeof *desc);
    desc->kind = kind;
    desc->additive = additive;
    desc->look = look;
    desc->lifetime = lifetime;
    desc->texture = texture;
    desc->reserved24 = reserved24;
    desc->reserved28 = reserved28;
}

void fxEmitterDescSetColour(u32 start, u32 end, u32 random, f32 peak, f32 fadeInStart, f32 fadeInEnd, f32 fadeOutStart) {
    FxEmitterDesc* d = s_desc;
    if (!d) return;
    d->startColour = start;
    d->endColour = end;
    d->randomColour = random;
    // Builds two to four keys. Peak 1 with fades at 0, 0.2 and 0.8 gives (0, 0), (0.2, 1), (0.8,
    // 1), (1, 0). Without a fade-in the first key is left out and the particle is born at its
    // peak; with fadeOutStart at 1 it fades straight from fadeInEnd to the end.
    i32 n = 0;
    auto key = [&](f32 t, f32 a) {
        d->alphaKeys[n][0] = t;
        d->alphaKeys[n][1] = a;
        ++n;
    };
    if (fadeInStart > 0.0f || fadeInEnd > 0.0f) key(fadeInStart, 0.0f);
    key(fadeInEnd, peak);
    if (fadeOutStart < 1.0f) key(fadeOutStart, peak);
    key(1.0f, 0.0f);
    d->alphaKeyCount = n;
}

// Times must rise from key to key, because fxEmitterAlphaAt takes the first and last keys as the
// ends and looks for the interval between them.
void fxEmitterDescSetAlphaKeys(const f32* times, const f32* values, i32 count) {
    FxEmitterDesc* d = s_desc;
    if (!d) return;
    // Four slots: a longer list would run past them.
    const i32 n = count > FXE_ALPHA_KEYS ? FXE_ALPHA_KEYS : count;
    d->alphaKeyCount = n;
    for (i32 i = 0; i < n && times && values; ++i) {
        d->alphaKeys[i][0] = times[i];
        d->alphaKeys[i][1] = values[i];
    }
}

// A time of 0 means no mid colour, so fxEmitterColourAt then blends straight from start to end.
void fxEmitterDescSetMidColour(u32 colour, f32 time) {
    if (!s_desc) return;
    s_desc->midColour = colour;
    s_desc->midTime = time;
}

// widthFactor acts on the streaks' width and on the second diagonal of flat quads; sprites ignore
// it.
void fxEmitterDescSetSize(f32 start, f32 startRandom, f32 end, f32 endRandom, f32 widthFactor, f32 reserved) {
    if (!s_desc) return;
    s_desc->startSize = start;
    s_desc->startSizeRandom = startRandom;
    s_desc->endSize = end;
    s_desc->endSizeRandom = endRandom;
    s_desc->widthFactor = widthFactor;
    s_desc->reserved116 = reserved;
}

// The unit of angle depends on the drawing: radians for plain sprites, whole turns for sprites
// turned by velocity or offset, sine table steps of 1/2048 for flat quads, and seconds for a
// streak's tail.
void fxEmitterDescSetSpin(f32 angle, f32 angleRandom, f32 spin, f32 spinRandom) {
    if (!s_desc) return;
    s_desc->angle = angle;
    s_desc->angleRandom = angleRandom;
    s_desc->spin = spin;
    s_desc->spinRandom = spinRandom;
}

// bounceLoss is a share of the speed: 0 bounces without loss and 1 stops the particle on the
// floor. Positive gravity pulls down.
void fxEmitterDescSetMotion(f32 drag, f32 bounceLoss, f32 gravity, f32 gravityRandom) {
    if (!s_desc) return;
    s_desc->drag = drag;
    s_desc->bounceLoss = bounceLoss;
    s_desc->gravity = gravity;
    s_desc->gravityRandom = gravityRandom;
}

void fxEmitterDescSetTurbulence(f32 turbulence) {
    if (s_desc) s_desc->turbulence = turbulence;
}

void fxEmitterSetupBegin(FxEmitterSetup* setup, FxEmitterDesc* desc, i32 shape, u32 flags, f32 speed, f32 speedRandom,
                         f32 cone) {
    s_setup = setup;
    if (!setup) return;
    std::memset(setup, 0, sizeof *setup);
    // Emitters point at their setup, and the setup at its desc, so both must outlive the emitters
    // using them, and an edit to either shows in emitters already running.
    setup->desc = desc;
    setup->shape = shape;
    setup->flags = flags;
    setup->speed = speed;
    setup->speedRandom = speedRandom;
    setup->cone = cone;
    // These defaults cannot stay at zero: cutscene bit 0 counts as a real bit and would take over
    // the emitter's active state, and zero radii would shrink the birth shape to a point.
    setup->cutsceneBit = -1;
    setup->radii = {1, 1, 1};
}

void fxEmitterSetupSetRadius(const Vector3* radii) {
    if (s_setup && radii) s_setup->radii = *radii;
}

void fxEmitterSetupSetCorrelation(f32 cone, f32 size) {
    if (!s_setup) return;
    s_setup->coneCorrelation = cone;
    s_setup->sizeCorrelation = size;
}

// With both durations 0 the rate is a burst count, otherwise particles per second. rateDecay is
// the share of the rate lost per second of the cycle, so at 0.5 the rate has halved after one
// second.
void fxEmitterSetupSetRate(f32 duration, f32 durationRandom, f32 rate, f32 rateDecay) {
    if (!s_setup) return;
    s_setup->duration = duration;
    s_setup->durationRandom = durationRandom;
    s_setup->rate = rate;
    s_setup->rateDecay = rateDecay;
}

void fxEmitterSetupSetGlow(FxGlowDesc* glow) {
    if (s_setup) s_setup->glow = glow;
}

void fxEmitterSetupSetSourceGravity(f32 gravity) {
    if (s_setup) s_setup->sourceGravity = gravity;
}

void fxEmitterSetupSetSourceSpeed(f32 speed, f32 random) {
    if (!s_setup) return;
    s_setup->sourceSpeed = speed;
    s_setup->sourceSpeedRandom = random;
}

void fxEmitterSetupSetSourceJitter(f32 jitter, f32 random) {
    if (!s_setup) return;
    s_setup->sourceJitter = jitter;
    s_setup->sourceJitterRandom = random;
}

void fxGlowDescBegin(FxGlowDesc* glow, const Vector3* offset, f32 spriteDuration, i32 spriteRow, u32 startColour,
                     u32 endColour, f32 startHalfWidth, f32 endHalfWidth, f32 startAspect, f32 endAspect) {
    s_glow = glow;
    if (!glow) return;
    std::memset(glow, 0, sizeof *glow);
    if (offset) glow->offset = *offset;
    glow->spriteDuration = spriteDuration;
    glow->spriteRow = static_cast<f32>(spriteRow);
    glow->startColour = startColour;
    glow->endColour = endColour;
    glow->startHalfWidth = startHalfWidth;
    glow->endHalfWidth = endHalfWidth;
    glow->startAspect = startAspect;
    glow->endAspect = endAspect;
}

// The upper three bytes of tint and flash are red, green and blue. The low byte is a strength,
// which fades over tintDuration.
void fxGlowDescSetFlash(f32 tintDuration, u32 tint, u32 flash) {
    if (!s_glow) return;
    s_glow->tintDuration = tintDuration;
    s_glow->tint = tint;
    s_glow->flash = flash;
}

// ---- Pool -----------------------------------------------------------------------------------------

void fxEmitterInit() {
    s_pool = static_cast<FxEmitter*>(memAlloc(sizeof(FxEmitter) * FX_EMITTERS, g_gameState ? MEM_LEVEL : 0));
    fxEmitterReset();
}

void fxEmitterReset() {
    // The lists are emptied before the pool is tested, so without a pool there is no free emitter
    // and spawning returns 0.
    s_free = s_head = s_tail = s_current = nullptr;
    s_count = 0;
    if (!s_pool) return;
    std::memset(static_cast<void*>(s_pool), 0, sizeof(FxEmitter) * FX_EMITTERS);
    // Going from last to first leaves slot 0 at the head, so a fresh pool is handed out in rising
    // order.
    for (i32 i = FX_EMITTERS - 1; i >= 0; --i) pushFree(&s_pool[i]);
}

i32 fxEmitterRingCapacity(const FxEmitterSetup* s) {
    const FxEmitterDesc* d = s ? s->desc.get() : nullptr;
    if (!d) return 2;
    // A steady emitter needs room for those born during the longest life, plus one: a lifetime of
    // 1.5 with a spread of 0.5 at rate 10 gives 21, made even to 22 below.
    f32 n = instantBurst(s) ? s->rate : std::trunc((d->lifetime + d->lifetimeRandom) * s->rate + 1.0f);
    // Written as a negated test so that a NaN also ends up at the limit, not in the integer cast.
    if (!(n < static_cast<f32>(FX_EMITTER_RING_MAX))) n = static_cast<f32>(FX_EMITTER_RING_MAX);
    i32 c = static_cast<i32>(n);
    // An even size keeps a streak's head and tail together when a full ring overwrites its oldest
    // slots.
    c += c & 1;
    // Rate 0 would give an empty ring, and a slot index taken modulo 0.
    return c < 2 ? 2 : c > FX_EMITTER_RING_MAX ? FX_EMITTER_RING_MAX : c;
}

// Returns 1 with the new emitter current, or 0. A return of 0 leaves the owner's slot as it was.
i32 fxEmitterSpawn(FxEmitterSlot* owner, FxEmitterSetup* setup, u32 flags, const Vector3* position,
                   const Vector3* direction) {
    // A setup without its desc (model data, a builder misuse) would be read at the first birth.
    if (!setup || !setup->desc) return 0;
    FxEmitter* e = s_free;
    if (!e) {
        // With the pool used up, the setters that follow must not change some earlier emitter.
        s_current = nullptr;
        return 0;
    }
    // The free list has to move on before the memset wipes this emitter's next pointer.
    s_free = e->next;
    if (s_free) s_free->prev = nullptr;
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->prev = s_tail;
    if (s_tail) s_tail->next = e;
    else s_head = e;
    s_tail = e;
    ++s_count;
    s_current = e;

    if (position) e->position = *position;
    if (direction) e->direction = *direction;
    e->setup = setup;
    e->flags = setup->flags;
    e->position = add(e->position, setup->positionOffset);
    e->direction = add(e->direction, setup->directionOffset);
    e->previousPosition = e->position;
    e->visible = e->active = 1;
    e->state = FXE_START;
    // The memset left these at 0, which would stop time and births and give particles no size or
    // speed.
    e->sizeScale = e->speedScale = e->timeScale = e->rateScale = 1.0f;
    e->cameraMask = e->visibleCameras = 0xFFFFFFFFu;
    e->flags |= flags;
    // The direction given is where the source travels, so particles are sent the other way. With
    // direction (1, 0, 0) and speed 5, the source starts 0.2 ahead and emits along -x.
    if ((e->flags & FXE_MOVING_SOURCE) && direction) {
        const f32 s = setup->sourceSpeed + (2.0f * r01() - 1.0f) * setup->sourceSpeedRandom;
        e->sourceVelocity = scale(*direction, s);
        e->direction = scale(*direction, -1.0f);
        e->sourceGravity = setup->sourceGravity;
        e->position = add(e->position, scale(e->sourceVelocity, 0.04f));
    }
    e->sourceJitter = setup->sourceJitter + (2.0f * r01() - 1.0f) * setup->sourceJitterRandom;
    // The floor is looked for one direction vector ahead of the emitter. fxEmitterSetFloor works
    // on s_current, which is already this emitter; when no face is found, there is no bounce.
    if (e->flags & FXE_PROBE_FLOOR) {
        const Vector3 at = direction ? add(e->position, e->direction) : e->position;
        void* face = nullptr;
        const f32 h = floorGetHeight(&at, 0.01f, 0.5f, &face, nullptr, 0, 1);
        if (face) fxEmitterSetFloor(h);
    }
    // The flag is used up here. The emitter waits in the active list until fxEmitterOn, or its
    // cutscene bit, makes it active.
    if (e->flags & FXE_SPAWN_OFF) {
        e->visible = e->active = 0;
        e->flags &= ~FXE_SPAWN_OFF;
    }
    // A view-space position is not a place in the world, so it cannot be looked up in rooms.
    // Cutscene emitters follow their bit instead of the room test.
    if (setup->cutsceneBit >= 0 || (e->flags & FXE_VIEW_SPACE)) e->flags |= FXE_ALWAYS_VISIBLE;
    if (!(e->flags & FXE_ALWAYS_VISIBLE) && position) {
        computeRooms(e);
        // A one-shot that no camera can see goes straight back to the pool, while a lasting
        // emitter stays and gets no camera bits until an update has tested it.
        if (e->flags & FXE_ONE_SHOT) {
            if (!fxEmitterVisibleTest(e)) {
                release(e);
                return 0;
            }
        } else {
            e->visibleCameras = 0;
        }
    }
    if (owner) {
        e->owner = owner;
        *owner = e;
    }
    return 1;
}

// The spawn gets no position, so it skips its room test, which would run before the object is
// known. The rooms are then taken from the object.
i32 fxEmitterSpawnOnObject(FxEmitterSlot* owner, FxEmitterSetup* setup, PropRecord* object) {
    if (!fxEmitterSpawn(owner, setup, 0, nullptr, nullptr)) return 0;
    s_current->object = object;
    computeRooms(s_current);
    return 1;
}

void fxEmitterFree(FxEmitter* e) {
    if (e && inPool(e)) release(e);
}

// Reached both from release and as the ring's purge callback, so it must leave a live emitter
// usable. A lasting one gets a new ring at its next birth, while a one-shot is set to draining so
// that it ends instead of starting over.
void fxEmitterFreeBuffer(void* owner) {
    FxEmitter* e = static_cast<FxEmitter*>(owner);
    if (!e) return;
    if (e->particles) memDynamicFree(e->particles);
    if ((e->flags & FXE_ONE_SHOT) && e->setup) e->state = FXE_DRAINING;
    e->particles = nullptr;
    e->capacity = e->oldest = e->count = 0;
}

// Only the holder's reference goes; the emitter keeps running.
void fxEmitterSlotClear(FxEmitterSlot* slot) {
    if (slot) *slot = nullptr;
}

FxEmitter* fxEmitterCurrent() { return s_current; }
i32 fxEmitterActiveCount() { return s_count; }
FxEmitter* fxEmitterFirstActive() { return s_head; }

void fxEmitterSetDelay(f32 seconds) {
    if (s_current) s_current->delay = seconds;
}

void fxEmitterSetFloor(f32 height) {
    if (!s_current) return;
    s_current->floorHeight = height;
    // The height is now known, so the probe flag is dropped and particles start to bounce.
    s_current->flags = (s_current->flags & ~FXE_PROBE_FLOOR) | FXE_FLOOR_BOUNCE;
}

void fxEmitterSetCameraMask(u32 mask) {
    if (!s_current) return;
    // Takes effect at once: the visible bits start as the whole mask and are narrowed by the rooms
    // unless the emitter is always visible.
    s_current->cameraMask = s_current->visibleCameras = mask;
    if (!(s_current->flags & FXE_ALWAYS_VISIBLE)) fxEmitterVisibleTest(s_current);
}

void fxEmitterSetBox(i32 room, const f32* box) {
    FxEmitter* e = s_current;
    if (!e) return;
    // An explicit box wins over the room; with no box and room 0 or an unknown room, the limit is
    // switched off. computeRooms writes the same two corners for an emitter without an object, so
    // a box must be set after the position.
    if (box) {
        e->boxMin = {box[0], box[1], box[2]};
        e->boxMax = {box[3], box[4], box[5]};
        e->flags |= FXE_BOX;
    } else if (room != 0 && bgRoomGet(room)) {
        f32 lo[3], hi[3];
        bgRoomGetBounds(room, lo, hi);
        e->boxMin = {lo[0], lo[1], lo[2]};
        e->boxMax = {hi[0], hi[1], hi[2]};
        e->flags |= FXE_BOX;
    } else {
        e->flags &= ~FXE_BOX;
    }
}

void fxEmitterSetMargin(f32 margin) {
    if (!s_current) return;
    s_current->margin = margin;
    s_current->flags |= FXE_KEEP_BOUNDS;
}

void fxEmitterSetScale(f32 size, f32 speed) {
    if (!s_current) return;
    s_current->sizeScale = size;
    s_current->speedScale = speed;
}

void fxEmitterSetTimeScale(f32 scale) {
    if (s_current) s_current->timeScale = scale;
}

// If the emitter had drained or finished, the next update sees it turn visible and restarts it.
// With a cutscene bit, the update overwrites active from that bit.
void fxEmitterOn(FxEmitter* e) {
    if (e) e->active = 1;
}

// Births stop at the next update but living particles age out. They are still drawn, because the
// camera bits keep their last value.
void fxEmitterOff(FxEmitter* e) {
    if (e) e->active = 0;
}

// previousPosition is left alone, so an FXE_KIND_PATH emitter fills the gap between the old and
// new places with its next births.
void fxEmitterSetPosition(FxEmitter* e, const Vector3* position) {
    if (!e || !position) return;
    e->position = *position;
    if (!(e->flags & FXE_ALWAYS_VISIBLE)) computeRooms(e);
}

void fxEmitterSetDirection(FxEmitter* e, const Vector3* direction) {
    if (e && direction) e->direction = *direction;
}

void fxEmitterStartOnObject(PropRecord* object) {
    if (!object || !object->emitters) return;
    Ptr32<FxEmitter>* list = static_cast<Ptr32<FxEmitter>*>(object->emitters.get());
    for (i32 i = 0; i < object->emitterCount; ++i) fxEmitterOn(list[i]);
}

void fxEmitterStopOnObject(PropRecord* object) {
    if (!object || !object->emitters) return;
    Ptr32<FxEmitter>* list = static_cast<Ptr32<FxEmitter>*>(object->emitters.get());
    for (i32 i = 0; i < object->emitterCount; ++i) fxEmitterOff(list[i]);
}

// ---- Update ---------------------------------------------------------------------------------------

bool fxEmitterVisibleTest(FxEmitter* e) {
    // An emitter without rooms or object cannot be tested, so it counts as seen by each camera in
    // its mask instead of vanishing.
    if (e->roomCount <= 0 && !e->object) {
        e->visibleCameras = e->cameraMask;
        return true;
    }
    e->visibleCameras = fxObjCameraBitsOf(e->rooms, e->roomCount) & e->cameraMask;
    return e->visibleCameras != 0;
}

void fxEmitterUpdateAll(f32 seconds) {
    for (FxEmitter *e = s_head, *next = nullptr; e; e = next) {
        // Read before the body, because release puts e on the free list and changes its next
        // pointer.
        next = e->next;
        const FxEmitterSetup* s = e->setup;
        if (s->cutsceneBit >= 0) e->active = static_cast<u8>(csTestFlagBit(s->cutsceneBit) ? 1 : 0);
        bool visible = e->active != 0;
        // Finished emitters that are switched off skip the room test. An inactive one that is
        // still draining skips it through the && below and keeps its camera bits.
        if (!(e->flags & FXE_ALWAYS_VISIBLE) && (visible || e->state != FXE_FINISHED))
            visible = visible && fxEmitterVisibleTest(e);
        e->visible = visible ? 1 : 0;
        // A hidden emitter is still updated until it has finished, so that its particles die off
        // while out of sight.
        if (visible || e->state != FXE_FINISHED) {
            fxEmitterUpdate(e, seconds * e->timeScale);
            if (e->flags & (FXE_MOVING_SOURCE | FXE_WRAP | FXE_BOX | FXE_ABOVE_EMITTER | FXE_RADIAL_DRIFT))
                behaviours(e, seconds);
        }
        // Lasting emitters stay in the list when finished, ready to restart once they are seen
        // again.
        if (e->state == FXE_FINISHED && (e->flags & FXE_ONE_SHOT)) release(e);
    }
}

void fxEmitterUpdate(FxEmitter* e, f32 dt) {
    if (!(dt > 0.0f)) return;
    const FxEmitterSetup* s = e->setup;
    const FxEmitterDesc* d = s ? s->desc.get() : nullptr;
    if (!d) return;
    // The part of the step beyond the delay is not lost: with 0.05 left and steps of 0.03, the
    // second step runs the emitter for 0.01.
    if (e->delay > 0.0f) {
        if (dt <= e->delay) {
            e->delay -= dt;
            return;
        }
        dt -= e->delay;
        e->delay = 0.0f;
    }
    e->age += dt;
    const bool visible = e->visible != 0;
    // Going out of sight stops births, and coming back restarts. The cycle timer is zeroed only
    // for cutscene emitters, so others hidden halfway through emission carry on from where their
    // cycle stopped.
    if (!visible && (e->state == FXE_START || e->state == FXE_EMITTING)) e->state = FXE_DRAINING;
    if (visible && !e->visibleLast && (e->state == FXE_FINISHED || e->state == FXE_DRAINING)) {
        if (s->cutsceneBit >= 0) e->cycleTimer = 0.0f;
        e->state = FXE_START;
    }
    if (e->state != FXE_FINISHED) {
        // Each cycle draws its own length and duration, half the spread either way and never below
        // 0. FXE_KEEP_DURATION leaves the duration the emitter already holds.
        if (e->state == FXE_START) {
            e->remainder = 0.0f;
            const f32 c = s->cycle + (r01() - 0.5f) * s->cycleRandom;
            e->cycleLength = c > 0.0f ? c : 0.0f;
            if (!(e->flags & FXE_KEEP_DURATION)) {
                const f32 du = s->duration + (r01() - 0.5f) * s->durationRandom;
                e->duration = du > 0.0f ? du : 0.0f;
            }
            e->state = FXE_EMITTING;
        }
        if (e->state == FXE_EMITTING && visible) {
            // The test includes equality so that a burst, whose timer and duration are both 0,
            // gets its one round of births.
            if (e->cycleTimer <= e->duration) {
                i32 n;
                if (instantBurst(s)) {
                    n = static_cast<i32>(s->rate);
                } else {
                    // Either the rate falls in a straight line to nothing over the duration, or it
                    // loses rateDecay per second.
                    const f32 f = (e->flags & FXE_DECAY_OVER_DURATION) ? (e->duration > 0.0f ? e->cycleTimer / e->duration : 0.0f)
                                                                     : s->rateDecay * e->cycleTimer;
                    // The fraction left over is carried on, so slow rates still emit: rate 30 with
                    // steps of 0.02 gives 0.6 and no birth, then 1.2 and one birth with 0.2 kept.
                    const f32 x = (1.0f - f) * e->rateScale * s->rate * dt + e->remainder;
                    n = x > 0.0f ? static_cast<i32>(x) : 0;
                    e->remainder = x - static_cast<f32>(n);
                }
                if (n > FX_EMITTER_RING_MAX) n = FX_EMITTER_RING_MAX;
                if (d->kind == FXE_KIND_PATH && n > 0) {
                    // Births are spread along the path since the last update. For n = 4 they lie
                    // at the previous position and a quarter, half and three quarters of the way;
                    // the present position is left for the next update to start from.
                    const Vector3 step = scale(sub(e->position, e->previousPosition), 1.0f / static_cast<f32>(n));
                    for (i32 i = n; i >= 1; --i) birth(e, d, sub(e->position, scale(step, static_cast<f32>(i))));
                } else {
                    for (i32 i = 0; i < n; ++i) birth(e, d, e->position);
                }
            }
            e->cycleTimer += dt;
            if (e->cycleTimer >= e->cycleLength) {
                // A cycling emitter starts again, and a cycle longer than its duration gives a
                // pause: duration 1 with cycle 3 is silent for two seconds. Without a cycle the
                // length is 0, so the duration alone decides when draining begins.
                if (s->cycle != 0.0f || s->cycleRandom != 0.0f) {
                    e->state = FXE_START;
                    e->cycleTimer = 0.0f;
                } else if (e->cycleTimer >= e->duration) {
                    e->state = FXE_DRAINING;
                    e->cycleTimer = 0.0f;
                }
            }
        } else {
            e->remainder = 0.0f;
        }
        // Particles, from the oldest; only the oldest ever leaves the ring.
        const bool bounds = (e->flags & FXE_KEEP_BOUNDS) != 0;
        // Starting from zero each time means the bounds hold the emitter's own position as well as
        // its particles.
        if (bounds) e->boundsMin = e->boundsMax = {0, 0, 0};
        const f32 longest = d->lifetime + d->lifetimeRandom;
        // The count is copied because expiry lowers it inside the loop. Particles born just above
        // are included and take their first step now.
        const i32 present = e->particles ? e->count : 0;
        for (i32 visit = 0, at = e->oldest; visit < present && e->particles; ++visit) {
            FxParticle& p = e->particles[at];
            at = ringNext(at, e->capacity);
            const f32 age = p.age + dt;
            // Slots are in order of birth, so those past the longest life are at the front and
            // moving oldest on by one removes the right one.
            if (age > longest) {
                e->oldest = ringNext(e->oldest, e->capacity);
                --e->count;
                continue;
            }
            // A particle with a shorter life cannot leave the middle of the ring. It keeps its
            // slot and only ages, and the draw functions skip it.
            if (age > p.lifetime) {
                p.age = age;
                continue;
            }
            // An odd visit is a streak's tail. It moves while younger than the desc's angle and
            // then holds its place as the head flies on. Both age alike, so the pair also expires
            // together.
            if (d->kind == FXE_KIND_STREAKS && (visit & 1) && !(p.age < d->angle)) p.age = age;
            else move(e, d, &p, dt);
            if (bounds) {
                const Vector3 off = sub(p.position, e->position);
                e->boundsMin = {std::fmin(e->boundsMin.x, off.x), std::fmin(e->boundsMin.y, off.y), std::fmin(e->boundsMin.z, off.z)};
                e->boundsMax = {std::fmax(e->boundsMax.x, off.x), std::fmax(e->boundsMax.y, off.y), std::fmax(e->boundsMax.z, off.z)};
            }
        }
        // A glow outlives its particles if need be: the emitter finishes only when its age has
        // passed both the sprite and the tint time.
        if (e->state == FXE_DRAINING && (!e->particles || e->count == 0)) {
            const FxGlowDesc* g = s->glow;
            if (!g || (e->age > g->spriteDuration && e->age > g->tintDuration)) e->state = FXE_FINISHED;
        }
    }
    if (e->flags & FXE_KEEP_BOUNDS) {
        e->boundsMin = sub(e->boundsMin, {e->margin, e->margin, e->margin});
        e->boundsMax = add(e->boundsMax, {e->margin, e->margin, e->margin});
        e->boxMin = add(e->position, e->boundsMin);
        e->boxMax = add(e->position, e->boundsMax);
    }
    // Saved for the next update, which compares visibility to detect a return to view and spreads
    // path births from this position.
    e->visibleLast = e->visible;
    e->previousPosition = e->position;
}

// ---- Drawing --------------------------------------------------------------------------------------

u32 fxEmitterColourAt(const FxEmitterDesc* d, f32 t) {
    auto blend = [](u32 a, u32 b, f32 f) {
        u32 out = 0;
        // The low byte is left at 0, since alpha comes from fxEmitterAlphaAt.
        for (i32 shift = 24; shift >= 8; shift -= 8) {
            const f32 ca = static_cast<f32>(a >> shift & 0xFF), cb = static_cast<f32>(b >> shift & 0xFF);
            out |= (static_cast<u32>(ca + (cb - ca) * f) & 0xFF) << shift;
        }
        return out;
    };
    // Equal ends are not enough to skip the blend, as a mid colour may still differ from them.
    if (d->startColour == d->endColour && d->midTime == 0.0f) return d->startColour & 0xFFFFFF00u;
    if (d->midTime != 0.0f) {
        // Each half is rescaled to 0 to 1: with the mid colour at 0.25, t = 0.5 is (0.5 - 0.25) /
        // 0.75, a third of the way to the end colour. A mid time of 1 or more would divide by zero
        // or less, hence the fixed 1.
        const f32 m = d->midTime;
        if (t < m) return blend(d->startColour, d->midColour, t / m);
        return blend(d->midColour, d->endColour, m < 1.0f ? (t - m) / (1.0f - m) : 1.0f);
    }
    return blend(d->startColour, d->endColour, t);
}

f32 fxEmitterAlphaAt(const FxEmitterDesc* d, f32 t) {
    const i32 n = d->alphaKeyCount > FXE_ALPHA_KEYS ? FXE_ALPHA_KEYS : d->alphaKeyCount;
    if (n <= 0) return 0.5f;
    // Outside the keys the nearest end value holds. Between them the value is interpolated: keys
    // (0, 0) and (0.2, 1) give 0.25 at t = 0.05.
    if (n == 1 || t <= d->alphaKeys[0][0]) return d->alphaKeys[0][1];
    if (t >= d->alphaKeys[n - 1][0]) return d->alphaKeys[n - 1][1];
    for (i32 i = 0; i + 1 < n; ++i) {
        const f32 t0 = d->alphaKeys[i][0], t1 = d->alphaKeys[i + 1][0];
        if (t >= t0 && t < t1) {
            const f32 a0 = d->alphaKeys[i][1], a1 = d->alphaKeys[i + 1][1];
            return t1 > t0 ? a0 + (a1 - a0) * (t - t0) / (t1 - t0) : a1;
        }
    }
    return d->alphaKeys[n - 1][1];
}

namespace {

// The texture of an emitter's desc, or -1 when the word names nothing (nothing is drawn).
i32 emitterTexture(const FxEmitter* e, const FxEmitterDesc* d) {
    // The desc's texture number has three readings: a sprite row, a material of the emitter's
    // object, or an index into the texture pool.
    if (d->look & FXE_LOOK_SPRITE_ROW) return guiGetSpriteTexture(d->texture);
    if (PropRecord* o = e->object) {
        ModelInstance* in = o->model;
        ModelHeader* m = in ? in->model.get() : nullptr;
        ModelMaterial* materials = m ? m->materials.get() : nullptr;
        if (!materials || d->texture < 0) return -1;
        // The material table has no count, only an end row, so each row up to the wanted one is
        // checked before it is used.
        for (i32 i = 0; i <= d->texture; ++i)
            if (materials[i].frame == MODEL_ROW_END) return -1;
        return obMaterialTexture(d->texture, materials, m->textureRows);
    }
    const TexturePool* pool = g_texturePool;
    if (!pool || d->texture <= pool->cursor || d->texture >= pool->count) return -1;
    return d->texture;
}

// A particle's colour as 0xRRGGBB00 plus its alpha 0..127.
void particleColour(const FxEmitter* e, const FxEmitterDesc* d, const FxParticle& p, f32 t, u32* rgb, u32* alpha) {
    u32 c = fxEmitterColourAt(d, t) + p.colourOffset;
    // The tint comes from the first room in the list, even when the emitter spans several.
    if ((e->flags & FXE_ROOM_TINT) && e->roomCount > 0) c = decalRoomTint(c, e->rooms[0]);
    *rgb = c & 0xFFFFFF00u;
    // Alpha 1 becomes 127, not 255, and a negative value becomes 0 because casting it to unsigned
    // is undefined.
    const f32 a = fxEmitterAlphaAt(d, t) * 127.0f;
    *alpha = a > 0.0f ? static_cast<u32>(a) : 0u;
}

// The two layouts differ in the order of red and blue: 0x11223300 with alpha 0x7F gives 0x7F112233
// here and 0x7F332211 from toConsole, which the streaks use.
u32 toArgb(u32 rgb, u32 alpha) { return alpha << 24 | rgb >> 8; }
u32 toConsole(u32 rgb, u32 alpha) { return alpha << 24 | (rgb >> 8 & 0xFF) << 16 | (rgb >> 16 & 0xFF) << 8 | rgb >> 24; }

// fmod leaves a value within one turn either side of zero, and a single correction brings it into
// -PI to PI: 4 becomes about -2.28.
f32 wrapPi(f32 a) {
    a = std::fmod(a, TWO_PI);
    if (a > PI) a -= TWO_PI;
    else if (a < -PI) a += TWO_PI;
    return a;
}

void drawSprites(const FxEmitter* e, const FxEmitterDesc* d, i32 texture) {
    const CameraRecord* cam = currentCamera;
    const f32 scaleOfCamera = cam ? cam->effectScale : 1.0f;
    dlBeginParticles(-1, texture);
    for (i32 i = 0, at = e->oldest; i < e->count; ++i, at = ringNext(at, e->capacity)) {
        const FxParticle& p = e->particles[at];
        if (!(p.age <= p.lifetime)) continue;
        // A zero lifetime counts as the end of life, which avoids dividing by it.
        const f32 t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        u32 rgb, alpha;
        particleColour(e, d, p, t, &rgb, &alpha);
        f32 angle;
        if ((d->look & FXE_LOOK_TURN_VELOCITY) && cam && cam->view) {
            // Keeping y at 1 or more before the rotation gives even a resting particle a usable
            // direction to turn to.
            Vector3 v = {p.velocity.x, std::fmax(p.velocity.y + 6.0f, 1.0f), p.velocity.z};
            mtxRotateVector(cam->view.get(), &v);
            angle = std::atan2(v.x, v.y) + p.angle * TWO_PI - PI / 4.0f;
        } else if ((d->look & FXE_LOOK_TURN_OFFSET) && cam && cam->cameraToWorld) {
            const f32* m = cam->cameraToWorld->m;
            const Vector3 off = sub(p.position, e->position);
            // The first two rows of the camera-to-world matrix are the camera's x and y axes in
            // world space, so the dot products give the particle's direction from the emitter as
            // seen on screen.
            angle = std::atan2(dot(off, {m[0], m[1], m[2]}), dot(off, {m[4], m[5], m[6]})) + p.angle * TWO_PI - PI / 4.0f;
        } else {
            angle = p.spin * p.age + p.angle + 3.0f * PI / 4.0f;
        }
        dlParticleQuad(p.position.x, p.position.y, p.position.z, toArgb(rgb, alpha),
                       particleSize(d, &p, t) * e->sizeScale * scaleOfCamera, wrapPi(angle));
    }
    dlEnd();
}

f32 screenAspect() {
    const f32 w = static_cast<f32>(dlScreenWidth()), h = static_cast<f32>(dlScreenHeight());
    // Gives 1 at 4:3 and 0.75 at 16:9, so widths and heights scaled by it keep their shape on
    // wider screens.
    return w > 0.0f ? (h / 3.0f) / (w / 4.0f) : 1.0f;
}

void drawStreaks(const FxEmitter* e, const FxEmitterDesc* d, i32 texture) {
    dlBeginStreaks(-1, texture, screenAspect() * d->widthFactor);
    // Steps over head and tail pairs; the head's age, lifetime and colour decide for both.
    for (i32 i = 0; i + 1 < e->count; i += 2) {
        const FxParticle& head = e->particles[(e->oldest + i) % e->capacity];
        const FxParticle& tail = e->particles[(e->oldest + i + 1) % e->capacity];
        if (!(head.age <= head.lifetime)) continue;
        const f32 t = head.lifetime > 0.0f ? head.age / head.lifetime : 1.0f;
        u32 rgb, alpha;
        particleColour(e, d, head, t, &rgb, &alpha);
        dlStreakQuad(head.position.x, head.position.y, head.position.z, tail.position.x, tail.position.y,
                     tail.position.z, toConsole(rgb, alpha));
    }
    dlEnd();
}

void drawFlat(const FxEmitter* e, const FxEmitterDesc* d, i32 texture) {
    // The vertex count has to be given before the quads, so the live particles are counted first.
    // The loop below must skip by the same test or the count will not match.
    i32 live = 0;
    for (i32 i = 0; i < e->count; ++i)
        if (e->particles[(e->oldest + i) % e->capacity].age < e->particles[(e->oldest + i) % e->capacity].lifetime) ++live;
    if (!live) return;
    const Vector3 dir = e->direction;
    // Crossing with the y axis fails when the direction is nearly vertical, so the x axis is used
    // there instead.
    const Vector3 u = std::fabs(dir.y) > 0.707f ? cross(dir, {1, 0, 0}) : cross(dir, {0, 1, 0});
    const Vector3 v = cross(u, dir);
    dlBeginQuads(146, 0, live * 4, texture);
    for (i32 i = 0; i < e->count; ++i) {
        const FxParticle& p = e->particles[(e->oldest + i) % e->capacity];
        if (!(p.age < p.lifetime)) continue;
        const f32 t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        u32 rgb, alpha;
        particleColour(e, d, p, t, &rgb, &alpha);
        const i32 index = static_cast<i32>((p.spin * p.age + p.angle) * 2048.0f + 0.5f);
        const f32 c = sineTable[(index + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK], s = sineTable[index & SINE_TABLE_MASK];
        const f32 h1 = particleSize(d, &p, t) * e->sizeScale, h2 = h1 * d->widthFactor;
        // P and Q are half diagonals, and the corners lie at minus P, plus Q, plus P and minus Q.
        // At angle 0 they are u * h1 and v * h2, so widthFactor stretches the second one.
        const Vector3 P = sub(scale(u, c * h1), scale(v, s * h2)), Q = add(scale(u, s * h1), scale(v, c * h2));
        const Vector3 k[4] = {sub(p.position, P), add(p.position, Q), add(p.position, P), sub(p.position, Q)};
        const u32 argb = toArgb(rgb, alpha);
        dlQuadVtxColVav(&k[0].x, argb, 0, 0, &k[1].x, argb, 1, 0, &k[2].x, argb, 1, 1, &k[3].x, argb, 0, 1);
    }
    dlEnd();
}

// Built from the pool index, so two emitters never share a number: slot 3 gives 0xE0000003.
u32 emitterId(const FxEmitter* e) { return 0xE0000000u | static_cast<u32>(e - s_pool); }

}  // namespace

void fxEmitterDrawGlow(FxEmitter* e) {
    const FxGlowDesc* g = e->setup ? e->setup->glow.get() : nullptr;
    const CameraRecord* cam = currentCamera;
    if (!g || !cam || !cam->viewProjection || !g_viewCurrent) return;
    const f32 A = e->age;
    if (A >= g->spriteDuration && A >= g->tintDuration) return;
    const Vector3 at = add(e->position, g->offset);
    f32 c[4];
    mtxTransformPoint4(cam->viewProjection.get(), &at, c);
    const f32 w = c[3];
    // The centre may lie up to one half-screen beyond the edge, so a glow does not vanish the
    // moment its centre leaves the picture. Points behind the camera have a negative w and fail
    // the first test.
    if (!(std::fabs(c[0]) <= 2.0f * w && std::fabs(c[1]) <= 2.0f * w && c[2] >= -w && c[2] <= w && c[2] > 0.0f)) return;
    const f32 near = c[2] < 1.0f ? c[2] : 1.0f;
    const Viewport* vp = g_viewCurrent;
    // Clip coordinates become pixels, with y flipped because it grows downwards on screen: centre
    // 320, half width 320 and c[0] / w = 0.5 give 480.
    const f32 sx = static_cast<f32>(vp->centreX) + static_cast<f32>(vp->halfWidth) * c[0] / w;
    const f32 sy = static_cast<f32>(vp->centreY) - static_cast<f32>(vp->halfHeight) * c[1] / w;
    const f32 z = c[2] / w;
    const u32 view = static_cast<u32>(cam->index);
    // Keyed by the emitter: emitters of one setup share its glow record.
    if (!flareBegin(view, emitterId(e), 0)) return;
    // One sample at the centre and four around it, 80 pixels out on each axis.
    flareAddSample(sx, sy, z, 100);
    const f32 d[4][2] = {{-80, -80}, {-80, 80}, {80, 80}, {80, -80}};
    for (const auto& k : d) flareAddSample(sx + k[0], sy + k[1], z, 25);
    flareEnd();
    // A view number beyond the array shares slot 0 instead of writing past the end.
    const u32 slot = view < static_cast<u32>(FX_EMITTER_VIEWS) ? view : 0;
    u32 V;
    if (A < GLOW_SAMPLE_TIME) {
        V = flareQuery(view, emitterId(e), 0);
        e->glowVisible[slot] = static_cast<u8>(V > 255 ? 255 : V);
    } else {
        V = e->glowVisible[slot];
    }
    if (V <= GLOW_MIN_VISIBLE) return;
    if (A < g->tintDuration) {
        // The square root makes the fade quick at first: after a quarter of the time f is already
        // 0.5. k also dims distant flashes, from full at z = 0.9 to nothing at z = 1.
        const f32 f = 1.0f - std::sqrt(A / g->tintDuration);
        const f32 k = 1.0f - 10.0f * std::fmax(0.0f, z - 0.9f);
        const f32 F = static_cast<f32>(g->flash & 0xFF) * k * f;
        if (ScreenFx* fx = fxScreenGetCurrent()) {
            // Values are added, not set, so several glows in one frame build up. The tint's colour
            // goes in whole and only its strength fades.
            for (i32 i = 0; i < 3; ++i) fx->word[SCREENFX_TINT + i] += static_cast<i32>(g->tint >> (24 - 8 * i) & 0xFF);
            fx->word[SCREENFX_TINT + 3] += static_cast<i32>(static_cast<f32>(g->tint & 0xFF) * k * f);
            for (i32 i = 0; i < 3; ++i)
                fx->word[SCREENFX_FLASH + i] += static_cast<i32>(static_cast<f32>(g->flash >> (24 - 8 * i) & 0xFF) * F);
        }
    }
    if (A < g->spriteDuration) {
        const f32 u = A / g->spriteDuration;
        const f32 W = g->startHalfWidth + (g->endHalfWidth - g->startHalfWidth) * u;
        const f32 H = screenAspect() * (g->startAspect + (g->endAspect - g->startAspect) * u) * W;
        // Visibility scales the alpha, with 127 as the full value, and near lowers it further when
        // the clip depth is below 1.
        const u32 colour = colScaleAlpha(colLerp(g->startColour, g->endColour, 1.0f - u), static_cast<f32>(V) / 127.0f * near);
        const i32 texture = guiGetSpriteTexture(static_cast<i32>(g->spriteRow));
        if (texture < 0) return;
        dlSetBlendMode(2);
        dlSetTexture(texture);
        const TextureEntry* t = emGetEntry(texture);
        const i16 tu = t ? static_cast<i16>(16 * t->usedWidth) : 0, tv = t ? static_cast<i16>(16 * t->usedHeight) : 0;
        dlDrawVavRectF(sx - W, sy - H, sx + W, sy + H, 0, 0, tu, tv, colour);
    }
}

void fxEmitterDraw(FxEmitter* e) {
    // When bit 0 of the object's flags is clear, the glow is skipped along with the particles.
    if (e->object && !(e->object->flags & 1u)) return;
    const FxEmitterDesc* d = descOf(e);
    if (!d) return;
    if (e->particles && e->count > 0) {
        dlSetBlendMode(d->additive ? 2 : 1);
        const i32 texture = emitterTexture(e, d);
        if (texture >= 0) {
            switch (d->kind) {
            case FXE_KIND_SPRITES: case FXE_KIND_PATH: drawSprites(e, d, texture); break;
            case FXE_KIND_STREAKS: drawStreaks(e, d, texture); break;
            case FXE_KIND_FLAT: drawFlat(e, d, texture); break;
            default: break;
            }
        }
    }
    // Outside the particle test, because a glow can still be running when the ring is empty or was
    // purged.
    if (e->setup->glow) fxEmitterDrawGlow(e);
}

void fxEmitterDrawAll() {
    const CameraRecord* cam = currentCamera;
    const Matrix4* viewMatrix = cam && cam->view ? cam->view.get() : nullptr;
    static const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // Remembers which matrix is set, so a run of emitters in the same space does not load it
    // again.
    const Matrix4* current = viewMatrix;
    if (viewMatrix) dlSetModelView(viewMatrix);
    const u32 bit = 1u << ((cam ? cam->index : 0) & 31);
    for (FxEmitter* e = s_head; e; e = e->next) {
        dlSetDepthMode(2);

        // The bits come from the last update or from the setters, so no visibility work is done
        // here.
        if (!(e->visibleCameras & bit)) continue;
        // View-space positions are already relative to the camera, so they must not go through the
        // view matrix.
        const Matrix4* want = (e->flags & FXE_VIEW_SPACE) ? &identity : viewMatrix;
        if (want && want != current) {
            dlSetModelView(want);
            current = want;
        }
        fxEmitterDraw(e);
    }
    // If the last emitter drawn was in view space, the view matrix is put back for whatever draws
    // next.
    if (viewMatrix && current != viewMatrix) dlSetModelView(viewMatrix);
}
