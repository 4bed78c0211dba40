// Projectile lights and muzzle effects: the model lighting's query over the light-giving
// shots, the muzzle lights of firing objects, the fading flashes of explosions, the muzzle
// quads and the guns' smoke.
#include "weapon/shotlight.h"

#include "camera/camera.h"
#include "character/chrshotlink.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/dynlight.h"
#include "fx/fxemitter.h"
#include "fx/fxlight.h"
#include "model/obinstance.h"
#include "model/oblight.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "weapon/shot.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 MUZZLE_LIGHTS = 16;
constexpr i32 FLASHES = 2;
constexpr i32 QUADS = 5;
constexpr i32 MUZZLE_FORGET_FRAMES = 9;
// Frames that must lie between the last light and the latest firing before the light restarts.
// Last lit at frame 11, firing at 13 is too soon and at 14 is enough, so a gun that keeps firing
// flickers.
constexpr i32 MUZZLE_GAP_FRAMES = 2;
constexpr i32 MUZZLE_STARTS_PER_TICK = 2;
// This is 1.9 ticks at 60 per second. With one tick per frame a light shows on the frame it starts
// and on the next, then runs out.
constexpr f32 MUZZLE_LIGHT_SECONDS = 0.03166667f;
constexpr f32 MUZZLE_RADIUS = 4.5f;
constexpr f32 FLASH_RADIUS = 8.0f;
constexpr f32 FLASH_SECONDS = 1.3f;
// The square of 3 units, compared with squared distances so that shots out of range cost no root.
constexpr f32 SHOT_LIGHT_RANGE_SQ = 9.0f;
constexpr f32 SHOT_LIGHT_NEAREST = 1e-3f;
constexpr i32 QUAD_SPRITE = 347;
constexpr i32 SMOKE_FIRST_TEMPLATE = 14;   // smoke kinds 0 and 1
constexpr i32 SMOKE_KINDS = 2;
constexpr u32 HIDE_IN_VIEW = 0x40000000u;

// One entry per firing object, found by handle. frameFired moves with each shot and frameLit with
// each light cast; the gap between them decides when the light may restart.
struct MuzzleLight {
    u32 handle;
    u32 colour;       // red low, then green, blue, alpha 0x80
    i32 frameLit;
    i32 frameFired;
    f32 timeLeft;
};
static_assert(sizeof(MuzzleLight) == 20);

struct Flash {
    Vector3 position;
    u32 colour;
    f32 age;
};
static_assert(sizeof(Flash) == 20);

// `a` and `b` are half diagonals: the corners are position plus and minus each of them.
struct MuzzleQuad {
    Vector3 position;
    Vector3 a, b;
    i32 alpha;        // 0..100
    u32 viewMask;
};
static_assert(sizeof(MuzzleQuad) == 44);

MuzzleLight s_muzzle[MUZZLE_LIGHTS];
i32 s_muzzleCount;
Flash s_flashes[FLASHES];
i32 s_flashCount;
MuzzleQuad s_quads[QUADS];
i32 s_quadCursor;
i32 s_muzzleLightsOn = 1;
// Advanced once per shotLightsTick and not reset by shotEffectsRestart, which empties the table
// that holds frame numbers.
i32 s_frame;
// Points into shotPool, so it must be rebuilt whenever shotListChanged is set.
ProjectileRecord* s_lightList[SHOT_POOL_SIZE];
i32 s_lightCount;
// One more than the list needs; the last serves as the spare for the candidate being tested.
FxLightEntry s_entries[FX_NEAREST_LIGHTS + 1];

// Red-low colour words into the lights' order: alpha, red, green, blue from high to low.
u32 toLightOrder(u32 c) { return (c & 0xFF000000u) | ((c & 0xFF) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFF); }

void emptyEntry(FxLightEntry* e) { *e = FxLightEntry{0, -1, {}, {}, {}, 0.0f}; }

// The object is looked up again by handle on each cast, because it may be gone since it fired. In
// that case the handle is cleared and the entry stays dark until it is forgotten.
bool castMuzzleLight(MuzzleLight* e) {
    PropRecord* o = e->handle ? propFindByHandle(e->handle) : nullptr;
    if (!o) {
        e->handle = 0;
        return false;
    }
    const Vector3 c = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
                       o->position[2] + o->centreOffset[2]};
    fxLightAddSphere(&c, MUZZLE_RADIUS, toLightOrder(e->colour));
    e->frameLit = s_frame;
    return true;
}

