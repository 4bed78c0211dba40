// The movement state a record starts with, the per-level animation set, the heartbeat of a
// badly hurt player and the look hints of the two training levels.
#include "player/player.h"

#include "camera/camera.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "fx/psistatus.h"
#include "game/game.h"
#include "hud/hud.h"
#include "levels/lvplayerhooks.h"
#include "lv/lvservices.h"
#include "platform/win32_cfg.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cstdlib>
#include <cstring>

namespace {

// Sound number and the wait between two beats. Ticks run at 60 a second here (playerTrainingHints
// divides by 60), so 96 ticks are 1.6 s and the 900 of a hint are 15 s.
constexpr i32 HEARTBEAT_SOUND = 115;
constexpr i32 HEARTBEAT_TICKS = 96;
constexpr i32 HINT_TICKS = 900;
// Marks an unset style or stamp. It lies below any clock value from zero up, so an unset stamp
// also compares as older than a real one.
constexpr i32 NONE = -666;

// Index 0 is the healthy set, index 1 the hurt one.
struct AnimSet {
    u32 walk[2], run[2], stand[2];
    f32 speed[2];
};

// The hurt half is the same on every level (80, 76, 56, 0.75). Level 60 uses it for the healthy
// half as well, so the player moves there as if hurt at any health.
AnimSet levelAnimSet(i32 level) {
    if (level == 60) return {{80, 80}, {76, 76}, {56, 56}, {0.75f, 0.75f}};
    if (level == 61 || level == 63 || level == 77 || level == 78) return {{79, 80}, {74, 76}, {54, 56}, {1.0f, 0.75f}};
    return {{79, 80}, {75, 76}, {54, 56}, {0.85f, 0.75f}};
}

// The training hints' program-wide state.
struct Hints {
    // Bit 0 of control word 66 at the last counted call. NONE makes the first call count as a
    // style change without clearing any hint.
    i32 lastStyle;
    i32 styleChangeStamp;
    i32 lookStampStyle1;
    // Clock value at which each hint went up, NONE once it is taken down. The separate shown words
    // stay set after that, which keeps a hint from coming back until a style change rearms it.
    i32 shownStamp[3];
    f32 timeInStyle;
    f32 lookTime;
    i32 lookStamp;
    u32 shown[3];
    u32 entries[2];
};
Hints s_hints;

// Zeroing alone would read as style 0 and as stamps from tick 0, hence the NONE values afterwards.
void resetHints() {
    s_hints = {};
    s_hints.lastStyle = NONE;
    s_hints.styleChangeStamp = s_hints.lookStampStyle1 = s_hints.lookStamp = NONE;
    for (i32& s : s_hints.shownStamp) s = NONE;
}

i32 gameClock() { return static_cast<i32>(gameLevelTicks); }

void showHint(i32 k, i32 text, i32 action) {
    char line[256];
    textFormat(line, sizeof line, textGet(text), "s", ctrlActionBindingText(action));
    hudShowMessage(line, HINT_TICKS);
    s_hints.shownStamp[k] = gameClock();
    s_hints.shown[k] = 1;
}

// Without a stamp the HUD is left alone, so a hint that never came up cannot wipe a message from
// elsewhere.
void clearHint(i32 k) {
    if (s_hints.shownStamp[k] == NONE) return;
    hudShowMessage(nullptr, 0);
    s_hints.shownStamp[k] = NONE;
}

}  // namespace

void playerResetTkHold(PlayerRecord* player) {
    if (!player) return;
    player->holdDistance = 0.0f;
    player->grabOffset = {0.0f, 0.0f, 0.0f};
}

// Writes the healthy index alone and does not look at the running level; index 1 keeps what it
// had.
void playerSetLevelAnimSet(PlayerRecord* player) {
    if (!player) return;
    player->walkAnims[0] = 79;
    player->runAnims[0] = 74;
    player->standAnims[0] = 54;
    player->speedFactors[0] = 0.85f;
}

// Reads moveMode, controlsBlock and the running level, so these must be set before the call. It
// also restarts the training hints, which are shared by all records.
void playerInitMoveState(PlayerRecord* r) {
    if (!r) return;
    playerResetTkHold(r);
    r->hitSide = 0;
    r->struggleState = 0;
    r->actionRequest = 0;
    // One minute before tick 0, so a fresh record does not look as if a request had just been
    // made.
    r->actionRequestTime = -3600;
    r->cameraReset = 1;
    r->aiming = r->aimHold = 0;
    r->psi.power = -1;
    psiReset(&r->psi);
    r->psi.owner = r;
    fxPsiStatusFromPower(&r->psi);
    r->proneTimer = 0;
    r->padLink = nullptr;
    r->padLinkTime = -600;
    const AnimSet set = levelAnimSet(g_gameRunningLevel);
    for (i32 k = 0; k < 2; ++k) {
        r->walkAnims[k] = set.walk[k];
        r->runAnims[k] = set.run[k];
        r->standAnims[k] = set.stand[k];
        r->speedFactors[k] = set.speed[k];
    }
    r->interactProp = nullptr;
    r->interactState = 0;
    r->peekSide = 0;
    r->peekDoor = r->cupboardProp = nullptr;
    r->coverSettle = 0;
    r->cornerApproach = 0;
    r->aimPose = r->aimPoseRequest = 0;
    // With a last seen health of 0, the first heartbeat check cannot take the current health for a
    // loss.
    r->heartbeatHealth = r->heartbeatVolume = 0.0f;
    r->heartbeatTimer = 0;
    r->groundTime = 0.0f;
    r->powerTarget = 0;
    std::memset(r->struggleRoundWords, 0, sizeof r->struggleRoundWords);
    r->prevFrameMoveMode = r->moveMode;
    r->viewModeCopy = r->controlsBlock ? static_cast<u8>(r->controlsBlock.get()[66] & 0xff) : 0;
    r->flickLatch = 1;
    r->gazeEvent = -1;
    r->runStartDelay = -1;
    r->actionFacing = r->actionTargetFacing = 3.4028235e38f;
    resetHints();
    // Read for its default; nothing uses the value.
    (void)std::strtof(cfgGet("cam_rotate_mult", "1"), nullptr);
}

