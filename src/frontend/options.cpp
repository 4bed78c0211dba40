#include "core/ctrl.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "platform/win32_main.h"

DisplayMode g_optionsPendingMode;

void frontendDefaultOptions(u32* options) {
    // spare, music on, sound on, music, effects and speech levels, screen offset, subtitles,
    // vibration, mouse sensitivity, invert look, language
    const u32 defaults[12] = {0, 1, 1, 6, 8, 10, 0, winLanguage != 0 ? 1u : 0u, 1, 8, 0, static_cast<u32>(winLanguage)};
    for (u32 i = 0; i < 12; ++i) options[i] = defaults[i];
    ctrlSaveBindingsToProfile();
}