void muzzleLightTick() {
    i32 lit = 0;
    for (i32 i = 0; i < s_muzzleCount; ++i) {
        MuzzleLight& e = s_muzzle[i];
        // Ticks become seconds at 60 per second, to match the seconds in timeLeft.
        e.timeLeft -= gameTicksF / 60.0f;
        if (e.timeLeft <= 0.0f) e.timeLeft = 0.0f;
        else if (castMuzzleLight(&e)) ++lit;
    }
    // Runs backwards because removal moves the last entry into the gap; that entry has been
    // handled already, so none is skipped.
    for (i32 i = s_muzzleCount - 1; i >= 0; --i) {
        MuzzleLight& e = s_muzzle[i];
        if (s_frame - e.frameFired >= MUZZLE_FORGET_FRAMES) {
            e = s_muzzle[--s_muzzleCount];
        } else if (e.frameFired - e.frameLit > MUZZLE_GAP_FRAMES && lit < MUZZLE_STARTS_PER_TICK) {
            e.timeLeft = MUZZLE_LIGHT_SECONDS;
            if (castMuzzleLight(&e)) ++lit;
        }
    }
}

void flashTick() {
    for (i32 i = s_flashCount - 1; i >= 0; --i) {
        Flash& f = s_flashes[i];
        f.age += gameTicksF / 60.0f;
        if (f.age > FLASH_SECONDS) {
            f = s_flashes[--s_flashCount];
            continue;
        }
        // The remaining time as a factor with 128 for 1.0. At age 0.5 it is 102, so a channel of
        // 200 becomes 159.
        const u32 k = static_cast<u32>(static_cast<i32>((FLASH_SECONDS - f.age) * 128.0f));
        const u32 r = ((f.colour & 0xFF) * k) >> 7, g = (((f.colour >> 8) & 0xFF) * k) >> 7,
                  b = (((f.colour >> 16) & 0xFF) * k) >> 7;
        fxLightAddSphere(&f.position, FLASH_RADIUS, 0x80000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
    }
}

void quadFade() {
    for (MuzzleQuad& q : s_quads) {
        // A quad starts at 100 and loses 30 per tick: 70, 40, 10, then 0. The clamp matters
        // because drawing tests for zero and shifts alpha into the top byte.
        q.alpha -= 30 * gameTicks;
        if (q.alpha < 0) q.alpha = 0;
    }
}

void addMuzzleQuad(const Vector3* p, const Vector3* d, f32 z, u32 mask) {
    const f32 yaw = std::atan2(d->x, d->z);
    // Pitch is measured from straight up: 0 for a vertical shot, a quarter turn for a level one.
    const f32 pitch = std::atan2(std::sqrt(d->x * d->x + d->z * d->z), d->y);
    const f32 sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    // (x, y, z) turned about the vertical axis by yaw.
    const auto turn = [&](f32 x, f32 y, f32 zz) { return Vector3{x * cy + zz * sy, y, -x * sy + zz * cy}; };
    MuzzleQuad& q = s_quads[s_quadCursor];
    q.position = *p;
    // For a level shot along +z this gives (z, z, 0) and (-z, z, 0), a square facing along the
    // shot with a half side of z.
    q.a = turn(z, sp * z, -cp * z);
    q.b = turn(-z, sp * z, -cp * z);
    q.alpha = 100;
    q.viewMask = mask;
    // The cursor goes round the five slots, so a sixth quad replaces the oldest.
    s_quadCursor = (s_quadCursor + 1) % QUADS;
}

// Where a light-giving shot shines from: its firer's carried object, else the firer.
bool shotLightPoint(const ProjectileRecord* r, Vector3* out) {
    const PropRecord* o = r->ownerObj.get();
    if (!o) return false;
    if (ChrRecord* chr = chrRecordOf(const_cast<PropRecord*>(o))) {
        // Carried object 0 is preferred to 1. With neither, the light shines from the firer's own
        // centre.
        if (PropRecord* c = chrGetCarriedObject(chr, 0)) o = c;
        else if (PropRecord* c2 = chrGetCarriedObject(chr, 1)) o = c2;
    }
    *out = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1], o->position[2] + o->centreOffset[2]};
    return true;
}

}  // namespace

// ---- The model lighting's query -------------------------------------------------------------------

void shotRebuildLightList() {
    // The free test on type comes first, since -1 is no type to ask for flags.
    s_lightCount = 0;
    for (i32 i = 0; shotPool && i < SHOT_POOL_SIZE; ++i)
        if (shotPool[i].type != -1 && (shotTypeFlags(shotPool[i].type) & SHOT_FLAG_LIGHT)) s_lightList[s_lightCount++] = &shotPool[i];
    shotListChanged = 0;
}

