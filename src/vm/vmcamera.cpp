// The script camera and the screen commands of the cutscene script: camera set-ups filled in
// one of two alternating records and applied on the next wait test, shakes, fades, the
// letterbox and the screen effect word.
#include "vm/vmcutscene.h"

#include "camera/camera.h"
#include "camera/camzone.h"
#include "character/chr.h"
#include "enemy/spawngen.h"
#include "fx/screenfx.h"
#include "hud/hud.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmint.h"

#include <cstring>

namespace {

// Sizes both banks and caps the points vmCutsceneCameraPath stores.
constexpr i32 PATH_POINTS = 15;
constexpr u32 MODE_AT = 3, MODE_LOOK_AT = 4, MODE_PATH = 17;
constexpr u32 FLAGS_SCRIPT = CAMSETUP_ALWAYS_CUT | CAMSETUP_REAPPLY;  // 0xC00
constexpr u32 FLAGS_OFFSET = FLAGS_SCRIPT | CAMSETUP_LOOK_OFFSET;     // 0x2C00

// Commands fill one set-up while the view may still be using the other, and applying swaps the
// roles. Each set-up has a point bank and a segment under its own index, so writing a new path
// doesn't disturb the one on screen.
struct ScriptCamera {
    CameraSetup setups[2];
    i32 applied;              // the one last applied; the other is filled
    u32 copied;               // a zone list was copied into the back set-up
    u32 overrideTarget;       // prop handle the next applied set-up looks at, 0 none
    i32 viewModeArg;          // -1 none
    CamTrackKey bank[2][PATH_POINTS];
    i32 bankCount[2];
    CamTrackSegment segment[2];
    CameraSetup* stored;      // the view's set-up before the script camera took it
};
ScriptCamera s_cam;

CameraSetup* back() { return &s_cam.setups[1 - s_cam.applied]; }

// Only the script that runs the cutscene may change the script camera. The commands test this
// after popping their arguments, so another script's frame is still consumed.
bool isCutsceneScript(const lvVm* vm) { return vm && vmCutsceneState()->script == vm->id; }

// outPlayer is written before the view is looked up and may become null. A view that isn't null
// implies a player that isn't null, which the callers rely on.
CameraRecord* activeView(PlayerRecord** outPlayer) {
    PlayerRecord* p = playerGetActive();
    if (outPlayer) *outPlayer = p;
    return p ? playerGetView(p) : nullptr;
}

// Clears the path table and segment count left by an earlier use of the same set-up, so a path
// command must fill those in afterwards. The parts aren't touched, so a copied zone list survives.
void fillPoints(CameraSetup* s, u32 mode, u32 flags, const Vector3& point, const Vector3& second) {
    s->mode = mode;
    s->flags = flags;
    s->point[0] = point;
    s->look[0] = second;
    s->table = nullptr;
    s->segmentCount = 0;
}

// Separate statements fix the order x, y, z; pops placed in one call's arguments could run in any
// order.
Vector3 popVector(lvVm* vm) {
    Vector3 v;
    v.x = vmPopFloat(vm, 0.0f);
    v.y = vmPopFloat(vm, 0.0f);
    v.z = vmPopFloat(vm, 0.0f);
    return v;
}

// Keeps the first set-up that isn't one of the script camera's own, so later cuts in the same
// cutscene don't replace it.
void rememberStored(CameraRecord* view) {
    if (!s_cam.stored && view->setup.get() != &s_cam.setups[0] && view->setup.get() != &s_cam.setups[1])
        s_cam.stored = view->setup.get();
}

}  // namespace

// Leaves applied at 0, so the first command fills setups[1]. The argument needs its own line
// because its empty value is -1, not 0.
void vmScriptCameraReset() {
    s_cam = {};
    s_cam.viewModeArg = -1;
}

bool vmScriptCameraOwns(const CameraSetup* setup) { return setup == &s_cam.setups[0] || setup == &s_cam.setups[1]; }
const CameraSetup* vmScriptCameraApplied() { return &s_cam.setups[s_cam.applied]; }

// The set-up the view gets back at the end of a cutscene, null when the script camera never
// took it.
CameraSetup* vmScriptCameraStored() {
    // Reading it also clears it: a second call gives null, and the next cutscene can remember a
    // new set-up.
    CameraSetup* s = s_cam.stored;
    s_cam.stored = nullptr;
    return s;
}

