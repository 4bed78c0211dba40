// The first-person gun pass: the player's own room drawn after the world with its own
// projection and a fresh depth range, so the gun never sinks into walls; the draw messages of
// the gun models; and the sniper rifles' scope through the remote view.
#include "weapon/gunfp.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/chrfade.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "player/player.h"
#include "player/playergun.h"
#include "player/playergunhands.h"
#include "player/playershot.h"
#include "props/prop.h"
#include "props/propmirror.h"
#include "sound/sound.h"
#include "sound/soundwin32.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"
#include "weapon/gunplayer.h"
#include "weapon/gunpropdraw.h"
#include "world/floor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr f32 FP_FOV = 45.0f, FP_NEAR = 0.15f, FP_FAR = 1800.0f;
// Below this camera field of view, in degrees, gunDrawFirstPerson draws no gun at all.
constexpr f32 FP_MIN_CAMERA_FOV = 13.5f;
// Each player's gun models sit in a room of their own: player 0 in 252, player 3 in 255. A
// negative player number gives 256.
constexpr i32 FP_ROOM_BASE = 252, FP_ROOM_NONE = 256;
constexpr u32 PROP_TYPE_HELD_MODEL = 16;
// Small but not zero, so a hidden part's matrix shrinks to almost nothing without becoming
// singular.
constexpr f32 HIDDEN_SCALE = 0.0001f;
constexpr i32 SCOPE_HOLD_TICKS = 48;
constexpr i32 SCOPE_FRAMES_MAX = 3;
constexpr i32 SCOPE_LENS_SLOT = 6;
constexpr i32 SCOPE_DEF_SCREEN_ONLY = 163;
constexpr u32 SCOPE_FLAG_NO_LENS = 0x200;
constexpr u32 PLAYER_FLAG_ZOOM = 0x4, PLAYER_FLAG_SCOPE_RINGS = 0x8;
constexpr i32 SPRITE_RETICLE = 484, SPRITE_RING_A = 485, SPRITE_RING_B = 486, SPRITE_SCOPE = 350;
constexpr u32 QUAD_WHITE = 0x7F7F7F7Fu;  // the texture as it is (0x7f: full strength)
constexpr i32 SOUND_SHOT_A = 2820, SOUND_SHOT_B = 2821;
constexpr i32 SCOPE_GUN_QUIET = 19;
constexpr u32 TAG_SNIPER = 0x534E5052u;  // "SNPR", high byte first
constexpr f32 SNIPER_SOUND_RANGE = 100.0f;
constexpr i32 TK_QUERY_VALUE = 91;
constexpr f32 SCOPE_LAG = 0.1f;
constexpr f32 SCOPE_UNPOSED_REACH = 1.5f;  // the eye half a unit before the player's
constexpr f32 TWO_PI = 6.2831855f;
constexpr i32 FP_SKIN_SLOT = 0;

// The state of one scope, shared by all players and kept between frames. gunScopeView fills it,
// and the two draw hooks read it later when the remote view is drawn.
struct ScopeState {
    // Lens pictures drawn since the last reset, counted by lensHook up to SCOPE_FRAMES_MAX. Light
    // is measured from 2 on, and the screen picture is drawn at 3.
    u8 frames;
    f32 light;
    // Distance from the scope's eye to the ray's hit; -1 means no hit and blanks the readout.
    f32 range;
    i32 hold;
    // First stage of the zoom easing; the player's scopeZoom follows this value, not the goal
    // itself.
    f32 zoom;
    u32 target;
    // Level tick of the last showing. The start value of -1000 makes the gap exceed 600 even at
    // level tick 0, so the light starts afresh.
    i32 lastShown;
    i32 probe;
    CameraSetup view;
    u32 viewFlags;
    GunScopeDisplay display;
    char rangeText[32];
};
ScopeState s_scope = {0, 0.0f, -1.0f, 0, 0.0f, 0, -1000, -1, {}, 0, {}, {}};

i32 ftol(f32 v) { return static_cast<i32>(v); }