// The results point into the shared s_entries, so they hold only until the next call. Unused
// places come back as empty entries with index -1.
void shotNearestLights(i32, i32, const f32 position[3], i32 room, FxLightEntry* out[3]) {
    if (shotListChanged) shotRebuildLightList();
    FxLightEntry* list[FX_NEAREST_LIGHTS];
    for (i32 i = 0; i < FX_NEAREST_LIGHTS; ++i) {
        emptyEntry(&s_entries[i]);
        list[i] = &s_entries[i];
    }
    FxLightEntry* scratch = &s_entries[FX_NEAREST_LIGHTS];
    bool inserted = false;
    for (i32 k = 0; k < s_lightCount; ++k) {
        const ProjectileRecord* r = s_lightList[k];
        Vector3 at;
        if (r->type == -1 || !shotLightPoint(r, &at)) continue;
        const f32 d[3] = {at.x - position[0], at.y - position[1], at.z - position[2]};
        const f32 d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(d2 < SHOT_LIGHT_RANGE_SQ)) continue;
        emptyEntry(scratch);
        scratch->room = r->room;
        scratch->index = shotSlotOf(r);
        std::memcpy(scratch->position, &at, 12);
        std::memcpy(scratch->direction, d, 12);
        // Holds the squared distance while the list is sorted; the final loop replaces it with the
        // true distance.
        scratch->distance = d2;
        // The insert gets the address of the spare pointer and not the entry alone, so the spare
        // is emptied afresh for each candidate.
        obNearestLightsInsert(list, &scratch);
        inserted = true;
    }
    if (inserted) obNearestLightsCull(list, position, room, FX_NEAREST_LIGHTS_OUT, 0);
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) {
        FxLightEntry* e = list[i];
        out[i] = e;
        if (e->index < 0 || !shotPool) continue;
        f32 d = std::sqrt(e->distance > 0.0f ? e->distance : 0.0f);
        // Keeps the division of the direction below from dividing by zero when the light sits on
        // the point.
        if (d < SHOT_LIGHT_NEAREST) d = SHOT_LIGHT_NEAREST;
        // Full strength 0.75 up to distance 1, then a straight fall to 0 at 3. At distance 2 it is
        // 0.375.
        const f32 intensity = 0.75f * (d <= 1.0f ? 1.0f : (3.0f - d) * 0.5f);
        f32 light[3];
        shotTypeLightColour(shotPool[e->index].type, light);
        for (i32 c = 0; c < 3; ++c) {
            e->colour[c] = intensity * light[c];
            e->direction[c] /= d;
        }
        e->distance = d;
    }
}

// ---- Muzzle lights, flashes, quads and smoke --------------------------------------------------------

i32 shotEnableMuzzleLights(i32 on) {
    // Returns the earlier setting so that the caller can restore it. It stops new entries only;
    // those already in the table run on.
    const i32 old = s_muzzleLightsOn;
    s_muzzleLightsOn = on;
    return old;
}

void shotAddMuzzleLight(PropRecord* object, u32 colour) {
    if (!s_muzzleLightsOn || !object || (colour & 0xFFFFFFu) == 0) return;
    // An object already listed only has its firing frame renewed; it keeps the colour and timing
    // of its entry.
    for (i32 i = 0; i < s_muzzleCount; ++i)
        if (s_muzzle[i].handle == object->handle) {
            s_muzzle[i].frameFired = s_frame;
            return;
        }
    // An object without a model instance has no light level to judge by: no light.
    const ModelInstance* in = object->model.get();
    if (!in || s_muzzleCount >= MUZZLE_LIGHTS || in->ambient[3] != 0xFF) return;
    // A new entry starts dark. With frameLit at 0 it passes the gap test on a coming tick once the
    // frame counter is beyond 2, and muzzleLightTick lights it if the per-tick limit allows.
    s_muzzle[s_muzzleCount++] = MuzzleLight{object->handle, colour, 0, s_frame, 0.0f};
}

void shotAddFlash(const Vector3* position, u32 colour) {
    // While two flashes are burning, a further one is dropped instead of replacing an older one.
    if (!position || s_flashCount >= FLASHES) return;
    s_flashes[s_flashCount++] = Flash{*position, colour, 0.0f};
}

