// Level 70's terminals: the end sequence's screen ("ENDC") with its message, the coded
// terminals that ask for one of eight codes, and the laptop ("lap1") whose desktop holds the
// switch panel and the camera monitor. The panel's buttons work two switches and hand a third
// to the level; each button names what it would do next.
#include "hud/terminals/termint.h"

#include "character/chr.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/maths.h"
#include "levels/lvhooks.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/switch.h"

namespace {

constexpr i32 LABEL_PANEL = 3795, LABEL_CAMERAS = 3796, LABEL_DESKTOP = 3808;
constexpr i32 SWITCH_A = 70013, SWITCH_B = 70014, SWITCH_LEVEL = 70035;
constexpr i32 VAR_SPOKEN = 12, VAR_CODE = 18;
constexpr i32 TEXT_CODE_FIRST = 3783;
constexpr u32 COLOUR_END_TEXT = 0x00800080u;
constexpr i32 SPRITE_CURSOR = 407;

TerminalZone s_zones[] = {
    {80, 80, 176, 176, 3794, 0, nullptr},  // the laptop's desktop
    {0, 0, 256, 256, 0, 0, nullptr},       // the switch panel
};
TerminalIcon s_icons[] = {
    {1, 128, 82, -110, 3802, 0, 1, 128, 82, 3802, 0},
    {1, 128, 116, -110, 3804, 0, 1, 128, 116, 3804, 0},
    {1, 128, 150, -110, 3806, 0, 1, 128, 150, 3806, 0},
    {1, 128, 184, -110, LABEL_DESKTOP, 0, 1, 128, 184, LABEL_DESKTOP, 0},
    {0, 108, 118, 433, LABEL_PANEL, 3, 0, 108, 118, LABEL_PANEL, 0},
    {0, 148, 138, 419, LABEL_CAMERAS, 3, 0, 148, 138, LABEL_CAMERAS, 0},
};
// The panel's buttons: the switch each works (0: the level's own) and its two labels, the
// first shown while the switch is on.
struct PanelButton {
    i32 sw, onLabel, offLabel;
};
constexpr PanelButton BUTTONS[3] = {{SWITCH_A, 3801, 3802}, {SWITCH_B, 3803, 3804}, {0, 3805, 3806}};

const i32 CAMERAS[] = {70018, 3797, -1, -1, -1, 70019, 3798, -1, -1, -1, 70020, 3799, -1, -1, -1, -1, 0, 0, 0, 0};

const TerminalPageText CODE = {TERM_TEXT_TALL, {3781, 3782}, 230, 10, 3780};
const TerminalPageText WRONG = {0, {3792, 3793}, 0, 0, 3791};
const TerminalPageText PANEL = {0, {0}, 230, 150, 3800};

// No game option accepts every code yet.
bool everyCodeAccepted() { return false; }

TerminalPage s_desktop = {1u << 0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_panel = {1u << 1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_empty = {0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
extern TerminalPage s_code;

// The end sequence's screen: its message, a blinking prompt, no cursor; it never sleeps.
void endUpdate(TerminalState* s, i32, Vector3*, i32) { s->idleTicks = 0; }
void endDraw(TerminalState*, i32* cursorSprite) {
    termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x00000080u);
    termDrawTextCentred(textGet(3776), 30.0f, COLOUR_END_TEXT);
    termDrawTextCentred(textGet(3777), 60.0f, COLOUR_END_TEXT);
    termDrawTextCentred(textGet(3778), 90.0f, COLOUR_END_TEXT);
    f32 x = 10.0f, y = 160.0f;
    textDrawPosF(&x, &y, textGet(3779), COLOUR_END_TEXT);
    if (termLevelClock() & 0x10) textDrawPosF(&x, &y, " _", COLOUR_END_TEXT);
    if (cursorSprite) *cursorSprite = -1;
}
TerminalPage s_end = {0, TERM_PAGE_UNSHOWN, nullptr, endUpdate, endDraw, 0};

// A wrong code: a press goes back to the code.
void wrongUpdate(TerminalState* s, i32 event, Vector3* at, i32) {
    if (event == 3) termOpenPage(s, &s_code, &CODE, at, 0);
}
TerminalPage s_wrong = {0, TERM_PAGE_UNSHOWN, nullptr, wrongUpdate, nullptr, 0};

// The code: the first time the player remarks on the terminal; the code is keyed while he
// speaks.
void codeUpdate(TerminalState* s, i32, Vector3* at, i32) {
    if (lvVarGetInt(VAR_SPOKEN) == 0) {
        lvVarSetInt(VAR_SPOKEN, 1);
        termPlayerSay(chrFindByTag(termTag("DOC1")) ? 3727 : 3728, 1.5f);
    }
    if (playerIsSpeechIdle(playerGetActive())) return;
    const i32 expected = lvVarGetInt(VAR_CODE);
    if (!termTypeEntry(s, TEXT_CODE_FIRST + expected)) return;
    if (expected != -1 && !everyCodeAccepted()) {
        lvVarSetInt(VAR_CODE, (expected + 1) & 7);
        termOpenPage(s, &s_wrong, &WRONG, at, 0);
    } else {
        termOpenPage(s, &s_empty, nullptr, at, 1);
    }
}
void codeDraw(TerminalState* s, i32*) { termDrawEntryBox(s); }
TerminalPage s_code = {0, TERM_PAGE_UNSHOWN, nullptr, codeUpdate, codeDraw, 0};

Ptr32<TerminalPage> s_pages[] = {&s_desktop, &s_panel, &s_end, &s_code};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x80C06080u, 0x60A04080u, 0x00200A60u,
    0x80503000u, 0x40281800u, 0xA0FF8080u, 0x7F7F7F80u, 0x90FF7080u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        0,           2730,        nullptr,     nullptr,     nullptr,
    1,           0.3f,        1,           0.9f,        SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) {
    if (termTagOf(s) == termTag("ENDC")) termOpenPage(s, &s_end, nullptr, at, 1);
    else termOpenPage(s, &s_code, &CODE, at, 0);
}

bool switchOn(i32 id) {
    const SwitchRecord* sw = switchGetById(id);
    return sw && sw->on;
}

void click(PropRecord* terminal, i32 label) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    switch (label) {
    case LABEL_PANEL: termOpenPage(s, &s_panel, &PANEL, &at, 1); return;
    case LABEL_CAMERAS: termMonitorOpen(CAMERAS); return;
    case LABEL_DESKTOP: termOpenPage(s, &s_desktop, nullptr, &at, 1); return;
    default: break;
    }
    for (const PanelButton& b : BUTTONS) {
        if (label != b.onLabel && label != b.offLabel) continue;
        if (b.sw) {
            if (SwitchRecord* sw = switchGetById(b.sw); sw && sw->prop) {
                const PlayerRecord* p = playerGetActive();
                switchActivate(sw->prop.get(), p ? p->chrProp.get() : nullptr);
            }
        } else {
            levelTerminalCall(terminal, SWITCH_LEVEL);
        }
        if (TerminalIcon* icon = termFindIconByLabel(label)) icon->label = label == b.onLabel ? b.offLabel : b.onLabel;
        return;
    }
}

}  // namespace

TerminalDef g_term70Def = {&STYLE, nullptr, s_zones, 2, s_icons, 6, click, nullptr, install, nullptr,
                           nullptr, s_pages, 4};

void termSetSwitchLabels() {
    s_icons[0].label = switchOn(SWITCH_A) ? BUTTONS[0].onLabel : BUTTONS[0].offLabel;
    s_icons[1].label = switchOn(SWITCH_B) ? BUTTONS[1].onLabel : BUTTONS[1].offLabel;
}

void termShowLaptopDesktop() {
    TerminalState* s = termFindByTag(termTag("lap1"));
    if (!s) return;
    Vector3 at = termPositionOf(s);
    termOpenPage(s, &s_desktop, nullptr, &at, 1);
    s->idleTicks = 0;
}
