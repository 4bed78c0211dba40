// The call points of the HUD elements that are not drawn yet: the hint line, subtitles,
// notices, the view overlays with the gauges and the interference, the weapon row, the
// panels and prompts, the message menus and the inventory overlay. Each does nothing and
// answers neutrally, so the HUD passes keep their order around them.
#include "hud/hud.h"

void hudMessageReset() {}
void hudDrawMessage() {}

void hudSubtitleReset() {}
void hudSubtitleUpdate() {}
void hudSubtitleDraw() {}

void hudNoticeStep() {}
void hudDrawNotice(const HudNotice*) {}
HudNotice* hudAddNotice(i32, i32, const char*, f32) { return nullptr; }
void hudAddPickupNotice(i32, const char*, i32) {}

void hudDrawViewOverlay() {}
void hudScreenEffects(HudPlayerState*) {}
void hudGaugeStep() {}
void hudNoiseReset() {}
void hudNoiseStep() {}
bool hudRemoteCameraWatching(const PlayerRecord*) { return false; }

void hudDrawWeaponDisplay(const PlayerRecord*, i32, i32) {}

void hudPromptsReset() {}
void hudPromptsUpdate() {}
void hudDrawPrompts() {}
void hudDrawMeter() {}
void hudDrawPortraits() {}
void hudDrawCameraIndicator() {}

void hudLevelReset() {}
void hudMenuUpdate() {}
void hudMenuDraw() {}
namespace {
u32 s_questionOpen;
}
void hudOpenQuestion(const char*, const char*, const char*) { s_questionOpen = 1; }
u32 hudQuestionIsOpen() { return s_questionOpen; }

bool hudInventoryIsOpen() { return false; }
void hudInventoryUpdate() {}
void hudInventoryDraw() {}
