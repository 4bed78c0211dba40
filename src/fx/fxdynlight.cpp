// Dynamic lights and line strikes. Lights live one frame: owners add them during the
// update, the view's draw pass draws them over the room geometry inside their boxes as
// projected falloff textures and empties the list. Strikes are a ring of jagged ribbons.
#include "fx/dynlight.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/colour.h"
#include "core/gui.h"
#include "core/rand.h"
#include "model/obdraw.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "props/prop.h"

#include <cstring>

namespace {

constexpr i32 LIGHT_SPRITE = 327;
constexpr i32 STRIKE_SPRITE = 163;
constexpr u32 STRIKE_COLOUR = 0x7F50647Fu;
constexpr f32 STRIKE_WIDTH = 0.01f;
constexpr i32 STRIKE_POINTS = 16;
constexpr i32 BOX_ROOMS = 50;
constexpr i32 MAP_SMALL = 64, MAP_LARGE = 128;
constexpr u32 GEOMETRY_FLAGS = 7;

FxDynLight s_lights[FX_DYN_LIGHTS];
i32 s_lightCount;
i32 s_maps[2] = {-1, -1};
FxStrike s_strikes[FX_STRIKES];
i32 s_strikeCursor;

i32 mapIndex(i32 size) { return size == MAP_SMALL ? 0 : size == MAP_LARGE ? 1 : -1; }

void append(u8 kind, const Vector3* p, f32 rx, f32 ry, f32 rz, u32 colour, RtPaintFn paint, i32 size) {
    if (!p || s_lightCount >= FX_DYN_LIGHTS) return;
    const i32 m = mapIndex(size);
    FxDynLight& l = s_lights[s_lightCount++];
    l = FxDynLight{};
    l.kind = kind;
    l.position = *p;
    l.radii[0] = rx, l.radii[1] = ry, l.radii[2] = rz;
    l.colour = colour;
    l.mapSize = m >= 0 ? size : 0;
    l.paint = m >= 0 ? paint : nullptr;
    if (paint && m >= 0 && s_maps[m] >= 0) rtpaintAdd(s_maps[m], paint, 0, 0);
}

// World point -> texture coordinates of a light's projection, for geometry drawn in camera
// space: the view's camera-to-world matrix first.
void stageMatrix(i32 stage, const Matrix4* worldToTex) {
    Matrix4 m = *worldToTex;
    if (currentCamera && currentCamera->cameraToWorld) mtxMul(&m, currentCamera->cameraToWorld.get(), worldToTex);
    dlSetVavMatrix(stage, &m);
}

// u from x, v from z around the centre, with radii rx and rz.
Matrix4 projectXZ(const Vector3& c, f32 rx, f32 rz) {
    Matrix4 m;
    std::memset(&m, 0, sizeof m);
    m.m[0] = 1.0f / rx;
    m.m[9] = 1.0f / rz;
    m.m[12] = 0.5f - c.x / rx;
    m.m[13] = 0.5f - c.z / rz;
    m.m[15] = 1.0f;
    return m;
}

// u from y, v fixed at 0.5.
Matrix4 projectY(const Vector3& c, f32 ry) {
    Matrix4 m;
    std::memset(&m, 0, sizeof m);
    m.m[4] = 1.0f / ry;
    m.m[12] = 0.5f - c.y / ry;
    m.m[13] = 0.5f;
    m.m[15] = 1.0f;
    return m;
}

// The light's box and the rooms it overlaps.
i32 lightRooms(const FxDynLight& l, f32 box[6], i32 rooms[BOX_ROOMS]) {
    const f32 r[3] = {l.radii[0], l.kind == 1 ? l.radii[0] : l.radii[1], l.kind == 1 ? l.radii[0] : l.radii[2]};
    const f32 c[3] = {l.position.x, l.position.y, l.position.z};
    for (i32 k = 0; k < 3; ++k) box[k] = c[k] - r[k], box[3 + k] = c[k] + r[k];
    return bgFindRoomsInBox(box, rooms, BOX_ROOMS);
}

i32 mapTexture(const FxDynLight& l) {
    const i32 m = mapIndex(l.mapSize);
    return m >= 0 && l.paint ? s_maps[m] : -1;
}

// The light's colour laid onto the room geometry inside its box in the given blend and pass,
// colour writes on for the draw.
void drawLitGeometry(const FxDynLight& l, const f32 box[6], i32 n, const i32* rooms, i32 blend, i32 pass) {
    dlSetBlendMode(blend);
    dlSetDepthMode(4);
    const i32 oldWrite = dlSetColourWriteMode(1);
    dlSetConstColour(l.colour);
    fxDrawGeometryInBox(box, n, rooms, GEOMETRY_FLAGS, pass);
    dlSetColourWriteMode(oldWrite);
}

void drawEllipsoid(const FxDynLight& l) {
    f32 box[6];
    i32 rooms[BOX_ROOMS];
    const i32 n = lightRooms(l, box, rooms);
    if (n <= 0) return;
    const i32 sprite = guiGetSpriteTexture(LIGHT_SPRITE);
    const i32 map = mapTexture(l);
    if (map >= 0) rtpaintRun(map);
    const Matrix4 y = projectY(l.position, l.radii[1]), xz = projectXZ(l.position, l.radii[0], l.radii[2]);
    dlSetStageTexture(0, sprite);
    stageMatrix(0, &y);
    dlSetStageTexture(1, map >= 0 ? map : sprite);
    stageMatrix(1, &xz);
    drawLitGeometry(l, box, n, rooms, 28, 1);
}

void drawColumn(const FxDynLight& l) {
    f32 box[6];
    i32 rooms[BOX_ROOMS];
    const i32 n = lightRooms(l, box, rooms);
    if (n <= 0) return;
    const i32 map = mapTexture(l);
    if (map >= 0) rtpaintRun(map);
    const Matrix4 xz = projectXZ(l.position, l.radii[0], l.radii[0]);
    dlSetStageTexture(0, map >= 0 ? map : guiGetSpriteTexture(LIGHT_SPRITE));
    stageMatrix(0, &xz);
    drawLitGeometry(l, box, n, rooms, 2, 2);
    if (map >= 0) rtpaintFinish(map);
}

void addStrike(u8 kind, const Vector3* start, const Vector3* end) {
    if (!start || !end) return;
    FxStrike& s = s_strikes[s_strikeCursor];
    s.kind = kind;
    s.shape = static_cast<u8>(arcShapeRandom() & (ARC_SHAPE_COUNT - 1));
    s.start = *start;
    s.end = *end;
    s_strikeCursor = (s_strikeCursor + 1) % FX_STRIKES;
}

}  // namespace

