// The HUD's edge panels: the context action prompts (lower right), the power meter (upper
// left), the camera-mode indicator beside it, the tracked characters' portraits (top right)
// and the watcher's option row. Their calls are declared in hud/hud.h; these are the states
// and the pure rules behind them, for the tests.
#pragma once
#include "core/types.h"

constexpr i32 HUD_PROMPTS = 7;
constexpr i32 PROMPT_HIDDEN = 0, PROMPT_JUST_HIDDEN = 1, PROMPT_FADING_IN = 2, PROMPT_FADING_OUT = 3, PROMPT_SHOWN = 4;

struct HudPrompt {
    i32 state;   // PROMPT_*
    f32 alpha;   // 0..1
    u32 text;    // prompt text id, 0 none
};

struct HudPromptState {
    HudPrompt prompts[HUD_PROMPTS];
    f32 lastQuery;   // level seconds
};
const HudPromptState* hudPromptState();
// Test hook: the prompt outputs in place of the player's own (null: the player's).
typedef void (*HudPromptSourceFn)(u32 out[HUD_PROMPTS]);
void hudSetPromptSourceForTests(HudPromptSourceFn fn);
// The conditions under which the prompts are not drawn (the six gates).
bool hudPromptsHidden();

// The energy fraction the meter shows: level 67 reads its level variables and flag word.
f32 hudMeterEnergy(f32 energy, f32 maximum, i32 level, u32 levelFlags, i32 var16, i32 var19);
// The meter's colour words for a bar display timer g: the bar and the inner bar.
void hudMeterColours(f32 g, u32* bar, u32* inner);
// The selected power's icon and its vertical offset; -1 for none.
i32 hudMeterIcon(i32 power, i32* offset);

// The camera indicator: the last mode (0, 1, 2; -1 none), the direction flag and the timer.
struct HudCameraIndicator {
    i32 mode;
    i32 direction;
    f32 timer;
};
const HudCameraIndicator* hudCameraIndicatorState();
// A mode change from a to b: sets the direction flag rule's answer.
bool hudCameraDirection(i32 from, i32 to);
void hudCameraIndicatorSetMode(i32 mode);   // as a press of a camera action would
void hudCameraIndicatorResetForTests();
void hudCameraIndicatorSetForTests(const HudCameraIndicator& state);

// The portraits: the tracking rule, a slot's x, and the health fraction (0 for a maximum of 0).
constexpr u32 CHR_FLAGS1_PORTRAIT_ALWAYS = 0x200;   // the character is always shown
constexpr u32 CHR_FLAGS1_PORTRAIT_DAMAGE = 0x400;   // shown while hurt
constexpr u32 CHR_FLAGS2_PORTRAIT = 0x2000;
bool hudPortraitTracked(u32 flags1, u32 flags2, f32 health, f32 maximum);
i32 hudPortraitX(i32 viewRight, i32 rightMargin, i32 slot);
f32 hudPortraitFraction(f32 health, f32 maximum);
// The arrow from the portrait's centre toward (dx, dy); false for a zero vector.
bool hudPortraitArrow(f32 dx, f32 dy, f32* ex, f32* ey);
