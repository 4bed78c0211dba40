// The sample level's terminal: the yard office's computer. Its desktop carries one icon, the
// gate log, which a click opens as a window; its page types out the office's note.
#include "levels/levels.h"

#include "hud/terminals/term.h"

namespace {

constexpr i32 TEXT_NOTE_HEAD = 6480, TEXT_NOTE_BODY = 6481, TEXT_LOG_TITLE = 6482, TEXT_LOG_ICON = 6483;
constexpr i32 SPRITE_LOG_ICON = 410;
constexpr i32 SPRITE_CURSOR = 407;
constexpr i32 SOUND_TYPING = 2730;

TerminalZone s_zones[] = {
    {0, 0, 256, 256, 0, 0, nullptr},                           // the desktop
    {64, 96, 236, 236, TEXT_LOG_TITLE, TEXT_LOG_ICON, nullptr},  // the gate log's window
};
TerminalIcon s_icons[] = {
    {0, 32, 212, SPRITE_LOG_ICON, TEXT_LOG_ICON, 1, 0, 32, 212, TEXT_LOG_ICON, 0},
};
TerminalPage s_desktop = {1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
Ptr32<TerminalPage> s_pages[] = {&s_desktop};
const TerminalPageText NOTE = {0, {TEXT_NOTE_HEAD, TERM_TEXT_PARAGRAPH, TEXT_NOTE_BODY}, 0, 0, 0};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x60D06080u, 0x50B05080u, 0x00180C70u,
    0x80A04000u, 0x40502000u, 0x90FF9080u, 0x7F7F7F80u, 0x80FF8080u, 14,          0,
    0x20,        0x60,        0,           SOUND_TYPING, nullptr,   nullptr,     nullptr,
    1,           0.3f,        3,           0.92f,       SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) { termOpenPage(s, &s_desktop, &NOTE, at, 0); }

}  // namespace

TerminalDef g_sampleTerminalDef = {&STYLE, nullptr, s_zones, 2, s_icons, 1, nullptr, nullptr, install, nullptr,
                                   nullptr, s_pages, 1};
