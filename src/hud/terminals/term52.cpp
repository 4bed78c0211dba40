// Level 52's terminals: the library ("LibC"), the west wing ("WesC"), the camera room ("CamC")
// and the server room ("SRPC"). Each has a desktop of its own behind a login and a code; from
// there its windows control doors, show the cameras, hold a report and a second code, and a
// game that only opens for a player carrying the right item in his own body.
#include "hud/terminals/termint.h"

#include "character/chrrecord.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/maths.h"
#include "enemy/ai.h"
#include "enemy/q7alarm.h"
#include "lv/lvaction.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/door.h"
#include "props/prop.h"

#include <cstdio>

namespace {

// Describes four desktops in one set of windows, icons and pages, which g_term52Def hands to the
// terminal kit. install shows the login, a press there opens the code page, and an accepted code
// leads to the desktop chosen by the terminal's placement tag. From then on the label of a clicked
// icon reaches click, which opens a page, commands doors or starts a full-screen mode. The code's
// progress and the events that happen once are held in a level variable and global flags, so the
// four terminals share them.
constexpr i32 LABEL_BACK = 4029, LABEL_UNLOCK = 4031, LABEL_LOCK = 4032, LABEL_FINISH = 4033, LABEL_HOME = 4035;
// A label is both the text id shown on an icon and the command that click switches on, so changing
// an icon's label also changes what it does.
constexpr i32 LABEL_CODE2 = 4072, LABEL_GAME_ZONE = 4073, LABEL_LOGIN = 4074, LABEL_DOORS = 4078;
constexpr i32 LABEL_REPORT = 4079, LABEL_CAMERAS_B = 4081, LABEL_GAME = 4082, LABEL_CAMERAS_A = 4083;
constexpr i32 TEXT_DOOR_TITLE = 4030, TEXT_COUNTDOWN = 5182, TEXT_LOGIN = 4010;
constexpr i32 VAR_CODE = 9;
constexpr u32 FLAG_REPORT = 6, FLAG_CAMERA_SEEN = 12, FLAG_WRONG_CODE = 13, FLAG_UNLOCKED = 27;
constexpr i32 OBJECTIVE_REPORT = 5;
constexpr i32 CAMERA_TALKING = 207;
constexpr f32 COUNTDOWN_SECONDS = 5.0f;
constexpr i32 SPRITE_CURSOR = 407;

// The game's window opens only for a player in his own body carrying the pass.
i32 gameZoneEnabled() {
    if (playerIsOutOfBody()) return 0;
    const PlayerRecord* p = playerGetActive();
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    return chr && chrInventoryFind(&chr->inventory, 0x200, 0) ? 1 : 0;
}

// A zone's index is its bit in a page's mask: the mask 1 << 2 shows zone 2, the first desktop.
// Inserting a zone shifts the masks and the zone numbers in s_icons. The small windows open by the
// label they share with a desktop icon, so 4084 opens zone 7.
TerminalZone s_zones[] = {
    {0, 0, 256, 256, 0, 0, nullptr},                      // messages
    {0, 0, 256, 256, 0, 0, nullptr},                      // the door menu
    {0, 0, 256, 227, 0, 0, nullptr},                      // "LibC"'s desktop
    {0, 0, 256, 227, 0, 0, nullptr},                      // "WesC"'s
    {0, 0, 256, 227, 0, 0, nullptr},                      // "CamC"'s
    {0, 0, 256, 227, 0, 0, nullptr},                      // "SRPC"'s
    {160, 120, 240, 220, 4077, 4077, nullptr},
    {100, 30, 220, 90, 4084, 4084, nullptr},
    {100, 30, 220, 90, 4085, 4085, nullptr},
    {100, 30, 220, 90, 4076, 4076, nullptr},
    {120, 30, 220, 90, 4075, 4075, nullptr},
    {60, 100, 150, 200, LABEL_GAME_ZONE, LABEL_GAME_ZONE, gameZoneEnabled},
};

// Fills the initial and the run-time fields with the same values, so an icon starts where and as
// its initial fields say, with no glow.
constexpr TerminalIcon icon(i32 zone, i32 x, i32 y, i32 sprite, i32 label, i32 kind) {
    return {zone, x, y, sprite, label, kind, zone, x, y, label, 0};
}
// The first number is the zone that holds the icon. A negative sprite makes a text button: -105 at
// x 128 reaches from 23 to 233. The four desktops differ in their last icon, whose label picks the
// window that only this desktop offers.
TerminalIcon s_icons[] = {
    icon(0, 238, 240, 410, LABEL_BACK, 0),
    icon(1, 128, 92, -105, LABEL_UNLOCK, 0),
    icon(1, 128, 128, -105, LABEL_FINISH, 0),
    icon(1, 128, 164, -105, LABEL_HOME, 0),
    icon(2, 20, 200, 412, LABEL_LOGIN, 2), icon(2, 20, 100, 414, LABEL_GAME_ZONE, 1),
    icon(2, 20, 60, 429, 4077, 1),         icon(2, 20, 20, 416, 4075, 1),
    icon(3, 20, 200, 412, LABEL_LOGIN, 2), icon(3, 20, 100, 414, LABEL_GAME_ZONE, 1),
    icon(3, 20, 60, 429, 4077, 1),         icon(3, 20, 20, 416, 4076, 1),
    icon(4, 20, 200, 412, LABEL_LOGIN, 2), icon(4, 20, 100, 414, LABEL_GAME_ZONE, 1),
    icon(4, 20, 60, 429, 4077, 1),         icon(4, 20, 20, 416, 4084, 1),
    icon(5, 20, 200, 412, LABEL_LOGIN, 2), icon(5, 20, 100, 414, LABEL_GAME_ZONE, 1),
    icon(5, 20, 60, 429, 4077, 1),         icon(5, 20, 20, 416, 4085, 1),
    icon(7, 160, 55, 418, LABEL_CAMERAS_B, 3),
    icon(8, 140, 50, 418, LABEL_CAMERAS_A, 3), icon(8, 180, 60, 413, LABEL_DOORS, 3),
    icon(10, 180, 50, 411, LABEL_CODE2, 3),    icon(10, 140, 60, 413, LABEL_DOORS, 3),
    icon(9, 170, 50, 411, LABEL_REPORT, 3),
    icon(11, 90, 180, 434, LABEL_GAME, 3),
};

// Rows of five values, the first two being the camera and its text id. The closing row has -1 in
// the camera's place.
const i32 CAMERAS_A[] = {203, 4068, -1, -1, -1, 208, 4069, -1, -1, -1, 205, 4070, -1, -1, -1,
                         CAMERA_TALKING, 4067, 16, -1, -1, -1, 0, 0, 0, 0};
const i32 CAMERAS_B[] = {201, 4065, -1, -1, -1, 202, 4066, -1, -1, -1, CAMERA_TALKING, 4067, 16, -1, -1,
                         -1, 0, 0, 0, 0};

// The first time the talking camera shows its picture, the player remarks on it.
void monitorHook(void* watcher, u32 noSignal) {
    // The null test comes before the comparison because a null watcher would otherwise match a
    // lookup that found nothing.
    if (noSignal || !watcher || watcher != lvGetTaggedData(CAMERA_TALKING)) return;
    if (aiGlobalFlagTest(FLAG_CAMERA_SEEN)) return;
    aiGlobalFlagSet(FLAG_CAMERA_SEEN);
    termPlayerSay(3897, 1.0f);
}
const TermMonitorDesc MONITOR = {0, {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, monitorHook, {0, 0, 0, 0, 0}, 0};

// No game option accepts every code yet.
bool everyCodeAccepted() { return false; }

// ---- Pages ------------------------------------------------------------------------------------

TerminalPage s_home[4] = {
    {1u << 2, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
    {1u << 3, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
    {1u << 4, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
    {1u << 5, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
};
// "LibC" has no test of its own: it takes the first page, as does a terminal with an unknown tag
// or none.
TerminalPage* homeOf(const TerminalState* s) {
    const u32 tag = termTagOf(s);
    if (tag == termTag("WesC")) return &s_home[1];
    if (tag == termTag("CamC")) return &s_home[2];
    if (tag == termTag("SRPC")) return &s_home[3];
    return &s_home[0];
}

const TerminalPageText CODE_TEXT = {0, {4011, 4012}, 0, 0, 0};
const TerminalPageText WRONG_CODE = {0, {4013, TERM_TEXT_QUOTE_LINE, 4014, 4015, 4016}, 0, 0, 0};
const TerminalPageText NO_PASS = {0, {4041, TERM_TEXT_QUOTE_LINE, 4042, 4043}, 0, 0, 0};
const TerminalPageText WRONG_TERMINAL = {0, {4036, TERM_TEXT_QUOTE_LINE, 4039, 4040}, 0, 0, 0};
const TerminalPageText ALARM_RAISED = {0, {4036, TERM_TEXT_QUOTE_LINE, 4037, 4038}, 0, 0, 0};
const TerminalPageText CODE2_TEXT = {0, {4054, 4055}, 0, 0, 0};
const TerminalPageText REPORT = {0, {4044, TERM_TEXT_PARAGRAPH, 4045, TERM_TEXT_PARAGRAPH, 4046,
                                     TERM_TEXT_QUOTE_LINE, 4047, 4048, 4049, 4050}, 0, 0, 0};
// All ten entries are used, as in REPORT, which leaves no room for a closing 0; an eleventh would
// not compile.
const TerminalPageText TEN_LINES = {TERM_TEXT_LINES, {4017, 4018, 4019, 4020, 4021, 4022, 4023, 4024, 4025, 4026},
                                    0, 0, 0};

// The mask shows zone 0, whose one icon is LABEL_BACK; click compares against this page to send
// the player back to the login.
TerminalPage s_message = {1u << 0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
// With mask 0 no window is up, and so no icon either: the page is text alone.
TerminalPage s_textPage = {0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
// Declared ahead because loginUpdate opens this page, while its definition needs codeUpdate, which
// comes later.
extern TerminalPage s_code;

void openPage(TerminalState* s, TerminalPage* page, const TerminalPageText* text, Vector3* at, u32 instant = 0) {
    termOpenPage(s, page, text, at, instant);
}

// The login: a press asks for the code.
void loginUpdate(TerminalState* s, i32 event, Vector3* at, i32) {
    if (event == 3) openPage(s, &s_code, &CODE_TEXT, at);
}
void loginDraw(TerminalState*, i32*) { termDrawTextCentred(textGet(TEXT_LOGIN), 120.0f, termGetTextColour()); }
TerminalPage s_login = {0, TERM_PAGE_UNSHOWN, nullptr, loginUpdate, loginDraw, 0};

// The code: one of eight, the next one after each wrong attempt.
void codeUpdate(TerminalState* s, i32, Vector3* at, i32) {
    // The variable picks the entry text: -1 gives 4086, and 0 to 7 give 4087 to 4094.
    const i32 expected = lvVarGetInt(VAR_CODE);
    // Runs on every update and goes no further until the entry is complete.
    if (!termTypeEntry(s, 4087 + expected)) return;
    // With everyCodeAccepted returning false, only -1 opens the desktop; 0 to 7 end in the
    // wrong-code message.
    if (expected == -1 || everyCodeAccepted()) {
        openPage(s, homeOf(s), nullptr, at, 1);
        return;
    }
    openPage(s, &s_message, &WRONG_CODE, at);
    // Keeps the value in 0 to 7: after 7, 8 & 7 gives 0. This step therefore never produces the
    // accepted -1.
    lvVarSetInt(VAR_CODE, (expected + 1) & 7);
    aiGlobalFlagSet(FLAG_WRONG_CODE);
}
void entryDraw(TerminalState* s, i32*) { termDrawEntryBox(s); }
TerminalPage s_code = {0, TERM_PAGE_UNSHOWN, nullptr, codeUpdate, entryDraw, 0};

// The second code opens the ten lines.
void code2Update(TerminalState* s, i32, Vector3* at, i32) {
    // Nothing is compared: completing the entry is enough.
    if (termTypeEntry(s, 4056)) openPage(s, &s_textPage, &TEN_LINES, at);
}
TerminalPage s_code2 = {0, TERM_PAGE_UNSHOWN, nullptr, code2Update, entryDraw, 0};

// The frame is drawn by the page because zone 1 has no title; its height, 70 to 186, encloses the
// three buttons centred at 92, 128 and 164.
void doorMenuDraw(TerminalState* s, i32*) { termDrawZoneFrame(s, 15, 70, 241, 186, TEXT_DOOR_TITLE, 1.0f); }
TerminalPage s_doorMenu = {1u << 1, TERM_PAGE_UNSHOWN, nullptr, nullptr, doorMenuDraw, 0};

// The finish door stays open five seconds, then closes and the door menu is back.
void forEachDoor(const u32* tags, i32 n, void (*fn)(PropRecord*)) {
    // A tag that finds no object is skipped silently, so a command can succeed without moving a
    // door.
    for (i32 i = 0; i < n; ++i)
        if (PropRecord* door = lvFindTagged(static_cast<i32>(tags[i]))) fn(door);
}
const u32 FINISH_DOOR[1] = {termTag("finD")};
void closeDoor(PropRecord* door) { doorClose(door); }
void openDoor(PropRecord* door) { doorOpen(door, 1); }
void lockDoor(PropRecord* door) { doorSetFlags(door, DOOR_LOCKED); }
void unlockDoor(PropRecord* door) { doorClearFlags(door, DOOR_LOCKED); }

// entryProgress, otherwise used by the code entry, holds the seconds left. At 60 ticks a second,
// 5.0 lasts 300 ticks.
void countdownUpdate(TerminalState* s, i32, Vector3* at, i32 ticks) {
    s->entryProgress -= static_cast<f32>(ticks) / 60.0f;
    if (s->entryProgress > 0.0f) return;
    s->entryProgress = 0.0f;
    openPage(s, &s_doorMenu, nullptr, at, 1);
    forEachDoor(FINISH_DOOR, 1, closeDoor);
}
void countdownDraw(TerminalState* s, i32*) {
    termDrawZoneFrame(s, 10, 100, 246, 156, TEXT_DOOR_TITLE, 1.0f);
    // Steady above three seconds, then shown only while bit 4 of the level clock is set, which
    // makes it blink in stretches of 16 counts.
    if (s->entryProgress > 3.0f || (termLevelClock() & 0x10)) {
        char text[128];
        // The cast drops the fraction, so adding 1 rounds up: 4.2 shows 5 and 0.3 shows 1, never 0
        // while time is left.
        std::snprintf(text, sizeof text, textGet(TEXT_COUNTDOWN), static_cast<i32>(s->entryProgress) + 1);
        termDrawTextCentred(text, 128.0f, termGetTextColour());
    }
}
// Mask 0 leaves no button to click during the countdown. That matters because the door is closed
// by this page's own update.
TerminalPage s_countdown = {0, TERM_PAGE_UNSHOWN, nullptr, countdownUpdate, countdownDraw, 0};

// The report: read to its end, it counts as delivered.
void reportUpdate(TerminalState* s, i32, Vector3*, i32) {
    // The flag outlives the page, so reading the report again does not complete the objective
    // twice.
    if (!s->typingDone || aiGlobalFlagTest(FLAG_REPORT)) return;
    aiGlobalFlagSet(FLAG_REPORT);
    objComplete(OBJECTIVE_REPORT);
}
// Shares zone 0 and its back icon with s_message, but as a separate page it returns to the
// desktop, not to the login.
TerminalPage s_report = {1u << 0, TERM_PAGE_UNSHOWN, nullptr, reportUpdate, nullptr, 0};

Ptr32<TerminalPage> s_pages[] = {&s_home[0], &s_home[1], &s_home[2],  &s_home[3], &s_login, &s_code,
                                 &s_message, &s_doorMenu, &s_countdown, &s_report, &s_code2, &s_textPage};

// The header colours are byte-reversed: 0x80604000 is drawn as 0x00406080, and 0x40302000 as
// 0x00203040. The other colours read as written, alpha last.
const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x60D0C080u, 0x40A09080u, 0x00141C60u,
    0x80604000u, 0x40302000u, 0x90FFE080u, 0x7F7F7F80u, 0x80FFD080u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        0,           2730,        nullptr,     nullptr,     &MONITOR,
    1,           0.3f,        1,           0.9f,        SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) { openPage(s, &s_login, nullptr, at, 1); }

// ---- The doors --------------------------------------------------------------------------------

enum class DoorCommand { LOCK, UNLOCK, OPEN };

// A door command from this terminal: refused from another terminal than its own, and, to
// unlock or open, while the alarm of the player's room is raised.
bool doorControl(TerminalState* s, u32 tag, const u32* doors, i32 n, DoorCommand c, Vector3* at) {
    if (termTagOf(s) != tag) {
        openPage(s, &s_message, &WRONG_TERMINAL, at);
        return false;
    }
    // Locking skips the alarm test, so the doors can still be locked during an alarm. A room
    // without an alarm zone counts as quiet.
    if (c != DoorCommand::LOCK) {
        const AlarmZone* zone = alarmGetZoneForPad(playerGetPad(playerGetActive()), 0);
        if (zone && alarmIsRaised(zone)) {
            openPage(s, &s_message, &ALARM_RAISED, at);
            return false;
        }
    }
    if (c == DoorCommand::LOCK) forEachDoor(doors, n, lockDoor);
    if (c == DoorCommand::UNLOCK) {
        forEachDoor(doors, n, unlockDoor);
        // The level action starts on the first unlock only; later unlocks just clear the door
        // flags.
        if (!aiGlobalFlagTest(FLAG_UNLOCKED)) {
            aiGlobalFlagSet(FLAG_UNLOCKED);
            lvActionStart(23, 6, 0, 0, nullptr);
        }
    }
    if (c == DoorCommand::OPEN) forEachDoor(doors, n, openDoor);
    return true;
}

const u32 LIBRARY_DOORS[2] = {termTag("lib1"), termTag("lib2")};

// Changes the run-time label and leaves label0 alone. After an unlock the button carries
// LABEL_LOCK, so its next click brings the opposite command. A label that is not found changes
// nothing.
void relabel(i32 label, i32 to) {
    if (TerminalIcon* i = termFindIconByLabel(label)) i->label = to;
}

void click(PropRecord* terminal, i32 label) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    switch (label) {
    case LABEL_BACK:
        // A message sends the player back through the login; any other page with this icon returns
        // to the desktop.
        if (s->page.get() == &s_message) openPage(s, &s_login, nullptr, &at, 1);
        else openPage(s, homeOf(s), nullptr, &at, 1);
        break;
    case LABEL_HOME: openPage(s, homeOf(s), nullptr, &at, 1); break;
    case LABEL_UNLOCK:
    case LABEL_LOCK: {
        const DoorCommand c = label == LABEL_UNLOCK ? DoorCommand::UNLOCK : DoorCommand::LOCK;
        if (doorControl(s, termTag("LibC"), LIBRARY_DOORS, 2, c, &at))
            relabel(label, label == LABEL_UNLOCK ? LABEL_LOCK : LABEL_UNLOCK);
        break;
    }
    case LABEL_FINISH:
        if (doorControl(s, termTag("SRPC"), FINISH_DOOR, 1, DoorCommand::OPEN, &at)) {
            openPage(s, &s_countdown, nullptr, &at, 1);
            // The page has no open handler to set its time, so it is set by hand. With 0 left in
            // the field, the first update would close the door at once.
            s->entryProgress = COUNTDOWN_SECONDS;
        }
        break;
    case LABEL_CODE2: openPage(s, &s_code2, &CODE2_TEXT, &at); break;
    // The pass is not tested in this case but in gameZoneEnabled, on the zone with the same label.
    case LABEL_GAME_ZONE: openPage(s, &s_message, &NO_PASS, &at); break;
    case LABEL_LOGIN: openPage(s, &s_login, nullptr, &at, 1); break;
    case LABEL_DOORS: openPage(s, &s_doorMenu, nullptr, &at, 1); break;
    case LABEL_REPORT: openPage(s, &s_report, &REPORT, &at); break;
    case LABEL_CAMERAS_B: termMonitorOpen(CAMERAS_B); break;
    case LABEL_CAMERAS_A: termMonitorOpen(CAMERAS_A); break;
    case LABEL_GAME: termModeOpen(&g_termVerticalShooterMode, 0); break;
    default: break;
    }
}

}  // namespace

// The counts 12, 27 and 12 are written by hand and must follow s_zones, s_icons and s_pages when
// an entry is added or removed.
TerminalDef g_term52Def = {&STYLE, nullptr, s_zones, 12, s_icons, 27, click, nullptr, install, nullptr,
                           nullptr, s_pages, 12};
