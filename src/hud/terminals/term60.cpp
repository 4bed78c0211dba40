// Level 60's terminal: one window over the map of the medical facility. Its page asks the
// level's speech for the hint line while the terminal is awake; the button opens the map
// viewer; leaving without the keypad's digits earns a remark; the map's locations drive the
// level's lines, the keypad flag and the second objective.
#include "hud/terminals/termint.h"

#include "enemy/ai.h"
#include "levels/lvhooks.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"

namespace {

constexpr i32 LABEL_MAP = 2621;
constexpr u32 FLAG_DIGITS = 17;        // the keypad's right digits are known
constexpr u32 FLAG_RECEPTION = 19;
constexpr u32 FLAG_OFFICE = 3;

void installUpdate(TerminalState* s, i32, Vector3*, i32) {
    if (s && s->idleTicks <= TERM_IDLE_SAVER) levelTerminalLine(2581, 1);
}

TerminalPage s_install = {1, TERM_PAGE_UNSHOWN, nullptr, installUpdate, nullptr, 0};
Ptr32<TerminalPage> s_pages[1] = {&s_install};

TerminalZone s_zones[1] = {{10, 80, 246, 176, 2620, 0, nullptr}};
TerminalIcon s_icons[1] = {{0, 128, 128, -100, LABEL_MAP, 0, 0, 128, 128, LABEL_MAP, 0}};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x50C05080u, 0x40A04080u, 0x00200A60u,
    0x80602000u, 0x40301000u, 0x80FF8080u, 0x7F7F7F80u, 0x60FF6080u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        0,           2730,        nullptr,     nullptr,     nullptr,
    1,           0.3f,        1,           0.9f,        407,
};

// The facility's map: the model's parts 1-4 hold the reception, the office, the records room
// and the surgery wing, in a row.
constexpr i32 DEF_MAP = 92, DEF_MAP_MARKER = 91;
constexpr u32 at(i32 i) { return 1u << i; }
const TermMapLocation LOCATIONS[] = {
    {at(0), 2606, 1, 0, at(1), {0.0f, 0.0f, 0.0f}},
    {at(1), 2610, 2, 0, at(0) | at(2), {0.0f, 0.0f, 0.0f}},
    {at(2), 2613, 3, 0, at(1) | at(3), {0.0f, 0.0f, 0.0f}},
    {at(3), 2619, 4, 0, at(2), {0.0f, 0.0f, 0.0f}},
};
const TermMapDesc MAP = {DEF_MAP, DEF_MAP_MARKER, LOCATIONS, 4,   2620, 2620, 0x00200A60u, 433, 434, 0.0f,
                         term60LocationCallback};

void install(TerminalState* s, Vector3* at) { termOpenPage(s, &s_install, nullptr, at, 1); }

void click(PropRecord* terminal, i32 label) {
    if (label != LABEL_MAP) return;
    levelTerminalCall(terminal, label);
    termMapShow(terminal);
}

void leave(u32 arg) {
    if (arg && !aiGlobalFlagTest(FLAG_DIGITS)) termPlayerSay(2598, 0.5f);
}

// The first line of the list that can play now.
void askFirst(const i32* lines, i32 n) {
    for (i32 i = 0; i < n; ++i)
        if (!levelTerminalLine(lines[i], 0) && levelTerminalLine(lines[i], 1)) return;
}

void askInTurn(i32 a, i32 b) {
    if (!levelTerminalLine(a, 0)) levelTerminalLine(a, 1);
    else levelTerminalLine(b, 1);
}

}  // namespace

TerminalDef g_term60Def = {&STYLE, &MAP, s_zones, 1, s_icons, 1, click, nullptr, install, nullptr, leave, s_pages, 1};

// `location` is the map location's name text id; `browsing` is set while the viewer shows its
// menu.
void term60LocationCallback(i32 location, u32 browsing) {
    if (browsing) {
        if (location == 2606 && !aiGlobalFlagTest(FLAG_RECEPTION)) {
            aiGlobalFlagSet(FLAG_RECEPTION);
            termPlayerSay(2592, 1.0f);
            levelTerminalCall(nullptr, location);
        } else if (location == 2613 && !aiGlobalFlagTest(FLAG_DIGITS) && levelTerminalLine(2590, 0)) {
            objComplete(2);
            aiGlobalFlagSet(FLAG_DIGITS);
        }
        return;
    }
    if (location == 2613) askInTurn(2587, 2588);
    else if (location == 2619) askInTurn(2582, 2583);
    const PlayerRecord* p = playerGetActive();
    if (!playerIsSpeechIdle(p)) {
        if (location == 2610 && !aiGlobalFlagTest(FLAG_OFFICE)) {
            aiGlobalFlagSet(FLAG_OFFICE);
            termPlayerSay(2507, 1.0f);
        }
    } else if (levelTerminalTimer()) {
        static const i32 LINES[] = {2584, 2586, 2589, 2591};
        static const i32 LINES_AT_2613[] = {2584, 2586, 2591};
        if (location == 2613) askFirst(LINES_AT_2613, 3);
        else askFirst(LINES, 4);
    }
}