// Searches both hands of every player. A null model would match the first empty hand, so callers
// must pass a real one.
PlayerRecord* playerOfFpModel(const PropRecord* model) {
    for (i32 i = 0; i < playerGetCount(); ++i)
        if (PlayerRecord* p = playerGet(i))
            for (const PlayerGunHand& h : p->gunHand)
                if (h.fpModel.get() == model) return p;
    // A model that is in nobody's hand counts as the current player's.
    return currentPlayer;
}

// The player hand whose third-person model this is.
bool handOfModel(const PropRecord* model, PlayerGunHand** playerHand, ChrGunHand** hand, PlayerRecord** player) {
    // Compares with the gun prop in the character's hand, not the first-person model. The three
    // outputs are written only when the result is true.
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* p = playerGet(i);
        ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
        if (!chr) continue;
        for (i32 k = 0; k < 2; ++k) {
            ChrGunHand* h = gunChrHand(chr, k);
            if (h && h->gunProp.get() == model) {
                *playerHand = &p->gunHand[k];
                *hand = h;
                *player = p;
                return true;
            }
        }
    }
    return false;
}

void setSkin(PropRecord* model, i32 slot, i32 skin) {
    ModelInstance* in = model ? model->model.get() : nullptr;
    if (in) obSetInstanceTexture(in, slot, skin);
}

// The scope's ray from the eye: the level and the objects; 1 with the hit point.
bool scopeRay(const Vector3* eye, const Vector3* delta, Vector3* hit) {
    // Without a room to start from there is nothing to trace, and the ray counts as a miss.
    const i32 room = floorFindRoom(eye, 0.5f, 0.5f);
    if (room <= 0) return false;
    Vector3 normal;
    return propRayTestRoomWorld(room, eye, delta, 0, hit, &normal, nullptr, 0x10000u) != nullptr;
}

// A sound at the listener with its volume pair: the louder of the two is its volume.
void playSided(i32 id, i32 a, i32 b) {
    // A negative handle means there is no sound to set the volume on.
    const SoundHandle h = gunSoundAt(id, nullptr, 0, 0.0f, 1.0f);
    if (h >= 0) soundSetVolume(h, a, b);
}

// Ends the remote view and forgets the target, but leaves the frame count, light, hold and zoom as
// they are; gunScopeReset clears the first three.
void scopeReset() {
    camRemoteViewReset();
    s_scope.target = 0;
    s_scope.lastShown = -1000;
}

// Declared ahead because gunScopeView installs both as callbacks and they are defined after it.
void lensHook();
void screenHook(f32 out, f32 in);

}  // namespace

// ---- The first-person pass ------------------------------------------------------------------------

void gunDrawFirstPerson() {
    PlayerRecord* p = currentPlayer;
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    if (!chr || !hudShowsGunModel() || !currentCamera || currentCamera->fov < FP_MIN_CAMERA_FOV) return;
    // The skin value (nothing but a level reset sets it, to -1) goes into the skin slot.
    const i32 skin = p->gunHand[1].skinSlot;
    if (skin >= 0)
        for (PlayerGunHand& h : p->gunHand) setSkin(h.fpModel.get(), FP_SKIN_SLOT, skin);
    // The projection changes only when hand B holds a gun and the viewport has a width, which the
    // aspect divides by. Otherwise the camera's projection stays.
    const Viewport* vp = g_viewCurrent;
    if (chr->handB.gun >= 0 && vp && vp->width > 0) {
        Matrix4 proj;
        mtxPerspective(&proj, gunFpAspect(vp), FP_FOV * MATHS_DEG_TO_RAD, FP_NEAR, FP_FAR);
        dlSetProjection(&proj);
    }
    viewSave();
    // Moves the pass into the near depth layer. The viewSave before it pairs with the
    // viewSwapSaved below, so no return may come between them.
    viewSetDepthCurrent(gunNearDepthBase(), NEAR_LAYER_DEPTH_RANGE, 0.0f);
    viewApplyCurrent();
    const i32 room = p->playerNum >= 0 ? FP_ROOM_BASE + p->playerNum : FP_ROOM_NONE;
    const i32 oldOption = obSetDrawOptionStub(1);
    // The same room is drawn three times, in the order 0, 2, 1, each pass under its own depth
    // mode.
    dlSetBlendMode(0);
    dlSetDepthMode(4);
    propDrawRoom(room, 0);
    dlSetBlendMode(1);
    dlSetDepthMode(5);
    propDrawRoom(room, 2);
    dlSetDepthMode(2);
    propDrawRoom(room, 1);
    obSetDrawOptionStub(oldOption);
    // Sent while the gun projection and depth layer are still in force, so whatever a handler
    // draws lines up with the gun models.
    gunDrawHandMessage(&p->gunHand[0], &chr->handA);
    gunDrawHandMessage(&p->gunHand[1], &chr->handB);
    viewSwapSaved();
    viewApplyCurrent();
    // The view swap is followed by the camera's own projection, or later drawing would keep the 45
    // degree one.
    if (currentCamera->projection) dlSetProjection(currentCamera->projection.get());
}