void shotGunSmoke(u32 viewMask, const Vector3* position, const Vector3* direction, f32 strength, i32 kind, i32 withQuad) {
    // Kind -1 suppresses the quad as well, unlike a kind that merely has no smoke template.
    if (kind == -1 || strength <= 0.0f || !position || !direction) return;
    // A kind beyond the two smoke templates makes no smoke; the quad still shows.
    if (kind >= 0 && kind < SMOKE_KINDS && shotSpawnEmitter(SMOKE_FIRST_TEMPLATE + kind, position, direction, 0)) {
        const f32 r = static_cast<f32>(randNext() * 2.3283064e-10);
        // These setters name no emitter, so they must follow the successful spawn directly. At
        // strength 1 the scale falls between 0.5 and 1.
        fxEmitterSetCameraMask(viewMask);
        fxEmitterSetScale((1.0f + r) * strength * 0.5f, 1.0f);
    }
    if (withQuad) addMuzzleQuad(position, direction, 0.35f * strength, viewMask);
}

void shotLightsTick() {
    // Must come before muzzleLightTick, which compares with this frame number and stores it.
    ++s_frame;
    flashTick();
    muzzleLightTick();
    quadFade();
}

void shotEffectsRestart() {
    s_muzzleCount = s_flashCount = 0;
    // Zero alpha marks a quad as not shown, so clearing the memory hides all five.
    std::memset(s_quads, 0, sizeof s_quads);
    s_quadCursor = 0;
    s_muzzleLightsOn = 1;
    s_lightCount = 0;
    // Forces a rebuild at the next light query, so no record pointer from before the restart is
    // used.
    shotListChanged = 1;
}

void shotMuzzleQuadsDraw() {
    // The range test guards the shift, which is undefined from 32 up. Without a usable camera the
    // mask is 0 and nothing is drawn.
    const u32 bit = currentCamera && currentCamera->index >= 0 && currentCamera->index < 32 ? 1u << currentCamera->index : 0u;
    bool any = false;
    // Looks for a visible quad first, so that an idle frame changes no blend mode and fetches no
    // texture.
    for (const MuzzleQuad& q : s_quads) any = any || (q.alpha != 0 && (q.viewMask & bit));
    if (!any) return;
    const i32 oldBlend = dlSetBlendMode(2);
    const i32 texture = guiGetSpriteTexture(QUAD_SPRITE);
    for (const MuzzleQuad& q : s_quads) {
        if (q.alpha == 0 || !(q.viewMask & bit)) continue;
        const u32 c = static_cast<u32>(q.alpha) << 24 | 0x646464u;
        const Vector3 p = q.position;
        // The order +a, +b, -a, -b walks round the square; another order would cross its edges.
        const f32 c0[3] = {p.x + q.a.x, p.y + q.a.y, p.z + q.a.z}, c1[3] = {p.x + q.b.x, p.y + q.b.y, p.z + q.b.z};
        const f32 c2[3] = {p.x - q.a.x, p.y - q.a.y, p.z - q.a.z}, c3[3] = {p.x - q.b.x, p.y - q.b.y, p.z - q.b.z};
        dlDrawVavQuad3D(texture, c0, c1, c2, c3, c, c, c, c, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    dlSetBlendMode(oldBlend);
}

// Sets the hide bit on the props of shots stuck to `object` and clears it on those of the other
// shots of class 1. Each call thus undoes the last one, and a null object shows them all again.
void shotHideStuckInView(PropRecord* object) {
    for (i32 i = 0; shotPool && i < SHOT_POOL_SIZE; ++i) {
        ProjectileRecord& r = shotPool[i];
        if (r.type == -1 || shotTypeClass(r.type) != 1) continue;
        const bool stuck = object && r.stuckTo.get() == object;
        for (PropRecord* p : {r.attachedProp.get(), r.subProp[0].get(), r.subProp[1].get()}) {
            if (!p) continue;
            if (stuck) p->mirrorModes |= HIDE_IN_VIEW;
            else p->mirrorModes &= ~HIDE_IN_VIEW;
        }
    }
}

// ---- Test views ---------------------------------------------------------------------------------------

i32 shotMuzzleLightCountForTests() { return s_muzzleCount; }
i32 shotFlashCountForTests() { return s_flashCount; }
// A slot outside 0..4 gives -1, which no live alpha can be.
i32 shotMuzzleQuadAlphaForTests(i32 i) { return i >= 0 && i < QUADS ? s_quads[i].alpha : -1; }
i32 shotMuzzleQuadCursorForTests() { return s_quadCursor; }
i32 shotLightFrameForTests() { return s_frame; }

// Trails of the projectiles are drawn by their effect objects: the pass has nothing of its own.
void shotDrawTrails() {}