// ---- Lights ---------------------------------------------------------------------------------------

void fxLightReset() {
    emGetSharedRenderTexture(MAP_SMALL, MAP_SMALL, nullptr, &s_maps[0]);
    emGetSharedRenderTexture(MAP_LARGE, MAP_LARGE, nullptr, &s_maps[1]);
    s_lightCount = 0;
}

void fxLightResetHook() { fxLightReset(); }

void fxLightAdd(const Vector3* position, f32 rx, f32 ry, f32 rz, u32 colour, RtPaintFn paint, i32 size) {
    append(0, position, rx, ry, rz, colour, paint, size);
}

void fxLightAddEllipsoid(const Vector3* position, f32 rx, f32 ry, f32 rz, u32 colour) {
    fxLightAdd(position, rx, ry, rz, colour, nullptr, 0);
}

void fxLightAddSphere(const Vector3* position, f32 radius, u32 colour) {
    fxLightAddEllipsoid(position, radius, radius, radius, colour);
}

void fxLightAddColumn(const Vector3* position, f32 radius, u32 colour, RtPaintFn paint, i32 size) {
    append(1, position, radius, radius, radius, colour, paint, size);
}

void fxLightDrawAll() {
    // With the switch off the list is kept: once five are held, further lights are refused.
    if (!g_fxDynlmap) return;
    const i32 oldDepth = dlSetDepthMode(-1);
    const i32 oldBlend = dlGetBlendMode();
    const i32 oldCull = dlSetCullMode(1);
    // The stages the lights project through are the view's again afterwards: the draws
    // that follow take their textures and texture matrices as they find them.
    i32 oldStages[3];
    for (i32 k = 0; k < 3; ++k) oldStages[k] = dlGetStageTexture(k);
    Matrix4 oldMatrices[2];
    dlGetVavMatrix(0, &oldMatrices[0]);
    dlGetVavMatrix(1, &oldMatrices[1]);
    dlSetBlendMode(8);
    for (i32 i = 0; i < s_lightCount; ++i)
        if (s_lights[i].kind == 0) drawEllipsoid(s_lights[i]);
    for (i32 i = 0; i < s_lightCount; ++i)
        if (s_lights[i].kind == 1) drawColumn(s_lights[i]);
    dlSetVavMatrix(0, &oldMatrices[0]);
    dlSetVavMatrix(1, &oldMatrices[1]);
    for (i32 k = 0; k < 3; ++k) dlSetStageTexture(k, oldStages[k]);
    dlSetBlendMode(oldBlend);
    dlSetDepthMode(oldDepth);
    dlSetCullMode(oldCull);
    s_lightCount = 0;
}