f32 gunFpAspect(const Viewport* vp) {
    // Height over width: the inverse of the camera's, which the guns' offsets are made for.
    const f32 w = vp && vp->width > 0 ? static_cast<f32>(vp->width) : 1.0f;
    const f32 h = vp ? static_cast<f32>(vp->height) : 1.0f;
    // The constants cancel out (200 / 200), leaving h / w: 800 by 600 gives 0.75. A null viewport
    // gives 1.
    return 600.0f * 0.33333334f / (800.0f * 0.25f) * h / w;
}

f32 gunNearDepthBase() { return NEAR_LAYER_DEPTH_BASE; }

// Tells the gun's handler that its model was drawn. A holder whose fade has reached 1 suppresses
// the message; a hand without a holder still sends it.
void gunDrawHandMessage(PlayerGunHand* playerHand, ChrGunHand* hand) {
    if (!hand || hand->gun < 0) return;
    ChrRecord* holder = hand->owner.get();
    const PropRecord* obj = holder ? holder->obj.get() : nullptr;
    const void* fx = obj ? propChrFx(obj) : nullptr;
    if (!holder || fxChrGetFade(fx) >= 1.0f) gunCallHandler(GUN_MSG_DRAWN, hand->gun, playerHand, hand, nullptr);
}

// Reacts to pass 1 alone, so a model drawn in several passes sends one message. The null test
// matters, since handOfModel would match null with an empty hand.
void gunPropDrawHook(PropRecord* prop, i32 pass) {
    if (!prop || pass != 1) return;
    PlayerGunHand* playerHand = nullptr;
    ChrGunHand* hand = nullptr;
    PlayerRecord* p = nullptr;
    if (!handOfModel(prop, &playerHand, &hand, &p)) return;
    // In the player's own snapped view gunDrawFirstPerson sends this message, so sending it here
    // too would run the handler twice.
    const bool ownFirstPerson = p && p->view.get() == currentCamera && currentCamera && (currentCamera->flags & CAM_FLAG_SNAP);
    if (!ownFirstPerson) gunDrawHandMessage(playerHand, hand);
}

void gunHidePart(PropRecord* prop) {
    if (!prop || prop->type != PROP_TYPE_HELD_MODEL) return;
    const PlayerRecord* p = playerOfFpModel(prop);
    const ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    // Hand B's gun names the part, whichever hand the model belongs to.
    const GunDef* g = chr ? gunDef(chr->handB.gun) : nullptr;
    ModelInstance* in = prop->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    // No hand-1 gun, no part named, or a part the model does not have: nothing to hide.
    if (!g || g->hiddenPart < 0 || !h || !in->boneMatrices || g->hiddenPart >= h->partCount) return;
    const i32 bone = obPart(h, g->hiddenPart)->bone;
    // The bone index is checked against the larger of the two counts before it is used to reach
    // into the matrix array.
    const i32 slots = h->skin > h->partCount ? h->skin : h->partCount;
    if (bone < 0 || bone >= slots) return;
    Matrix4* m = reinterpret_cast<Matrix4*>(in->boneMatrices.get()) + bone;
    // Scales only the upper 3 by 3, so the part shrinks in place. The change is made in the posed
    // matrices themselves; a second call on the same pose shrinks them again.
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c) m->m[r * 4 + c] *= HIDDEN_SCALE;
}

