// Health bars: each player character's bar record follows its health and psychic energy in
// twenty steps each and keeps a display timer (the power meter glows with it); the bar drawn
// in the world is a small quad over a character's head, turned to the camera, whose fill
// empties toward its right end and turns from yellow to red.
#include "hud/hud.h"
#include "hud/markerprop.h"

#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrenergy.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/time.h"
#include "fx/chrfade.h"
#include "model/obhead.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"

#include <cmath>

namespace {

constexpr f32 SHOW_SECONDS = 2.0f;
constexpr i32 LEVEL_BARS = 100;
constexpr i32 GAME_MODE_STORY = 2;
constexpr f32 HEAD_CLEARANCE = 0.6f;
constexpr f32 DEGREES_TO_RADIANS = 0.017453292f;
constexpr f32 RADIANS_TO_DEGREES = 57.29578f;

// Step i is set while the value is at least this share of its maximum.
constexpr f32 HEALTH_THRESHOLDS[HUD_BAR_STEPS] = {1.0f,  0.97f, 0.94f, 0.9f,  0.86f, 0.82f, 0.78f,
                                                  0.74f, 0.7f,  0.66f, 0.62f, 0.57f, 0.53f, 0.48f,
                                                  0.43f, 0.37f, 0.3f,  0.2f,  0.1f,  0.0001f};
constexpr f32 PSI_THRESHOLDS[HUD_BAR_STEPS] = {1.0f,  0.95f, 0.9f,  0.85f, 0.8f,  0.75f, 0.7f,
                                               0.65f, 0.6f,  0.55f, 0.5f,  0.45f, 0.4f,  0.35f,
                                               0.3f,  0.25f, 0.2f,  0.15f, 0.1f,  0.05f};

i32 healthStep(const PropRecord* p, i32 i) { return p->health >= HEALTH_THRESHOLDS[i] * p->maxHealth ? 1 : 0; }

// Only characters have psychic energy: any other prop keeps its psi steps at 0.
i32 psiStep(const PropRecord* p, i32 i) {
    if (!chrRecordOf(p)) return 0;
    f32 energy = 0.0f, maximum = 0.0f;
    chrGetPsiEnergy(p, &energy, &maximum);
    return energy >= PSI_THRESHOLDS[i] * maximum ? 1 : 0;
}

HudBar* barOf(const PropRecord* p) { return p ? static_cast<HudBar*>(p->hudMarker.get()) : nullptr; }

bool stepsMatch(const HudBar& b, const PropRecord* p) {
    for (i32 i = 0; i < HUD_BAR_STEPS; ++i)
        if (b.healthSteps[i] != healthStep(p, i) || b.psiSteps[i] != psiStep(p, i)) return false;
    return true;
}

// A corner of the bar (x across, y up) placed in the world.
void barVertex(const Matrix4& turn, const Vector3& base, f32 x, f32 y, u32 rgba) {
    Vector3 v{x, 0.0f, 0.0f};
    mtxTransformPoint(&turn, &v);
    const f32 p[3] = {v.x + base.x, base.y + y, v.z + base.z};
    dlVertexPos3fv(p);
    dlVertexColour(dlRgbaToArgb(rgba));
}

void barQuad(const Matrix4& turn, const Vector3& base, f32 left, f32 top, f32 right, f32 bottom, u32 leftRgba,
             u32 rightRgba) {
    dlBegin(2, 130, 0, 4, -1);
    barVertex(turn, base, left, top, leftRgba);
    barVertex(turn, base, right, top, rightRgba);
    barVertex(turn, base, left, bottom, leftRgba);
    barVertex(turn, base, right, bottom, rightRgba);
    dlEnd();
}

}  // namespace

HudBar* hudBarAlloc() {
    if (g_hudBarsUsed < 0 || g_hudBarsUsed >= HUD_BAR_POOL) return nullptr;
    return &g_hudBars[g_hudBarsUsed++];
}

void hudBarInit(HudBar* bar, const PropRecord* prop) {
    if (!bar || !prop) return;
    bar->displayTimer = 0.0f;
    for (i32 i = 0; i < HUD_BAR_STEPS; ++i) {
        bar->healthSteps[i] = healthStep(prop, i);
        bar->psiSteps[i] = psiStep(prop, i);
    }
}