i32 fxLightCount() { return s_lightCount; }
const FxDynLight* fxLightAt(i32 index) { return index >= 0 && index < s_lightCount ? &s_lights[index] : nullptr; }

i32 fxLightMapTexture(i32 size) {
    const i32 m = mapIndex(size);
    return m >= 0 ? s_maps[m] : -1;
}

// The room objects of the rooms are drawn again with the box set, so that the drawing layer
// clips them to it and the caller's stages project the light onto them. Only those this view
// has drawn are: a room the view does not see gets no light laid over the picture.
void fxDrawGeometryInBox(const f32 box[6], i32 roomCount, const i32* rooms, u32, i32 mode) {
    if (!box || !rooms || roomCount <= 0) return;
    const u32 viewBit = 1u << ((currentCamera ? currentCamera->index : 0) & 15);
    dlSetBox(box);
    const u32 oldMode = dlSetBoxMode(static_cast<u32>(mode));
    for (i32 i = 0; i < roomCount; ++i) {
        i32 count = 0;
        PropRecord* const* list = propRoomDrawList(rooms[i], &count);
        for (i32 k = 0; list && k < count; ++k) {
            PropRecord* p = list[k];
            if (!p || p->type != PROP_TYPE_ROOM || !p->model) continue;
            if (!(p->viewMask & viewBit) || (p->flags & PROP_FLAG_CULLED)) continue;
            obDrawInstance(p->model, 0, 1, 0);
        }
    }
    dlSetBoxMode(oldMode);
}

void fxDynLightAddBox(const Vector3* position, f32 a, f32 b, f32 c, u32 colour) {
    fxLightAddEllipsoid(position, a, b, c, colour);
}
void fxDynLightAddBoxPainted(const Vector3* position, f32 a, f32 b, f32 c, u32 colour, RtPaintFn paint, i32 size) {
    fxLightAdd(position, a, b, c, colour, paint, size);
}

// ---- The level hooks -------------------------------------------------------------------------------

void dynlightLevelReset() { fxLightResetHook(); }
void dynlightLevelRestart() { fxLightResetHook(); }
void dynlightDraw() { fxLightDrawAll(); }

// ---- Line strikes ----------------------------------------------------------------------------------

void fxStrikeAllocate() { fxStrikeReset(); }

void fxStrikeReset() {
    std::memset(s_strikes, 0, sizeof s_strikes);
    s_strikeCursor = 0;
}

void fxStrikeTick() {
    for (FxStrike& s : s_strikes)
        if (s.kind == 1) s.kind = 0;
    s_strikeCursor = 0;
}

void fxStrikeAddOnce(const Vector3* start, const Vector3* end) { addStrike(1, start, end); }
void fxStrikeAddKeep(const Vector3* start, const Vector3* end) { addStrike(2, start, end); }

void fxStrikeDrawAll() {
    bool any = false;
    for (const FxStrike& s : s_strikes) any = any || s.kind != 0;
    if (!any) return;
    const i32 oldBlend = dlSetBlendMode(2);
    const i32 oldDepth = dlSetDepthMode(2);
    const i32 texture = guiGetSpriteTexture(STRIKE_SPRITE);
    for (const FxStrike& s : s_strikes) {
        if (s.kind == 0) continue;
        const f32 jitter = randFxFloat();
        arcPlace(s.shape, 0.5f + 0.5f * jitter, &s.start, &s.end);
        chrDrawRibbon(STRIKE_WIDTH, &arcPoints[0].x, nullptr, STRIKE_POINTS, texture, STRIKE_COLOUR, 1);
    }
    dlSetBlendMode(oldBlend);
    dlSetDepthMode(oldDepth);
}

const FxStrike* fxStrikeAt(i32 index) { return index >= 0 && index < FX_STRIKES ? &s_strikes[index] : nullptr; }
i32 fxStrikeCursor() { return s_strikeCursor; }