CameraSetup* vmScriptCameraSetup(u32 apply) {
    // Fetched before the swap, since back() names the other record afterwards. With applied at 0
    // this is setups[1]; applying makes applied 1 and setups[0] the next to fill. With apply 0
    // nothing is swapped.
    CameraSetup* filled = back();
    if (apply) {
        s_cam.applied = 1 - s_cam.applied;
        if (s_cam.copied) s_cam.copied = 0;
        else back()->partCount = 0;
    }
    return filled;
}

u32 vmScriptCameraApply() {
    PlayerRecord* player;
    CameraRecord* view = activeView(&player);
    // Without a view nothing is swapped, so the filled set-up stays ready for a later call.
    if (!view) return 0;
    rememberStored(view);
    // The handle becomes a prop only now and serves a single cut; with no prop, the set-up is
    // applied to the player's character.
    PropRecord* target = vmPropFromHandle(s_cam.overrideTarget);
    camApplySetup(view, vmScriptCameraSetup(1), target ? target : player->chrProp.get());
    s_cam.overrideTarget = 0;
    return 1;
}

u32 vmScriptCameraMakeCurrent() {
    CameraRecord* view = activeView(nullptr);
    if (!view) return 0;
    // Must come before view->setup is replaced below; after that the view holds one of the script
    // camera's own records, which rememberStored ignores.
    rememberStored(view);
    view->previousSetup = view->setup;
    view->setup = vmScriptCameraSetup(1);
    s_cam.overrideTarget = 0;
    // The view plays the animation camera track the argument names.
    camStartAnimation(view, s_cam.viewModeArg);
    s_cam.viewModeArg = -1;
    return 1;
}

void vmScriptCameraSetViewModeArg(i32 arg) { s_cam.viewModeArg = arg; }
i32 vmScriptCameraViewModeArg() { return s_cam.viewModeArg; }

// ---- Commands --------------------------------------------------------------------------------------
void vmCutsceneCameraAt(lvVm* vm) {
    const Vector3 point = popVector(vm), second = popVector(vm);
    if (!isCutsceneScript(vm)) return;
    fillPoints(back(), MODE_AT, FLAGS_SCRIPT, point, second);
    vmSetWait(vm, VM_WAIT_CAMERA_APPLIED, 0);
}

void vmCutsceneCameraLookAt(lvVm* vm) {
    const Vector3 point = popVector(vm);
    const u32 tag = vmPopOr(vm, 0), offset = vmPopOr(vm, 0);
    if (!isCutsceneScript(vm)) return;
    PropRecord* target = lvFindTagged(static_cast<i32>(tag));
    // Level props are searched first, so a tag found there hides the same tag among the enemies.
    // If neither search finds it, the set-up stays as it was and no wait is set.
    if (!target) target = aiFindByTag(tag);
    if (!target) return;
    CameraSetup* s = back();
    // A non-zero offset word aims 2.5 units up in y through the look offset flag. Otherwise
    // look[0] is passed back in and keeps its value.
    fillPoints(s, MODE_LOOK_AT, offset ? FLAGS_OFFSET : FLAGS_SCRIPT, point, offset ? Vector3{0.0f, 2.5f, 0.0f} : s->look[0]);
    s_cam.overrideTarget = target->handle;
    vmSetWait(vm, VM_WAIT_CAMERA_APPLIED, 0);
}