void hudResetHealthDisplay(const PlayerRecord* player) {
    if (!player || player->playerNum < 0) return;
    const PropRecord* chr = player->chrProp;
    if (HudBar* bar = barOf(chr)) hudBarInit(bar, chr);
}

// A step that no longer matches is left to the next bar tick, which shows the bar itself.
void hudShowHealthBar(i32 player, f32) {
    const PlayerRecord* p = playerGet(player);
    const PropRecord* chr = p ? p->chrProp.get() : nullptr;
    HudBar* bar = barOf(chr);
    if (bar && stepsMatch(*bar, chr)) bar->displayTimer = SHOW_SECONDS;
}

void hudBarTick(HudBar* bar, PropRecord* prop) {
    if (!bar || !prop) return;
    if (bar->displayTimer > 0.0f) bar->displayTimer -= frameStepF / 60.0f;
    for (i32 i = 0; i < HUD_BAR_STEPS; ++i) {
        const i32 h = healthStep(prop, i), s = psiStep(prop, i);
        if (h != bar->healthSteps[i] || s != bar->psiSteps[i]) {
            bar->healthSteps[i] = h;
            bar->psiSteps[i] = s;
            bar->displayTimer = SHOW_SECONDS;
        }
    }
}

// Straight above the character the ground direction is none: the bar keeps yaw 0. A maximum
// of 0 reads as empty, and the fill stays inside the background however far the health
// runs past its ends.
void hudDrawBar(const PropRecord* prop, const f32* cameraPos, f32 headY, f32 fade) {
    if (!prop || !cameraPos) return;
    const f32 f = fade > 0.0f ? (fade < 1.0f ? fade : 1.0f) : 0.0f;
    const u32 a = static_cast<u32>(f * 60.0f);
    f32 dx = prop->position[0] - cameraPos[0], dz = prop->position[2] - cameraPos[2];
    const f32 len = std::sqrt(dx * dx + dz * dz);
    f32 yaw = 0.0f;
    if (len > 0.0f) {
        dz /= len;
        yaw = std::acos(dz < -1.0f ? -1.0f : (dz > 1.0f ? 1.0f : dz)) * RADIANS_TO_DEGREES;
        if (prop->position[0] < cameraPos[0]) yaw = -yaw;
    }
    Matrix4 turn;
    mtxRotationY(&turn, yaw * DEGREES_TO_RADIANS);
    Vector3 offset{-0.05f, 0.0f, 0.17f};
    mtxTransformPoint(&turn, &offset);
    const Vector3 base{prop->position[0] + offset.x, headY + prop->position[1] + HEAD_CLEARANCE,
                       prop->position[2] + offset.z};
    f32 h = prop->maxHealth > 0.0f ? prop->health / prop->maxHealth : 0.0f;
    h = h > 0.0f ? (h < 1.0f ? h : 1.0f) : 0.0f;
    const i32 depth = dlSetDepthMode(2);
    barQuad(turn, base, -0.51f, 0.01f, 0.51f, -0.21f, a, a);
    const u32 green = static_cast<u32>(107.0f * h + 20.0f);
    barQuad(turn, base, 0.5f - h, 0.0f, 0.5f, -0.2f, 0x7F001400u | (green << 16) | a, 0x7F141400u | a);
    dlSetDepthMode(depth);
}

void hudDrawWorldBars() {
    if (g_gameSetupCurrent.level != LEVEL_BARS || g_gameSetupCurrent.gameMode != GAME_MODE_STORY) return;
    const CameraRecord* cam = currentCamera;
    if (!cam) return;
    const PropRecord* own = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    const i32 players = playerGetCount();
    const f32 camPos[3] = {cam->position.x, cam->position.y, cam->position.z};
    i32 index = 0;
    for (PropRecord* p = chrActiveFirst(); p; p = chrActiveNext(p), ++index) {
        if (index < players || p == own || !barOf(p)) continue;
        if (!(p->viewMask & (1u << (cam->index & 31)))) continue;
        const ChrRecord* chr = chrRecordOf(p);
        const f32 fade = chr ? fxChrGetFade(chr->fxBlock) : 1.0f;
        hudDrawBar(p, camPos, obHeadBoneY(p->model), fade);
    }
}