// A badly hurt player hears its heart: louder the lower the health, fading while no new
// hurt comes.
void playerHeartbeat() {
    PlayerRecord* r = currentPlayer;
    const PropRecord* p = r ? r->chrProp.get() : nullptr;
    // The volume fades per call, so a frame without ticks must not get that far.
    if (!r || !p || gameTicks == 0) return;
    // Health is not sampled during the wait. A loss in that time is noticed when the timer runs
    // out, because heartbeatHealth still holds the older value.
    if (r->heartbeatTimer > 0) {
        r->heartbeatTimer -= gameTicks;
        return;
    }
    const f32 h = p->health, m = p->maxHealth;
    // A loss sets full volume and each later check keeps 80 percent. After 23 fades 0.0059 is left
    // and still beats; the 24th gives 0.0047, under the 0.005 limit, and the heart falls silent.
    r->heartbeatVolume = h < r->heartbeatHealth ? 1.0f : r->heartbeatVolume * 0.8f;
    if (h > 0.0f && h < m * 0.5f && r->heartbeatVolume > 0.005f) {
        // With 25 of 100 health and full volume this is (1 - 25/50) * 1 * 0.5 = 0.25. A maximum of
        // zero cannot reach the division, since no health is both above 0 and below 0.
        soundPlayVol(HEARTBEAT_SOUND, (1.0f - h / (m * 0.5f)) * r->heartbeatVolume * 0.5f);
        // Added rather than assigned, so ticks counted past zero shorten the next wait: a timer at
        // -1 becomes 95.
        r->heartbeatTimer += HEARTBEAT_TICKS;
    }
    r->heartbeatHealth = h;
}

// Moves the last seen health along with the real one, so a drop made here does not start the
// heartbeat.
void playerSetHealth(PlayerRecord* player, f32 health) {
    if (!player) return;
    if (player->chrProp) player->chrProp->health = health;
    player->heartbeatHealth = health;
}

bool playerLevelHasBodyHook() {
    const i32 l = g_gameRunningLevel;
    return l == 61 || l == 68 || l == 78;
}

void playerLevelTickHook(PropRecord* body) {
    if (body && playerLevelHasBodyHook()) lvPlayerBodyHook(g_gameRunningLevel, body);
}

void playerTrainingHints(PlayerRecord* r) {
    const i32 level = g_gameRunningLevel;
    if (!r || (level != 60 && level != 67) || !r->controlsBlock) return;
    const f32 dt = static_cast<f32>(gameTicks) / 60.0f;
    const i32 pad = static_cast<i32>(r->controller);
    const bool looking = ctrlAxis(pad, 3) != 0.0f || ctrlAxis(pad, 4) != 0.0f;
    // Both level gates come before the style bookkeeping, so no time or style change is counted
    // while the hints are held back.
    if (level == 67 && (lvTrainingHasStage() || lvVarGetInt(11) >= 7)) return;
    if (level == 60 && !aiGlobalFlagTest(23)) return;
    const i32 style = static_cast<i32>(r->controlsBlock.get()[66] & 1u);
    if (style == s_hints.lastStyle) {
        s_hints.timeInStyle += dt;
    } else {
        s_hints.styleChangeStamp = gameClock();
        s_hints.timeInStyle = 0.0f;
        if (s_hints.lastStyle == 0) {
            clearHint(2);
        } else if (s_hints.lastStyle == 1) {
            clearHint(0);
            clearHint(1);
            s_hints.shown[2] = 1;
        }
        // Entering a style rearms its own hint: 2 for style 0, 1 for style 1. Hint 0 is rearmed by
        // resetHints alone.
        if (style == 0) {
            ++s_hints.entries[0];
            s_hints.shown[2] = 0;
        } else {
            ++s_hints.entries[1];
            s_hints.shown[1] = 0;
        }
        s_hints.lookTime = 0.0f;
        s_hints.lastStyle = style;
    }
    if (looking) {
        s_hints.lookTime += dt;
        s_hints.lookStamp = gameClock();
    }
    // Looking around while aiming does not count towards the two seconds of hint 2. Pauses in
    // looking, however, do not reset them.
    if (r->aiming) s_hints.lookTime = 0.0f;
    if (style == 0) {
        if (!s_hints.shown[2] && s_hints.lookTime > 2.0f) showHint(2, 5212, 1);
        return;
    }
    if (looking) s_hints.lookStampStyle1 = gameClock();
    // Hint 0 answers hint 2: it appears on the first entry into style 1, provided hint 2 was shown
    // in style 0 before. Hint 1 is for a player who has spent over 10 s in style 1 without looking
    // since the change.
    if (s_hints.entries[1] == 1 && s_hints.shown[2] && !s_hints.shown[0]) {
        showHint(0, 5210, 51);
    } else if (!s_hints.shown[1] && s_hints.timeInStyle > 10.0f && s_hints.lookStampStyle1 < s_hints.styleChangeStamp) {
        showHint(1, 5211, 51);
    }
    // Looking takes hints 0 and 1 down. The strict comparison keeps a hint from vanishing in the
    // tick that showed it.
    for (i32 k = 0; k < 2; ++k)
        if (s_hints.shownStamp[k] != NONE && looking && gameClock() > s_hints.shownStamp[k]) clearHint(k);
}
