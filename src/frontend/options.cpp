#include "core/ctrl.h"
#include "frontend/frontend.h"
#include "frontend/frontend_soundopts.h"
#include "frontend/options.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/stats.h"
#include "platform/win32_main.h"
#include "sound/music.h"

DisplayMode g_optionsPendingMode;
u32 g_optionsChanged;

namespace {
constexpr f32 MUSIC_FADE_PER_TICK = 1.0f / 12.0f;   // the whole range in 0.2 s
}

void frontendDefaultOptions(u32* options) {
    // spare, music on, sound on, music, effects and speech levels, screen offset, subtitles,
    // vibration, mouse sensitivity, invert look, language
    const u32 defaults[12] = {0, 1, 1, 6, 8, 10, 0, winLanguage != 0 ? 1u : 0u, 1, 8, 0, static_cast<u32>(winLanguage)};
    for (u32 i = 0; i < 12; ++i) options[i] = defaults[i];
    ctrlSaveBindingsToProfile();
}

void optionsEnterFromMenu() {
    g_optionsChanged = 0;
    widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[SCREEN_OPTIONS]);
}

// The settings read by their users today: the sound switches and levels, the language (the
// front end's tick reloads the texts) and the key bindings. The subtitle switch is read from
// the profile itself.
void optionsApplyProfile() {
    const u32* o = statsGetProfileSettings();
    if (!o) return;
    FrontendSoundOptions* s = frontendSoundOptions();
    s->musicOn = o[1] ? 1 : 0;
    s->effectsOn = o[2] ? 1 : 0;
    s->musicVolume = static_cast<i32>(o[3]);
    s->effectsVolume = static_cast<i32>(o[4]);
    s->speechVolume = static_cast<i32>(o[5]);
    frontendSetLanguageCopy(o[PROFILE_OPT_LANGUAGE]);
    ctrlLoadBindingsFromProfile();
    musicSettingsChanged(MUSIC_FADE_PER_TICK);
}
