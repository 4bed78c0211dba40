/*
 * Keeps the table of emitter lights and the sky light, and turns emitters into flares, glows and
 * flicker effects. Registering an instance adds a row for each of its emitters except sky ones;
 * once the rows so far are marked static, later rows form a dynamic tail that obUpdateAttachments
 * moves with its objects. The calls go new level, register, mark static, then register, remove and
 * update as objects come and go. Drawing works from the emitters in the model parts and not from
 * the table: obDrawEmitters updates the intensity, then obDrawFlare adds visibility samples and
 * shows the sprite or glow.
 */
#include "model/obemitter.h"

#include "platform/win32_log.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxgen.h"
#include "game/game.h"
#include "lv/lv.h"
#include "model/ob.h"
#include "model/obdrawcb.h"
#include "model/obhitint.h"
#include "model/obinstance.h"
#include "model/obparts.h"
#include "model/obtexture.h"
#include "platform/win32_flare.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <cmath>
#include <cstring>

namespace {

// Rows below firstDynamic are static and keep their index; rows from there up to count are dynamic
// and may be moved or reused.
EmitterLightTable s_table;
// Until a level's sky emitter replaces it: white light from straight above.
constexpr SkyLight OB_SKY_DEFAULT = {{0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1};
SkyLight s_sky = OB_SKY_DEFAULT;
// These two flags limit each message to once between resets.
bool s_fullLogged = false;
bool s_textureRowLogged = false;

// Null when the part is null or has no emitters, which callers use to skip their loops.
ModelEmitter* obPartEmitters(ModelPart* part) {
    return part && part->emitterCount > 0 && part->emitters ? reinterpret_cast<ModelEmitter*>(part->emitters.get())
                                                            : nullptr;
}

}  // namespace

EmitterLightTable* obEmitterLightTable() { return &s_table; }
const SkyLight* obSkyLight() { return &s_sky; }

void obEmitterLightsReset() {
    // The clear below covers the whole table, so this index is carried across it.
    const i32 firstDynamic = s_table.firstDynamic;
    std::memset(&s_table, 0, sizeof s_table);
    s_table.firstDynamic = firstDynamic;
    s_sky = OB_SKY_DEFAULT;
    s_fullLogged = false;
    s_textureRowLogged = false;
}

void obEmitterLightsNewLevel() {
    obEmitterLightsReset();
    s_table.firstDynamic = 0;
}

void obEmitterLightsMarkStatic() { s_table.firstDynamic = s_table.count; }

void obSetSkyLight(const ModelEmitter* e) {
    if (!e) return;
    // The emitter stores the way its light travels, the sky light the way towards the source: (0,
    // -1, 0) becomes (0, 1, 0), light from above.
    for (i32 k = 0; k < 3; ++k) s_sky.direction[k] = -e->direction[k];
    // A byte of 128 means full strength 1.0, so 255 gives about 1.99. The lowest byte of the
    // colour is not used.
    s_sky.colour[0] = static_cast<f32>((e->colour >> 24) & 0xFF) * (1.0f / 128.0f);
    s_sky.colour[1] = static_cast<f32>((e->colour >> 16) & 0xFF) * (1.0f / 128.0f);
    s_sky.colour[2] = static_cast<f32>((e->colour >> 8) & 0xFF) * (1.0f / 128.0f);
    s_sky.kind = 1;
}

// Returns the row used, or -1 for a null emitter, a sky light or a full table. A dynamic row's
// index holds only until a removal, which may move another row into its place.
i32 obAddEmitterLight(ModelEmitter* e, ModelInstance* instance, i32 partIndex, u32 partMask) {
    if (!e) return -1;
    if (e->flags & 0x4) {
        obSetSkyLight(e);
        return -1;
    }
    // Freed static rows stay where the light tree lists them: only dynamic rows are reused.
    i32 row = s_table.count;
    // After a reset firstDynamic can be above count; the loop then finds nothing and rows are
    // appended from 0 again.
    for (i32 i = s_table.firstDynamic; i < s_table.count; ++i) {
        if (!s_table.rows[i].instance && s_table.rows[i].partIndex != -1) {
            row = i;
            break;
        }
    }
    if (row >= OB_EMITTER_ROWS) {
        if (!s_fullLogged) logPrintf("emitter lights: the table of %d rows is full\n", OB_EMITTER_ROWS);
        s_fullLogged = true;
        return -1;
    }
    EmitterLightRow& r = s_table.rows[row];
    // The flags below are added with |=, so a reused row must start from zero.
    std::memset(&r, 0, sizeof r);
    // Still in the model's own coordinates; obUpdateAttachments later transforms dynamic rows
    // only.
    std::memcpy(r.position, e->points[0], 12);
    r.radiusSq = e->radius * e->radius;
    r.instance = instance;
    r.partMask = partMask;
    r.emitter = e;
    r.partIndex = partIndex;
    if (e->flags & 0x10) r.flags |= OB_EMROW_FILL;
    if (e->directional) {
        // A file's direction need not be unit length: each component is held to [-1, 1].
        for (i32 k = 0; k < 3; ++k) {
            // The fraction is cut off, so 0.5 gives 63.5 and is stored as 63. A value that is not
            // a number fails c == c and becomes 0.
            const f32 c = e->direction[k] * 127.0f;
            r.direction[k] = static_cast<i8>(c >= 127.0f ? 127.0f : c <= -127.0f ? -127.0f : c == c ? c : 0.0f);
        }
        r.flags |= OB_EMROW_DIRECTIONAL;
    }
    if (partMask) r.flags |= OB_EMROW_PART_MASKED;
    // Only an appended row makes the table longer; a reused one is already counted.
    if (row == s_table.count) ++s_table.count;
    return row;
}

void obRegisterEmitterLights(ModelInstance* instance) {
    if (!instance || !instance->model) return;
    ModelHeader* h = instance->model;
    // Goes through the part array and not the tree, so parts are registered whether or not a link
    // reaches them.
    for (i32 p = 0; p < h->partCount; ++p) {
        ModelPart* part = obPart(h, p);
        ModelEmitter* e = obPartEmitters(part);
        for (i32 k = 0; e && k < part->emitterCount; ++k) {
            // Set before the row is added, so the light starts at its base strength.
            e[k].intensity = e[k].baseIntensity;
            obAddEmitterLight(&e[k], instance, p, part->partMask);
        }
    }
}

void obRemoveEmitterLights(ModelInstance* instance) {
    if (!instance) return;
    // Runs downwards because a removal moves the last row into the gap, and that row has already
    // been checked. With rows 5 and 7 of 5..7 to go, 7 is dropped first, 6 is kept, then 6 moves
    // into 5.
    for (i32 i = s_table.count - 1; i >= 0; --i) {
        EmitterLightRow& r = s_table.rows[i];
        if (r.instance.get() != instance) continue;
        if (i < s_table.firstDynamic) {
            // A static row is listed by the light tree: freed in place, never moved.
            r.instance = nullptr;
            r.emitter = nullptr;
            r.partIndex = 0;
            continue;
        }
        // When this row is itself the last, the copy changes nothing and the clearing below
        // empties it.
        EmitterLightRow& last = s_table.rows[s_table.count - 1];
        r = last;
        last.emitter = nullptr;
        last.instance = nullptr;
        last.partIndex = 0;
        --s_table.count;
    }
}

namespace {

// Used as a key for flare sources and effect generators, not to reach the object again.
u32 obAddress(const void* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }

// Emitter direction x 127 as the row keeps it; a scaled matrix cannot push a byte past 127.
i8 obDirectionByte(f32 v) {
    const f32 s = v * 127.0f;
    return static_cast<i8>(s > 127.0f ? 127.0f : s < -127.0f ? -127.0f : s);
}

// The object's matrix, preceded by the bone matrix of the part when the instance has one.
// False when the object has no model matrix: its model lies in world coordinates.
bool obEmitterMatrix(Matrix4* out, const ModelInstance* in, i32 partIndex) {
    const PropRecord* owner = in->owner;
    if (!owner || owner->rotationMode == 0) return false;
    // The object's matrix is built first, then the bone is multiplied in front of it, so a point
    // goes from part to object to world. A part index out of range leaves the object's matrix
    // alone.
    propBuildMatrix(out, owner, 1, 0);
    const ModelHeader* h = in->model;
    if (h && partIndex >= 0 && partIndex < h->partCount)
        if (const Matrix4* bone = obPartBoneMatrix(in, obPart(h, partIndex))) mtxMul(out, bone, out);
    return true;
}

}  // namespace

void obUpdateAttachments() {
    const i32 first = s_table.firstDynamic < 0 ? 0 : s_table.firstDynamic;
    for (i32 i = first; i < s_table.count; ++i) {
        EmitterLightRow& r = s_table.rows[i];
        const ModelInstance* in = r.instance;
        const ModelEmitter* e = r.emitter;
        // A row without an instance or emitter is free and has nothing to follow.
        if (!in || !e) continue;
        f32 old[3];
        std::memcpy(old, r.position, sizeof old);
        // Starts from the emitter's own centre on each call, so the transform never builds up on
        // the last result.
        Vector3 p = {e->points[0][0], e->points[0][1], e->points[0][2]};
        Matrix4 m;
        // Without a matrix the centre is taken as a world position and the stored direction stays
        // as it was.
        if (obEmitterMatrix(&m, in, r.partIndex)) {
            mtxTransformPoint(&m, &p);
            if (r.flags & OB_EMROW_DIRECTIONAL) {
                Vector3 d = {e->direction[0], e->direction[1], e->direction[2]};
                mtxRotateVector(&m, &d);
                r.direction[0] = obDirectionByte(d.x);
                r.direction[1] = obDirectionByte(d.y);
                r.direction[2] = obDirectionByte(d.z);
            }
        }
        r.position[0] = p.x;
        r.position[1] = p.y;
        r.position[2] = p.z;
        // An exact comparison of position only: a light that turns on the spot does not count as
        // moved, and the flag goes off at the first update without movement.
        const bool moved = old[0] != p.x || old[1] != p.y || old[2] != p.z;
        r.flags = static_cast<u8>(moved ? r.flags | OB_EMROW_MOVED : r.flags & ~OB_EMROW_MOVED);
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

constexpr i32 OB_FLARE_MIN_PIXELS = 4;
// The length of ModelEmitter::visibility; views beyond it get no smoothing.
constexpr i32 OB_EMITTER_VIEWS = 4;

// Word 0 of the emitter's texture row, -1 without one. The row index comes from the model
// file: one outside the model's rows is logged once and the flare takes its style's sprite.
i32 obEmitterTexture(const ModelEmitter* e, const ModelHeader* h) {
    if (e->textureRow < 0) return -1;
    const ModelTextureRow* rows = h ? h->textureRows.get() : nullptr;
    if (!rows || e->textureRow >= obTextureRowCount(rows)) {
        if (!s_textureRowLogged) logPrintf("emitter: texture row %d is not one of the model's\n", e->textureRow);
        s_textureRowLogged = true;
        return -1;
    }
    const u32 t = rows[e->textureRow].texture;
    return t == MODEL_TEXTURE_NONE ? -1 : static_cast<i32>(t);
}

// One flare sample point: its clip coordinates and where it lands on screen.
struct ObClipPoint {
    f32 x, y, z, w;
    // Strictly within the view volume. The w test comes first and also makes the later division by
    // w valid.
    bool inside() const { return w > 0.0f && x > -w && x < w && y > -w && y < w && z > -w && z < w; }
    // A volume twice as wide, so a centre just off screen can still show its sprite: with w = 10,
    // x = 15 fails inside() but passes here.
    bool nearView() const {
        const f32 w2 = 2.0f * w;
        return w > 0.0f && x >= -w2 && x < w2 && y >= -w2 && y < w2 && z >= -w2 && z < w2;
    }
};

ObClipPoint obToClip(const Matrix4* view, const f32 p[3]) {
    const Vector3 v = {p[0], p[1], p[2]};
    f32 c[4];
    mtxTransformPoint4(view, &v, c);
    return {c[0], c[1], c[2], c[3]};
}

void obScreenOf(const ObClipPoint& c, const Viewport& vp, f32* sx, f32* sy) {
    *sx = static_cast<f32>(vp.centreX) + c.x / c.w * static_cast<f32>(vp.halfWidth);
    *sy = static_cast<f32>(vp.centreY) - c.y / c.w * static_cast<f32>(vp.halfHeight);
}

// How squarely the emitter faces the camera: 0 turned away, 1 from 0.2 up.
f32 obEmitterFacing(const ModelEmitter* e, const Matrix4* model, const Vector3& camera) {
    Vector3 pos = {e->points[0][0], e->points[0][1], e->points[0][2]};
    Vector3 dir = {e->direction[0], e->direction[1], e->direction[2]};
    if (model) {
        mtxTransformPoint(model, &pos);
        mtxRotateVector(model, &dir);
    }
    const f32 dx = camera.x - pos.x, dy = camera.y - pos.y, dz = camera.z - pos.z;
    f32 dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Keeps the division below finite when the camera sits on the emitter.
    if (dist < 1e-3f) dist = 1e-3f;
    const f32 f = (dir.x * dx + dir.y * dy + dir.z * dz) / dist;
    if (!(f > 0.0f)) return 0.0f;
    // Rises in a straight line to full at 0.2, so 0.1 gives 0.5 and there is no jump at the limit.
    return f >= 0.2f ? 1.0f : f * 5.0f;
}

// Handles the kinds 1 and 2; obDrawFlare sets the intensity of flares and glows itself.
void obEmitterIntensity(ModelEmitter* e) {
    if (e->kind == 1) {
        e->intensity = e->baseIntensity;
    } else if (e->kind == 2 && gameTicks >= 1) {
        // When the low five bits of the random number are all zero the light dips to 160, which
        // the step below makes 168. It then climbs by 8 a call and is held at 255.
        if ((randNext() & 31) == 0) e->intensity = 160;
        const i32 up = e->intensity + 8;
        e->intensity = static_cast<u8>(up > 255 ? 255 : up);
        e->flickerState = 8;
    }
}

// A flare or glow: samples for a later frame's visibility, and the sprite of what an earlier
// frame saw.
void obDrawFlare(ModelEmitter* e, PropRecord* object, const ModelInstance* in, const ModelPart* part,
                 const Matrix4* view, const Matrix4* model, u32 idBase) {
    const CameraRecord* cam = currentCamera;
    const u32 viewIndex = static_cast<u32>(cam->index);
    // The view goes in the low four bits: idBase 3 in view 2 gives 0x32, so the same emitter is a
    // separate source in each view and draw slot.
    const u32 id0 = idBase << 4 | (viewIndex & 15);
    // Once this succeeds, every path below must reach flareEnd.
    if (!flareBegin(id0, obAddress(e), obAddress(in))) return;
    // Size follows the zoom: a field of view of 60 gives 1 and 30 gives 2. With more than one
    // player it is halved.
    f32 k = cam->fov > 0.0f ? 60.0f / cam->fov : 1.0f;
    if (lvGetNumPlayers() > 1) k *= 0.5f;
    const f32 spriteSize = k * e->sizeFactor;
    e->intensity = e->baseIntensity;

    f32 points[9][3];
    for (i32 i = 0; i < 5; ++i) std::memcpy(points[i], e->points[i], 12);
    // Points 5..8 lie halfway between the centre and each corner.
    for (i32 i = 1; i < 5; ++i)
        for (i32 c = 0; c < 3; ++c) points[4 + i][c] = (e->points[0][c] + e->points[i][c]) * 0.5f;
    const Viewport& vp = cam->viewport;
    bool seen = false;
    f32 centreX = 0.0f, centreY = 0.0f, centreScale = 0.0f;
    for (i32 i = 0; i < 9; ++i) {
        const ObClipPoint c = obToClip(view, points[i]);
        // The centre must be handled first: it sets the sprite's place and size and decides
        // whether anything is shown.
        if (i == 0) {
            // A flare too small on screen (or behind the eye) is dropped for this frame.
            centreScale = c.w > 0.0f ? spriteSize / c.w : 0.0f;
            // Leaving here keeps `seen` false and adds no samples. Glows are not held to the
            // minimum size.
            if (e->kind == 0 && centreScale < static_cast<f32>(OB_FLARE_MIN_PIXELS)) break;
            if (c.w > 0.0f) obScreenOf(c, vp, &centreX, &centreY);
            seen = c.nearView();
        }
        if (!c.inside()) continue;
        f32 sx, sy;
        obScreenOf(c, vp, &sx, &sy);
        // The weights add up to 100 + 4 x 40 + 4 x 60 = 500, so points covered or off screen lower
        // the result by their share.
        flareAddSample(sx, sy, c.z / c.w, i == 0 ? 100 : i < 5 ? 40 : 60);
    }

    if (seen) {
        const f32 facing = obEmitterFacing(e, model, cam->position);
        // 500 x 0.002 x 127 turns the full weight into 127, before the facing scales it down.
        i32 raw = static_cast<i32>(static_cast<f32>(flareQuery(id0, obAddress(e), obAddress(in))) * facing * 0.002f *
                                   127.0f);
        // Averages with the last value for this view, so a flare fades instead of blinking: from 0
        // towards 127 it goes 63, 95, 111. Only for objects with rotation mode 0.
        if (viewIndex < static_cast<u32>(OB_EMITTER_VIEWS) && object && object->rotationMode == 0) {
            e->visibility[viewIndex] = static_cast<u8>((e->visibility[viewIndex] + raw) / 2);
            raw = e->visibility[viewIndex];
        }
        // Even at full strength this stays within a byte: 255 x 127 / 256 = 126.
        const i32 intensity = e->intensity * raw / 256;
        if (intensity > 0 && e->kind == 3) {
            Vector3 at = {e->points[0][0], e->points[0][1], e->points[0][2]};
            if (const Matrix4* bone = obPartBoneMatrix(in, part)) mtxTransformPoint(bone, &at);
            if (object) {
                at.x += object->position[0];
                at.y += object->position[1];
                at.z += object->position[2];
            }
            flareDrawGlow(viewIndex, e->style, &at, intensity);
        } else if (intensity > 0) {
            // Brightness below 40 no longer shrinks the sprite. With intensity 100 and a centre
            // scale of 12.7 the size is 10.
            const i32 size = static_cast<i32>(static_cast<f32>(intensity > 40 ? intensity : 40) * centreScale / 127.0f);
            // The intensity goes into the lowest byte of the colour, below red, green and blue.
            flareAddSprite(viewIndex, obEmitterTexture(e, in->model), static_cast<u32>(e->style),
                           static_cast<i32>(centreX), static_cast<i32>(centreY), static_cast<f32>(size),
                           static_cast<f32>(size), e->colour | static_cast<u32>(intensity));
        }
    }
    flareEnd();
}

}  // namespace

void obDrawEmitters(PropRecord* object, i32, ModelPart* part, const Matrix4* view, const Matrix4* model,
                    u32 idBase) {
    ModelEmitter* e = obPartEmitters(part);
    // The instance comes from the object, so without an object no emitter is updated or drawn.
    const ModelInstance* in = object ? object->model.get() : nullptr;
    if (!e || !in || !view) return;
    for (i32 k = 0; k < part->emitterCount; ++k) {
        obEmitterIntensity(&e[k]);
        // obDrawFlare reads the current camera without a check, so the test has to be made here.
        if ((e[k].kind == 0 || e[k].kind == 3) && currentCamera) obDrawFlare(&e[k], object, in, part, view, model, idBase);
    }
}

// ---- Effects ----------------------------------------------------------------------------------

namespace {

// A flickering emitter's effect generator: at its centre through the part's bone matrix, or
// (without one) turned by the object's yaw on level 100 and set at the object's position.
void obSpawnPartEffects(ModelPart* part, i32 index, void* user) {
    // `user` is the instance given to obWalkParts; obSpawnEmitterEffects has already made sure it
    // has an owner.
    const ModelInstance* instance = static_cast<const ModelInstance*>(user);
    const PropRecord* owner = instance->owner;
    ModelEmitter* e = obPartEmitters(part);
    for (i32 k = 0; e && k < part->emitterCount; ++k) {
        if (e[k].kind != 2) continue;
        Vector3 p = {e[k].points[0][0], e[k].points[0][1], e[k].points[0][2]};
        if (const Matrix4* bone = obPartBoneMatrix(instance, part)) {
            mtxTransformPoint(bone, &p);
        } else {
            if (g_gameSetupCurrent.level == 100) {
                Matrix4 yaw;
                mtxRotationY(&yaw, owner->yaw * MATHS_DEG_TO_RAD);
                mtxRotateVector(&yaw, &p);
            }
            p.x += owner->position[0];
            p.y += owner->position[1];
            p.z += owner->position[2];
        }
        const f32 at[3] = {p.x, p.y, p.z};
        // The emitter's address goes along as a key, so several emitters of one object can be told
        // apart.
        fxGenCreate(static_cast<i32>(owner->handle), 1, e[k].style, at, owner->room, static_cast<i32>(obAddress(&e[k])),
                    index, 0);
    }
}

}  // namespace

void obSpawnEmitterEffects(ModelInstance* instance) {
    // The walk's callback reads the owner without checking it, so an instance without one stops
    // here.
    if (!instance || !instance->model || !instance->owner) return;
    obWalkParts(instance->model, 0, obSpawnPartEffects, instance);
}
