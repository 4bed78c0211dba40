// The overlay pass: the full-screen overlays over the HUD elements (fade, letterbox,
// subtitles, the hint line, the message-menu box), the inventory overlay, and the notices.
#include "hud/hud.h"

#include "camera/camera.h"
#include "core/time.h"
#include "game/game.h"
#include "hud/debugmenu.h"
#include "hud/hudint.h"
#include "hud/hudinventory.h"
#include "hud/hudmenu.h"
#include "player/player.h"
#include "player/readable.h"

void hudOverlayReset() {
    hudMessageReset();
    hudPromptsReset();
    hudSetLetterbox(0.0f);
    hudSubtitleReset();
    hudSetFade(1.0f);
}

i32 hudOverlayUpdate(HudPlayerState* state) {
    hudLetterboxUpdate(state);
    hudSubtitleUpdate();
    if (state->reticleKind != HUD_KIND_CUTSCENE && state->reticleKind != HUD_KIND_INVENTORY) hudPromptsUpdate();
    else hudPromptsReset();
    return 0;
}

i32 hudOverlayDraw(HudPlayerState* state) {
    const bool clockRuns = gameTicks != 0;
    const i32 kind = state->reticleKind;
    if (clockRuns && kind != HUD_KIND_CUTSCENE && g_gameState != GAME_STATE_ENDED) {
        hudTrace("hudDrawMeter");
        hudDrawPowerMeter();
        hudDrawCharacterPortraits();
        hudDrawCameraIndicator();
    }
    if (!debugMenuActive()) hudDrawFade();
    hudDrawLetterbox();
    if (clockRuns) {
        camDrawOverlay();
        hudTrace("hudDrawSubtitle");
        hudDrawSubtitle();
        hudTrace("hudDrawMessage");
        hudDrawMessage();
    }
    hudTrace("hudMenuDraw");
    hudMenuDraw();
    if (kind == HUD_KIND_CUTSCENE) return 1;
    if (ingamemenuIsInventoryOpen()) ingamemenuInventoryTick();
    hudTrace("playerHeadOverlay");
    playerHeadOverlay();
    readableDrawPage();
    return 0;
}

// The shown notices of the view's own player: the queue first, then the pickup lines.
void hudDrawNotices(const HudPlayerState* state) {
    if (hudIsScreenBlack()) return;
    const HudNotice* list[2 * HUD_NOTICE_SLOTS];
    i32 count = 0;
    for (i32 pass = 0; pass < 2; ++pass) {
        for (const HudNotice& n : state->notices) {
            if (!(n.flags & HUD_NOTICE_SHOWN) || (n.kind == HUD_NOTICE_PICKUP) != (pass == 1)) continue;
            hudTrace("hudDrawNotice");
            list[count++] = &n;
        }
    }
    hudDrawNoticeList(list, count);
}
