// Level 63's terminal: a start page whose door icon asks for a code, a desktop with the login
// and the records folder, the records' scrolling text, and a help menu of information pages.
// The level's variables count the uses (5), the logins (1), the records read (2) and the
// door requests (3); variable 4 holds the door's code and 6 the uses when it was keyed.
#include "hud/terminals/termint.h"

#include "core/maths.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "lv/lvservices.h"

namespace {

constexpr i32 LABEL_LOGIN = 3636, LABEL_FOLDER = 3641, LABEL_RECORDS = 3642, LABEL_DOOR = 4078;
constexpr i32 LABEL_HELP = 3621, LABEL_HELP_DONE = 3622, LABEL_BACK = 4029;
constexpr i32 TEXT_MENU_TITLE = 3620;
constexpr i32 VAR_LOGINS = 1, VAR_RECORDS = 2, VAR_DOOR = 3, VAR_CODE = 4, VAR_USES = 5, VAR_KEYED_USES = 6;
// FLAG_OPEN is a condition that the help and door icons test to choose between two outcomes. The
// other three are set below as the player goes along.
constexpr u32 FLAG_SEEN = 11, FLAG_RECORDS_LEFT = 12, FLAG_NOTED = 22, FLAG_OPEN = 23;
constexpr i32 LIST_LINES = 14;
constexpr i32 SPRITE_CURSOR = 407;

// A zone's index is what the pages' bit masks and the icons' first field refer to: 1u << 3 in
// s_menu and the icons that start with 3 both mean the help menu. Inserting a zone in the middle
// means renumbering both.
TerminalZone s_zones[] = {
    {0, 0, 256, 256, 0, 0, nullptr},                             // the start page
    {0, 0, 256, 256, 0, 0, nullptr},                             // the desktop
    {70, 130, 246, 226, LABEL_FOLDER, LABEL_FOLDER, nullptr},    // the folder
    {20, 60, 236, 170, TEXT_MENU_TITLE, 0, nullptr},             // the help menu
    {0, 0, 256, 256, 0, 0, nullptr},                             // after the login
    {0, 0, 256, 256, 0, 0, nullptr},                             // after the door's code
};
TerminalIcon s_icons[] = {
    {0, 128, TERM_ICON_BOTTOM_LINE, 412, LABEL_DOOR, 0, 0, 128, TERM_ICON_BOTTOM_LINE, LABEL_DOOR, 0},
    {1, 20, 20, 401, LABEL_LOGIN, 0, 1, 20, 20, LABEL_LOGIN, 0},
    {1, 20, 65, 402, LABEL_FOLDER, 0, 1, 20, 65, LABEL_FOLDER, 0},
    {2, 130, 160, 403, LABEL_RECORDS, 2, 2, 130, 160, LABEL_RECORDS, 0},
    {3, 128, 80, -90, LABEL_HELP, 0, 3, 128, 80, LABEL_HELP, 0},
    {3, 128, 115, -90, 3623, 0, 3, 128, 115, 3623, 0},
    {3, 128, 150, -90, 3624, 0, 3, 128, 150, 3624, 0},
    {4, 231, TERM_ICON_BOTTOM_LINE, 410, LABEL_BACK, 0, 4, 231, TERM_ICON_BOTTOM_LINE, LABEL_BACK, 0},
    {5, 231, TERM_ICON_BOTTOM_LINE, 410, LABEL_BACK, 0, 5, 231, TERM_ICON_BOTTOM_LINE, LABEL_BACK, 0},
};
// The index in s_icons of the LABEL_HELP row, which click() relabels; it has to follow that row if
// the table is reordered.
constexpr i32 ICON_HELP = 4;

const TerminalPageText START = {TERM_TEXT_TALL, {4010}, 236, 0, 0};
const TerminalPageText LOGIN = {TERM_TEXT_TALL, {3637}, 0, 0, 0};
const TerminalPageText LOGGED_IN = {TERM_TEXT_TALL, {3640}, 0, 0, 0};
const TerminalPageText DOOR = {TERM_TEXT_TALL, {3900}, 0, 0, 0};
const TerminalPageText DOOR_REFUSED = {TERM_TEXT_TALL, {4013}, 0, 0, 0};
const TerminalPageText HELP_FIRST = {0, {3625, 3634}, 0, 0, TEXT_MENU_TITLE};
const TerminalPageText HELP[3] = {
    {0, {3625, 3631, 3632, 3633}, 0, 0, TEXT_MENU_TITLE},  // 3622
    {0, {3625, 3629, 3630}, 0, 0, TEXT_MENU_TITLE},        // 3623
    {0, {3625, 3626, 3627, 3628}, 0, 0, TEXT_MENU_TITLE},  // 3624
};

void setVar(i32 v, i32 value) { lvVarSetInt(v, value); }
i32 var(i32 v) { return lvVarGetInt(v); }
// Returns the count after adding, so a variable that started at 0 gives 1 on the first call, which
// is what click() compares with.
i32 bump(i32 v) {
    setVar(v, var(v) + 1);
    return var(v);
}
// Sets the flag; 1 when it was clear.
bool firstTime(u32 flag) {
    // Testing and setting in one call means that a caller's remark can't be repeated while the
    // flag stays set.
    if (aiGlobalFlagTest(flag)) return false;
    aiGlobalFlagSet(flag);
    return true;
}

TerminalPage s_start = {1u << 0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_desktop = {1u << 1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_menu = {1u << 3, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_loggedIn = {1u << 4, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_doorRefused = {1u << 5, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};

// The code pages: the code typed into the entry box and what follows once it is in.
typedef void (*TypedFn)(TerminalState*, Vector3*);
// The login and the door share one code page, so these two hold the code and the follow-up of
// whichever was opened last.
i32 s_code;
TypedFn s_typed;
bool s_loginSaid;

void codeUpdate(TerminalState* s, i32, Vector3* at, i32) {
    // The entry is polled on each update until it reports the code complete; the handler then
    // opens another page, which ends the polling.
    if (termTypeEntry(s, s_code) && s_typed) s_typed(s, at);
}
void codeDraw(TerminalState* s, i32*) { termDrawEntryBox(s); }
TerminalPage s_codePage = {0, TERM_PAGE_UNSHOWN, nullptr, codeUpdate, codeDraw, 0};

void openCode(TerminalState* s, i32 code, TypedFn typed, const TerminalPageText* text, Vector3* at) {
    // Both values are stored before the page opens because codeUpdate() reads them and the page
    // itself carries neither.
    s_code = code;
    s_typed = typed;
    termOpenPage(s, &s_codePage, text, at, 0);
}

void loginTyped(TerminalState* s, Vector3* at) {
    termOpenPage(s, &s_loggedIn, &LOGGED_IN, at, 0);
    // The remark comes with the first login after install(), which clears the flag; later logins
    // only show the page.
    if (!s_loginSaid) {
        s_loginSaid = true;
        termPlayerSay(3616, 3.25f);
    }
}
void doorKeyed(TerminalState* s, Vector3* at) {
    // Remembers which use of the terminal keyed the code. Keyed during the third use, this becomes
    // 3 and leave() finds both counts at 3; the next use makes the other count 4, so they no
    // longer match.
    setVar(VAR_KEYED_USES, var(VAR_USES));
    termOpenPage(s, &s_desktop, nullptr, at, 1);
    termPlayerSay(3614, 0.5f);
}
void doorGuessed(TerminalState* s, Vector3* at) {
    // With this flag set, a later press on help while FLAG_OPEN is clear no longer brings the 3598
    // remark.
    aiGlobalFlagSet(FLAG_NOTED);
    termOpenPage(s, &s_doorRefused, &DOOR_REFUSED, at, 0);
}

// The information pages: a press shows the help menu.
void infoUpdate(TerminalState* s, i32 event, Vector3* at, i32) {
    if (event == 3) termOpenPage(s, &s_menu, nullptr, at, 1);
}
TerminalPage s_info = {0, TERM_PAGE_UNSHOWN, nullptr, infoUpdate, nullptr, 0};

// The records: four texts a paragraph apart and a fifth, scrolling; a press outside the bar
// leaves them for the desktop.
const char PARAGRAPH[] = "\n\n";
const TermDocument RECORDS = {5, {{3644, PARAGRAPH}, {3645, PARAGRAPH}, {3646, PARAGRAPH}, {3647, PARAGRAPH}, {3648, nullptr}}};

void recordsOpen(TerminalState*, Vector3*) { termDocumentOpen(&RECORDS, LIST_LINES, LABEL_RECORDS); }
// Runs on each update, and does nothing until termDocumentLeaves() says that the event takes the
// player out of the text.
void recordsUpdate(TerminalState* s, i32 event, Vector3* at, i32) {
    if (!termDocumentLeaves(s, event)) return;
    aiGlobalFlagSet(FLAG_RECORDS_LEFT);
    termOpenPage(s, &s_desktop, nullptr, at, 1);
}
void recordsDraw(TerminalState* s, i32*) { termDocumentDraw(s); }
TerminalPage s_recordsPage = {0, TERM_PAGE_UNSHOWN, recordsOpen, recordsUpdate, recordsDraw, 0};

Ptr32<TerminalPage> s_pages[] = {&s_start, &s_desktop};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x70D0B080u, 0x50A08080u, 0x00141860u,
    0x80705000u, 0x40382800u, 0xA0FFE080u, 0x7F7F7F80u, 0x90FFD080u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        3,           2730,        nullptr,     nullptr,     nullptr,
    2,           0.4f,        2,           0.9f,        SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) {
    s_loginSaid = false;
    termOpenPage(s, &s_start, &START, at, 1);
}

// Counts the use before answering 1, so VAR_USES is already above 0 when doorKeyed() copies it.
i32 useGate(PropRecord*) {
    bump(VAR_USES);
    return 1;
}

void leave(u32) {
    // Until doorKeyed() has stored a use count there is nothing to remark on, and no flag is
    // touched.
    if (var(VAR_KEYED_USES) <= 0) return;
    if (!aiGlobalFlagTest(FLAG_SEEN)) {
        // Equal counts mean that the player is leaving in the same use that keyed the code, so the
        // two lines aren't spoken when leaving after a later use.
        if (var(VAR_USES) == var(VAR_KEYED_USES)) {
            termPlayerSay(3618, 0.1f);
            termPlayerSay(3619, 0.5f);
        }
    } else {
        // Walking away from the terminal need not pass through recordsUpdate(), so the flag is set
        // here too once FLAG_SEEN is set.
        aiGlobalFlagSet(FLAG_RECORDS_LEFT);
    }
    aiGlobalFlagSet(FLAG_NOTED);
}

void click(PropRecord* terminal, i32 label) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    switch (label) {
    case LABEL_LOGIN:
        // The count goes up on each press, even when FLAG_SEEN keeps the player silent, so the
        // remark belongs to the very first press or to none.
        if (bump(VAR_LOGINS) == 1 && !aiGlobalFlagTest(FLAG_SEEN)) termPlayerSay(3615, 0.0f);
        openCode(s, 3638, loginTyped, &LOGIN, &at);
        break;
    case LABEL_HELP:
        // While FLAG_OPEN is clear, help shows a single information page and a press there leads
        // to the menu. Once it is set, the press that first sets FLAG_SEEN opens no page but
        // relabels the icon, and later presses then arrive as LABEL_HELP_DONE.
        if (!aiGlobalFlagTest(FLAG_OPEN)) {
            if (firstTime(FLAG_NOTED)) termPlayerSay(3598, 0.5f);
            termOpenPage(s, &s_info, &HELP_FIRST, &at, 1);
        } else if (firstTime(FLAG_SEEN)) {
            s_icons[ICON_HELP].label = LABEL_HELP_DONE;
        }
        break;
    case LABEL_HELP_DONE:
    case 3623:
    case 3624: {
        // Turns the label into an index of HELP: 3622 gives 0, 3623 gives 1 and 3624 gives 2.
        const i32 page = label == LABEL_HELP_DONE ? 0 : label - 3622;
        termOpenPage(s, &s_info, &HELP[page], &at, 1);
        break;
    }
    case LABEL_BACK:
        // Both back icons share this label, so the page being shown decides: the page after the
        // login returns to the start page, which needs its text passed again, and the refused door
        // returns to the desktop.
        if (s->page.get() == &s_loggedIn) termOpenPage(s, &s_start, &START, &at, 1);
        else termOpenPage(s, &s_desktop, nullptr, &at, 1);
        break;
    case LABEL_RECORDS:
        if (bump(VAR_RECORDS) == 1) {
            termPlayerSay(3617, 0.0f);
            aiGlobalFlagSet(FLAG_SEEN);
        }
        termOpenPage(s, &s_recordsPage, nullptr, &at, 1);
        break;
    case LABEL_DOOR:
        bump(VAR_DOOR);
        if (aiGlobalFlagTest(FLAG_OPEN)) {
            openCode(s, 5187, doorKeyed, &DOOR, &at);
        } else {
            // The count was raised above whichever way the door goes, so this line is skipped if
            // the first request came while FLAG_OPEN was set.
            if (var(VAR_DOOR) == 1) termPlayerSay(3598, 2.15f);
            // A new code is drawn on each request, from 4087 to 4094: a random 13 leaves 5 after
            // the remainder and gives 4092. It is stored first because openCode() reads it back
            // from the variable.
            setVar(VAR_CODE, 4087 + static_cast<i32>(randNext() % 8u));
            openCode(s, var(VAR_CODE), doorGuessed, &DOOR, &at);
        }
        break;
    default: break;
    }
}

}  // namespace

// The 6, 9 and 2 are the lengths of s_zones, s_icons and s_pages, written by hand; change them
// together with the tables.
TerminalDef g_term63Def = {&STYLE, nullptr, s_zones, 6, s_icons, 9, click, nullptr, install, useGate,
                           leave, s_pages, 2};