// ---- The scope ------------------------------------------------------------------------------------

void gunScopeReset() {
    // Creates the 8 by 8 probe that gunScopeView measures light from, so this must run before the
    // scope is shown. Zoom and target are left alone.
    emCreateRenderTexture(8, 8, &s_scope.probe);
    s_scope.frames = 0;
    s_scope.light = 0.0f;
    s_scope.lastShown = -1000;
    s_scope.hold = 0;
    s_scope.range = -1.0f;
}

// Returns 1 for a message it has dealt with and 0 for the rest. What `out` points to depends on
// the message: a float for the lag, an integer for the query.
u32 gunHandlerScope(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    switch (message) {
    case GUN_MSG_PRELOAD:
        for (i32 row : {SPRITE_RETICLE, SPRITE_RING_A, SPRITE_RING_B, SPRITE_SCOPE}) guiLoadSprite(row);
        soundForgetId(SOUND_SHOT_A);
        soundForgetId(SOUND_SHOT_B);
        return 1;
    case GUN_MSG_MODELS_MADE:
        // Starts the easing from the player's stored zoom, so a newly made model does not make the
        // picture jump.
        if (const PlayerRecord* p = currentPlayer) s_scope.zoom = p->scopeZoom;
        s_scope.target = 0;
        s_scope.lastShown = -1000;
        return 1;
    case GUN_MSG_FP_FREE:
    case GUN_MSG_SCOPE_DROP:
        scopeReset();
        return 1;
    case GUN_MSG_LAG:
        if (out) *static_cast<f32*>(out) = SCOPE_LAG;
        return 1;
    case GUN_MSG_HAND_TICK:
        gunScopeUpdate(playerHand, hand);
        return 1;
    case GUN_MSG_QUERY:
        if (out) *static_cast<i32*>(out) = TK_QUERY_VALUE;
        return 1;
    case GUN_MSG_FIRE_SOUND: {
        // The quiet gun and a missing hand report the message as not handled.
        if (!hand || hand->gun == SCOPE_GUN_QUIET) return 0;
        ChrRecord* chr = gunHandOwner(hand);
        // The player's shot: one sound on each side.
        if (chr && chrIsPlayer(chr)) {
            playSided(SOUND_SHOT_A, 100, 0);
            playSided(SOUND_SHOT_B, 0, 100);
            return 1;
        }
        // A sniper of the level's own: its shot carries far from its muzzle.
        const ChrSpawnDef* def = chr ? static_cast<const ChrSpawnDef*>(chr->def.get()) : nullptr;
        if (def && def->w[0] == TAG_SNIPER) {
            const Vector3 at = {hand->muzzle[0], hand->muzzle[1], hand->muzzle[2]};
            // The handle is kept in the hand, unlike those of the player's pair of sounds.
            hand->fireSound = static_cast<i32>(gunSoundAt(SOUND_SHOT_B, &at, 0, SNIPER_SOUND_RANGE, 1.0f));
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Runs on each hand tick: decides whether the scope is shown and sets the zoom flag, lets
// gunScopeView aim the remote view, then puts its texture on the gun's lens.
void gunScopeUpdate(PlayerGunHand* playerHand, ChrGunHand* hand) {
    PlayerRecord* p = currentPlayer;
    if (!playerHand || !hand || !p || !playerHand->fpModel) return;
    PropRecord* fp = playerHand->fpModel.get();
    bool lens = true;
    if (!playerFireIsFirstPerson()) {
        // Outside first person, an animated gun shows the scope only while aimed or shooting.
        // Dropping the frame count makes the picture warm up again afterwards.
        if (playerHand->animState != GUN_ANIM_AIMED && playerHand->animState != GUN_ANIM_SHOT && gunFpAnimated(fp)) {
            camRemoteViewReset();
            s_scope.frames = 0;
        } else {
            if (playerGetActivePowerTarget()) p->flags |= PLAYER_FLAG_ZOOM;
            else p->flags &= ~PLAYER_FLAG_ZOOM;
            gunScopeView(1, p);
        }
    } else {
        const f32 axis = playerZoomAxis(p);
        // Between -0.6 and 0.6 the flag keeps its value, so the zoom stays put when the stick is
        // released.
        if (axis > 0.6f) p->flags |= PLAYER_FLAG_ZOOM;
        else if (axis < -0.6f) p->flags &= ~PLAYER_FLAG_ZOOM;
        lens = fp->def != SCOPE_DEF_SCREEN_ONLY;
        gunScopeView(lens ? 1 : 0, p);
    }
    if (ModelInstance* in = fp->model.get()) obSetInstanceTexture(in, SCOPE_LENS_SLOT, camRemoteViewGetTexture());
    PropRecord* target = playerGetActivePowerTarget();
    // Stored after gunScopeView, which compares the current target with this one to notice a
    // change. Stored earlier, the two would always match and no hold would start.
    s_scope.target = target ? target->handle : 0;
}

// Works out the eye, the look point and the zoom goal, measures the light, eases the zoom, then
// hands the view and its hooks to the remote view. The order matters: each part uses results of
// the one before.
void gunScopeView(i32 lens, PlayerRecord* p) {
    if (!p) return;
    s_scope.viewFlags = lens ? 0u : SCOPE_FLAG_NO_LENS;
    ChrRecord* chr = chrRecordOf(p->chrProp.get());
    f32 goal = 0.0f;
    Vector3 eye, at;
    // Taken before the countdown below, so the light still rests in the tick in which the hold
    // runs out.
    const bool inHold = s_scope.hold > 0;
    if (playerFireIsFirstPerson()) {
        eye = p->eye;
        goal = (p->flags & PLAYER_FLAG_ZOOM) ? 1.0f : 0.0f;
        Vector3 aim;
        // Without an aim point the scope looks at a point one step along the player's look.
        if (playerGetAimTargetPoint(p, &aim)) at = aim;
        else at = {eye.x + p->lookDir.x, eye.y + p->lookDir.y, eye.z + p->lookDir.z};
        s_scope.range = -1.0f;
    } else {
        Vector3 m = {0, 0, 0}, d = {0, 0, 1};
        if (chr) {
            // The muzzle of this frame. A gun not posed in any view has none: the scope looks
            // along the player's look from just before his eyes, not from wherever the gun's last
            // shot left its muzzle.
            if (gunModelPosed(chr->handB.gunProp.get())) {
                gunMuzzleAim(&chr->handB, &d);
                m = {chr->handB.muzzle[0], chr->handB.muzzle[1], chr->handB.muzzle[2]};
            } else {
                d = p->lookDir;
                m = {p->eye.x + SCOPE_UNPOSED_REACH * d.x, p->eye.y + SCOPE_UNPOSED_REACH * d.y,
                     p->eye.z + SCOPE_UNPOSED_REACH * d.z};
            }
        }
        // The eye sits one step behind the starting point: for an unposed gun 1.5 - 1 = 0.5 in
        // front of the player's eye.
        eye = {m.x - d.x, m.y - d.y, m.z - d.z};
        PropRecord* self = p->chrProp.get();
        const u32 saved = self ? self->flags & 0x20u : 0;
        // Bit 0x20 of the player's prop is cleared for the ray only. Only a bit that was set
        // before is put back.
        if (self) self->flags &= ~0x20u;
        Vector3 hit;
        const f32 reach = 1000.0f;
        const Vector3 delta = {d.x * reach, d.y * reach, d.z * reach};
        const bool hitSomething = scopeRay(&eye, &delta, &hit);
        if (self) self->flags |= saved;
        PropRecord* target = playerGetActivePowerTarget();
        if (target) {
            // A new target holds the zoom goal at 0 for 48 ticks. At 2 ticks a frame that takes 24
            // calls, this one included; the count may end below zero, hence the tests for > 0.
            if (target->handle != s_scope.target) s_scope.hold = SCOPE_HOLD_TICKS;
            if (s_scope.hold > 0) {
                s_scope.hold -= gameTicks;
                goal = 0.0f;
            } else {
                const f32 dx = target->position[0] - eye.x, dy = target->position[1] - eye.y, dz = target->position[2] - eye.z;
                // The goal grows with distance: a target 10 units away gives 0.4, and from 25
                // units on it stays at 1.
                const f32 dist = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.04f;
                goal = dist < 1.0f ? dist : 1.0f;
            }
        } else if (s_scope.hold > 0) {
            s_scope.hold -= gameTicks;
        }
        if (hitSomething) {
            at = hit;
            const f32 dx = hit.x - eye.x, dy = hit.y - eye.y, dz = hit.z - eye.z;
            s_scope.range = std::sqrt(dx * dx + dy * dy + dz * dz);
        } else {
            // After a miss the view still needs a look point, so one 30 steps ahead stands in,
            // with no range to show.
            at = {eye.x + 30.0f * d.x, eye.y + 30.0f * d.y, eye.z + 30.0f * d.z};
            s_scope.range = -1.0f;
        }
    }
    // Needs two drawn lens pictures, and stands still while no game ticks pass.
    if (s_scope.frames > 1 && gameTicks > 0) {
        const f32 b = emMeasureLight(s_scope.probe, 0, 0, 8, 8);
        // Rounds a fifth of the brightness: 150 gives 30. Brightness from 147.5 up to 152.5 falls
        // on 30, where the light stays as it is.
        const i32 level = ftol(b * 0.2f + 0.5f);
        // After more than 600 ticks unseen the light jumps to one end: 1 in a bright scene, 0 in a
        // dark one. The steps below then move it the other way, so the adjustment is seen in full.
        if (s_scope.frames == 2 && static_cast<i32>(gameLevelTicks) - s_scope.lastShown > 600)
            s_scope.light = level >= 30 ? 1.0f : 0.0f;
        if (!(inHold && lens)) {
            // A full swing from 0 to 1 takes 200 ticks.
            const f32 step = gameTicksF * 0.005f;
            if (level >= 31) s_scope.light -= step;
            else if (level < 30) s_scope.light += step;
            s_scope.light = s_scope.light < 0.0f ? 0.0f : s_scope.light > 1.0f ? 1.0f : s_scope.light;
        }
        // Distance from brightness 150 as a share of 120: 90 gives 0.5, and 30 or less gives 1.
        const f32 diff = std::fabs(150.0f - b) * 0.008333333f;
        const f32 k = diff < 0.0f ? 0.0f : diff > 1.0f ? 1.0f : diff;
        const f32 l = s_scope.light;
        // The sine peaks at light 0.5, so with k at 1 the value runs from 41 up to 86 and back to
        // 41.
        s_scope.display.value0 = ftol(k * std::sin(l * 3.1415927f) * 45.0f + 41.0f);
        s_scope.display.value1 = ftol(l * 255.0f + 0.5f);
        // Three bytes from the top down, the lowest left 0: light 0 packs to 0x30110F00 and light
        // 1 to 0x672C2900.
        s_scope.display.colour = static_cast<u32>(ftol(l * 55.0f + 48.5f)) << 24 | static_cast<u32>(ftol(l * 27.0f + 17.5f)) << 16 |
                                 static_cast<u32>(ftol(l * 26.0f + 15.5f)) << 8;
    }
    // One step per game tick keeps the speed independent of the frame rate. From rest with goal 1,
    // the first tick gives a zoom of 0.08 and a scopeZoom of 0.012.
    for (i32 t = 0; t < gameTicks; ++t) {
        s_scope.zoom = s_scope.zoom * 0.92f + goal * 0.08f;
        p->scopeZoom = p->scopeZoom * 0.85f + s_scope.zoom * 0.15f;
    }
    s_scope.view = CameraSetup{};
    s_scope.view.mode = 3;
    s_scope.view.flags = s_scope.viewFlags;
    s_scope.view.point[0] = eye;
    s_scope.view.look[0] = at;
    // The view lives in s_scope rather than on the stack, so the pointer stays valid after this
    // returns.
    camRemoteViewShow(&s_scope.view, FLT_MAX, nullptr);
    camRemoteViewSetFlags(0, 0x4000);
    // Narrows from 18 degrees at no zoom to 2.5 at full zoom.
    camRemoteViewSetFov(18.0f - p->scopeZoom * 15.5f);
    camRemoteViewSetDrawHook(lensHook);
    camRemoteViewSetOverlayHook(screenHook);
    // Updated after the light has used the old value; earlier, the gap would always be zero.
    if (s_scope.frames > 1) s_scope.lastShown = static_cast<i32>(gameLevelTicks);
}

namespace {

// Sets a space from 0 to 1 both ways with y running down. Both matrices are replaced, and
// gunScopeDrawScreen puts the camera's back when it is done.
void orthoUnit() {
    Matrix4 m;
    mtxOrtho(&m, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    dlSetProjection(&m);
    Matrix4 id;
    mtxIdentity(&id);
    dlSetModelView(&id);
}

void lensHook() {
    const f32 zoom = currentPlayer ? currentPlayer->scopeZoom : 0.0f;
    gunScopeDrawLens(zoom, s_scope.range);
    // Counted after the drawing, so the number stands for pictures finished, and it stops at 3.
    if (s_scope.frames < SCOPE_FRAMES_MAX) ++s_scope.frames;
}

void screenHook(f32, f32) { gunScopeDrawScreen(); }

}  // namespace

// Draws in the 256 by 256 space of the lens picture: a frame and cross centred on 128, 128, the
// range below, then the rings. The blend, depth and colour write modes are restored at the end.
void gunScopeDrawLens(f32 zoom, f32 range) {
    const i32 blend = dlGetBlendMode(), depth = dlSetDepthMode(-1), write = dlSetColourWriteMode(-1);
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    dlDrawRect(102, 78, 154, 178, 0x80);
    dlDrawRect(104, 80, 152, 176, 0x00);
    dlDrawRect(127, 115, 129, 141, 0x80);
    dlDrawRect(115, 127, 141, 129, 0x80);
    dlSetBlendMode(6);
    dlDrawRect(102, 78, 154, 178, 0x60);
    // The call rewrites s_scope.rangeText, which the width and the drawing then use, so it must
    // come first. Half the width is taken off 128 to centre the text.
    if (gunScopeFormatRange(range)[0]) textDraw(128.0f - 0.5f * textWidth(s_scope.rangeText), 178.0f, s_scope.rangeText, 0x80);
    if (currentPlayer && (currentPlayer->flags & PLAYER_FLAG_SCOPE_RINGS)) {
        orthoUnit();
        dlSetBlendMode(2);
        // The rings turn in opposite directions, one full turn each as the zoom goes from 0 to 1.
        gunDrawQuadRot(0.5f, 0.5f, 0.63649f, 0.63649f, -zoom * TWO_PI, guiGetSpriteTexture(SPRITE_RING_A));
        gunDrawQuadRot(0.5f, 0.5f, 0.63649f, 0.63649f, zoom * TWO_PI, guiGetSpriteTexture(SPRITE_RING_B));
    }
    dlSetColourWriteMode(3);
    dlSetBlendMode(1);
    dlDrawRect(0, 0, 256, 256, 0x80);
    dlSetColourWriteMode(write);
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

void gunScopeDrawScreen() {
    // Waits for the third lens picture, so the remote view's texture has been drawn before it is
    // shown.
    if (s_scope.frames != SCOPE_FRAMES_MAX) return;
    const f32 zoom = currentPlayer ? currentPlayer->scopeZoom : 0.0f;
    // The frame keeps its alpha at the clear's 0 and the picture below is weighed by it: the
    // square under the picture writes its alpha too, or the picture would never show.
    const i32 write = dlSetColourWriteMode(2), blend = dlGetBlendMode();
    orthoUnit();
    dlSetBlendMode(14);
    gunDrawQuadVav(0.8f, 0.7f, 0.33003f, 0.33003f, 0.0f, guiGetSpriteTexture(0));
    dlSetColourWriteMode(1);
    // The width is three quarters of the height, which makes the reticle square on a 4:3 screen.
    // The second one below is 1.1 times as large.
    gunDrawQuadRot(0.8f, 0.7f, 0.24752f, 0.33003f, 0.0f, guiGetSpriteTexture(SPRITE_RETICLE));
    dlSetBlendMode(1);
    gunDrawQuadRot(0.8f, 0.7f, 0.27228f, 0.36304f, 0.0f, guiGetSpriteTexture(SPRITE_RETICLE));
    dlSetBlendMode(6);
    gunDrawQuadVav(0.8f, 0.7f, 0.33003f, 0.33003f, 0.0f, camRemoteViewGetTexture());
    dlSetBlendMode(2);
    gunDrawQuadRot(0.8f, 0.7f, 0.33003f, 0.33003f, -zoom * TWO_PI, guiGetSpriteTexture(SPRITE_RING_A));
    gunDrawQuadRot(0.8f, 0.7f, 0.33003f, 0.33003f, zoom * TWO_PI, guiGetSpriteTexture(SPRITE_RING_B));
    dlSetBlendMode(blend);
    dlSetColourWriteMode(write);
    // orthoUnit replaced both matrices, so the camera's are put back for whatever is drawn next.
    if (currentCamera) {
        if (currentCamera->projection) dlSetProjection(currentCamera->projection.get());
        if (currentCamera->view) dlSetModelView(currentCamera->view.get());
    }
}

// A textured square turned about its centre, in the current projection's units.
void gunDrawQuadRot(f32 x, f32 y, f32 w, f32 h, f32 angle, i32 texture) {
    // Each corner is turned about the centre: with x 0.5, w 0.6 and angle 0 the left corners lie
    // at 0.2 and the right ones at 0.8.
    const f32 c = std::cos(angle), s = std::sin(angle);
    const f32 hx = 0.5f * w, hy = 0.5f * h;
    f32 p[4][3];
    // In the strip's order: the corners of the texture's (0, 0), (1, 0), (0, 1) and (1, 1).
    const f32 sign[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (i32 k = 0; k < 4; ++k) {
        const f32 dx = sign[k][0] * hx, dy = sign[k][1] * hy;
        p[k][0] = x + dx * c - dy * s;
        p[k][1] = y + dx * s + dy * c;
        p[k][2] = 0.0f;
    }
    dlDrawVavQuad3D(texture, p[0], p[1], p[2], p[3], QUAD_WHITE, QUAD_WHITE, QUAD_WHITE, QUAD_WHITE, 0.0f, 0.0f, 1.0f, 1.0f);
}

// The lens picture: the same square, its texture taken over the whole texture.
void gunDrawQuadVav(f32 x, f32 y, f32 w, f32 h, f32 angle, i32 texture) { gunDrawQuadRot(x, y, w, h, angle, texture); }

const GunScopeDisplay* gunScopeDisplay() { return &s_scope.display; }
f32 gunScopeLight() { return s_scope.light; }
i32 gunScopeHold() { return s_scope.hold; }
i32 gunScopeFrames() { return s_scope.frames; }
const char* gunScopeRangeText() { return s_scope.rangeText; }

const char* gunScopeFormatRange(f32 range) {
    // The buffer bounds the text: a far hit cannot write past it.
    if (range > 0.0f) std::snprintf(s_scope.rangeText, sizeof s_scope.rangeText, "%.2fm\n", static_cast<double>(range));
    else s_scope.rangeText[0] = '\0';
    return s_scope.rangeText;
}
u32 gunScopeViewFlags() { return s_scope.viewFlags; }
void gunScopeSetFramesForTests(i32 frames, f32 light, i32 lastShown) {
    s_scope.frames = static_cast<u8>(frames);
    s_scope.light = light;
    s_scope.lastShown = lastShown;
}