// n words of 7-float points: at most 15 points; the words of a part point and those beyond the
// fifteenth are dropped (as far as the frame holds them).
void vmCutsceneCameraPath(lvVm* vm) {
    const i64 n = vmPop(vm);
    const bool mine = isCutsceneScript(vm);
    i64 k = 0;
    const i32 bank = 1 - s_cam.applied;
    if (mine) {
        k = n / 3 < PATH_POINTS ? n / 3 : PATH_POINTS;
        // Clears points left from an earlier path, so with no points read the first key used below
        // is all zeros.
        std::memset(s_cam.bank[bank], 0, sizeof s_cam.bank[bank]);
        for (i64 i = 0; i < k; ++i) {
            // Fills seven floats in a row from position.x, so the layout of CamTrackKey must keep
            // them adjacent and in the order scripts pass them.
            f32* w = &s_cam.bank[bank][i].position.x;
            for (i32 j = 0; j < 7; ++j) w[j] = vmPopFloat(vm, 0.0f);
        }
        s_cam.bankCount[bank] = static_cast<i32>(k);
    }
    for (i64 i = 0, drop = n - 3 * k; i < drop && vmFrameWords(vm) > 0; ++i) vmPop(vm);
    if (!mine) return;
    CameraSetup* s = back();
    const CamTrackKey& first = s_cam.bank[bank][0];
    fillPoints(s, MODE_PATH, FLAGS_SCRIPT, first.position, first.look);
    // The set-up keeps a pointer to this segment, and the segment one to its bank; both live in
    // s_cam, so they outlast the command. They are linked after fillPoints, which clears the
    // table.
    s_cam.segment[bank] = {s_cam.bank[bank], static_cast<i32>(k), 0.0f, 0, 0};
    s->table = reinterpret_cast<u8*>(&s_cam.segment[bank]);
    s->segmentCount = 1;
    vmSetWait(vm, VM_WAIT_CAMERA_APPLIED, 0);
}

void vmCutsceneCameraZoneList(lvVm* vm) {
    const i32 index = static_cast<i32>(vmPop(vm));
    if (!isCutsceneScript(vm)) return;
    const CameraSetup* zone = camZoneGet(index);
    if (!zone) return;
    CameraSetup* s = back();
    // The count is held between 0 and CAMSETUP_MAX_PARTS because it sizes the copy into a fixed
    // array. This command sets no wait of its own; the parts go out with the next set-up applied.
    const i32 count = zone->partCount < 0 ? 0 : zone->partCount > CAMSETUP_MAX_PARTS ? CAMSETUP_MAX_PARTS : zone->partCount;
    s->partCount = count;
    std::memcpy(s->parts, zone->parts, sizeof s->parts[0] * static_cast<size_t>(count));
    s_cam.copied = 1;
}

void vmCameraShake(lvVm* vm) {
    const f32 time = vmPopFloat(vm, 0.0f), amplitude = vmPopFloat(vm, 0.0f), offset = vmPopFloat(vm, 0.0f);
    camShakeAll(time, amplitude, offset);
}

void vmFadeTo(lvVm* vm) {
    const f32 seconds = vmPopFloat(vm, 0.0f), brightness = vmPopFloat(vm, 0.0f);
    hudFadeTo(seconds, brightness);
}

void vmSetFade(lvVm* vm) { hudSetFade(vmPopFloat(vm, 0.0f)); }

void vmScreenFxSet(lvVm* vm) {
    const u32 value = vmPopOr(vm, 0);
    if (ScreenFx* fx = fxScreenGetCurrent()) fx->word[6] = static_cast<i32>(value);
}

// Any non-zero word gives the full letterbox, with no steps between.
void vmLetterbox(lvVm* vm) { hudSetLetterbox(vmPopOr(vm, 0) ? 1.0f : 0.0f); }

void vmCameraViewChr(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    if (CameraRecord* view = activeView(nullptr); view && chr) camViewObject(view, chr, nullptr);
}

void vmCameraReturnToPlayer(lvVm*) {
    PlayerRecord* player;
    if (CameraRecord* view = activeView(&player)) camReturnToPlayer(view, player);
}

// Commands 93 to 96 act only for the cutscene's own script; the others registered here work from
// any script.
void vmCameraCommandsInstall() {
    vmCommandInstall(93, vmCutsceneCameraAt);
    vmCommandInstall(94, vmCutsceneCameraLookAt);
    vmCommandInstall(95, vmCutsceneCameraPath);
    vmCommandInstall(96, vmCutsceneCameraZoneList);
    vmCommandInstall(100, vmCameraShake);
    vmCommandInstall(150, vmFadeTo);
    vmCommandInstall(151, vmSetFade);
    vmCommandInstall(152, vmScreenFxSet);
    vmCommandInstall(153, vmLetterbox);
    vmCommandInstall(276, vmCameraViewChr);
    vmCommandInstall(277, vmCameraReturnToPlayer);
}
