// The sample level's terminal: the yard office's computer. Its desktop carries three icons: the
// gate log, which a click opens as a window, the yard map, which shows the building's map at
// this terminal, and the cameras, which show the level's two security cameras on the screen;
// its page types out the office's note.
#include "levels/levels.h"

#include "hud/terminals/term.h"

namespace {

constexpr i32 TEXT_NOTE_HEAD = 6100, TEXT_NOTE_BODY = 6101, TEXT_LOG_TITLE = 6102, TEXT_LOG_ICON = 6103;
constexpr i32 TEXT_MAP_ICON = 6104, TEXT_MAP_TITLE = 6105, TEXT_ROOM_NAMES = 6112, TEXT_YARD_ABOUT = 6118;
constexpr i32 SPRITE_MAP_ICON = 414, SPRITE_COMPASS = 433, SPRITE_INFO = 434;
constexpr i32 DEF_MAP = 90, DEF_MAP_MARKER = 91;
constexpr i32 SPRITE_LOG_ICON = 410;
constexpr i32 TEXT_CAMERAS = 6106, TEXT_YARD_CAMERA = 6107, TEXT_BACK_CAMERA = 6108;
constexpr i32 TEXT_NO_SIGNAL = 235, TEXT_CAMERA_OFF = 236, TEXT_LIVE = 237, TEXT_DISABLED = 6123, TEXT_MANUAL = 6124;
constexpr i32 SPRITE_CAMERAS = 419, SPRITE_BUTTONS = 420;  // the buttons: 420 .. 424
constexpr i32 TAG_YARD_CAMERA = 0x43414D32, TAG_BACK_CAMERA = 0x43414D31;  // "CAM2", "CAM1"
constexpr i32 SPRITE_CURSOR = 407;
constexpr i32 SOUND_TYPING = 2730;

TerminalZone s_zones[] = {
    {0, 0, 256, 256, 0, 0, nullptr},                           // the desktop
    {64, 96, 236, 236, TEXT_LOG_TITLE, TEXT_LOG_ICON, nullptr},  // the gate log's window
};
TerminalIcon s_icons[] = {
    {0, 32, 212, SPRITE_LOG_ICON, TEXT_LOG_ICON, 1, 0, 32, 212, TEXT_LOG_ICON, 0},
    {0, 72, 212, SPRITE_MAP_ICON, TEXT_MAP_ICON, 0, 0, 72, 212, TEXT_MAP_ICON, 0},
    {0, 112, 212, SPRITE_CAMERAS, TEXT_CAMERAS, 0, 0, 112, 212, TEXT_CAMERAS, 0},
};

// The yard's working camera first, then the dead one in the second room; neither view needs a
// streamed block.
const i32 CAMERAS[] = {TAG_YARD_CAMERA, TEXT_YARD_CAMERA, -1, -1, -1,  //
                       TAG_BACK_CAMERA, TEXT_BACK_CAMERA, -1, -1, -1,  //
                       -1};
const TermMonitorDesc MONITOR = {
    TEXT_CAMERAS,
    {{SPRITE_BUTTONS + 0, 6109}, {SPRITE_BUTTONS + 1, 6119}, {SPRITE_BUTTONS + 2, 6120}, {SPRITE_BUTTONS + 3, 6121},
     {SPRITE_BUTTONS + 4, 6122}},
    nullptr,
    {TEXT_CAMERA_OFF, TEXT_NO_SIGNAL, TEXT_DISABLED, TEXT_LIVE, TEXT_MANUAL},
    TEXT_NO_SIGNAL,
};

// The rooms in a row along x: each reaches the one before and the one after.
constexpr u32 room(i32 i) { return 1u << i; }
const TermMapLocation LOCATIONS[] = {
    {room(0), TEXT_ROOM_NAMES + 0, 1, TEXT_YARD_ABOUT, room(1), {0.0f, 0.0f, 0.0f}},
    {room(1), TEXT_ROOM_NAMES + 1, 2, 0, room(0) | room(2), {0.0f, 0.0f, 0.0f}},
    {room(2), TEXT_ROOM_NAMES + 2, 3, 0, room(1) | room(3), {0.0f, 0.0f, 0.0f}},
    {room(3), TEXT_ROOM_NAMES + 3, 4, 0, room(2) | room(4), {0.0f, 0.0f, 0.0f}},
    {room(4), TEXT_ROOM_NAMES + 4, 5, 0, room(3) | room(5), {0.0f, 0.0f, 0.0f}},
    {room(5), TEXT_ROOM_NAMES + 5, 6, 0, room(4), {0.0f, 0.0f, 0.0f}},
};
const TermMapDesc MAP = {DEF_MAP,        DEF_MAP_MARKER, LOCATIONS,    6,     TEXT_MAP_TITLE, TEXT_MAP_TITLE,
                         0x00100C60u,    SPRITE_COMPASS, SPRITE_INFO,  0.0f,  nullptr};

void click(PropRecord* terminal, i32 label) {
    if (label == TEXT_MAP_ICON) termMapShow(terminal);
    else if (label == TEXT_CAMERAS) termMonitorOpen(CAMERAS);
}
TerminalPage s_desktop = {1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
Ptr32<TerminalPage> s_pages[] = {&s_desktop};
const TerminalPageText NOTE = {0, {TEXT_NOTE_HEAD, TERM_TEXT_PARAGRAPH, TEXT_NOTE_BODY}, 0, 0, 0};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x60D06080u, 0x50B05080u, 0x00180C70u,
    0x80A04000u, 0x40502000u, 0x90FF9080u, 0x7F7F7F80u, 0x80FF8080u, 14,          0,
    0x20,        0x60,        0,           SOUND_TYPING, nullptr,   nullptr,     &MONITOR,
    1,           0.3f,        3,           0.92f,       SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) { termOpenPage(s, &s_desktop, &NOTE, at, 0); }

}  // namespace

TerminalDef g_sampleTerminalDef = {&STYLE, &MAP, s_zones, 2, s_icons, 3, click, nullptr, install, nullptr,
                                   nullptr, s_pages, 1};
