// Level 80's terminal: a desktop with the staff folder, the camera monitor, the facility's
// switch and the map; the folder's window holds four documents that open as scrolling texts.
#include "hud/terminals/termint.h"

#include "core/maths.h"
#include "levels/lvhooks.h"

namespace {

constexpr i32 LABEL_FOLDER = 5906, LABEL_CAMERAS = 4081, LABEL_SWITCH = 5907, LABEL_MAP = 4494;
constexpr i32 LABEL_BACK = 4029;
constexpr i32 TEXT_SWITCHED = 5897;
constexpr i32 DOCUMENT_LINES = 14;
constexpr i32 SPRITE_CURSOR = 407;

// The four documents: the icon's label is the document's title, the text follows it.
constexpr i32 DOCUMENTS[4][2] = {{5919, 5920}, {5921, 5922}, {5923, 5924}, {5925, 5926}};

TerminalZone s_zones[] = {
    {28, 40, 228, 228, 0, 0, nullptr},                    // the desktop's window
    {125, 55, 203, 214, LABEL_FOLDER, LABEL_FOLDER, nullptr},  // the staff folder
    {0, 0, 256, 256, 0, 0, nullptr},                      // the switch's message
};
TerminalIcon s_icons[] = {
    {0, 48, 62, 394, LABEL_FOLDER, 1, 0, 48, 62, LABEL_FOLDER, 0},
    {0, 48, 204, 392, LABEL_CAMERAS, 2, 0, 48, 204, LABEL_CAMERAS, 0},
    {0, 84, 204, 393, LABEL_SWITCH, 2, 0, 84, 204, LABEL_SWITCH, 0},
    {0, 120, 204, 395, LABEL_MAP, 2, 0, 120, 204, LABEL_MAP, 0},
    {1, 150, 85, 411, 5919, 2, 1, 150, 85, 5919, 0},
    {1, 180, 85, 411, 5921, 2, 1, 180, 85, 5921, 0},
    {1, 150, 135, 411, 5923, 2, 1, 150, 135, 5923, 0},
    {1, 150, 185, 411, 5925, 2, 1, 150, 185, 5925, 0},
    {2, 231, 232, 410, LABEL_BACK, 0, 2, 231, 232, LABEL_BACK, 0},
};

// Camera rows: object tag, name, the background blocks its view needs.
const i32 CAMERAS[] = {80101, 5724, 1, -1, -1, 80102, 5725, 0, -1, -1, 80103, 5726, 6, -1, -1, -1, 0, 0, 0, 0};

// The document shown: one text.
TermDocument s_list = {1, {{0, nullptr}}};
i32 s_documentTitle;

void openDocument(TerminalState*, Vector3*) { termDocumentOpen(&s_list, DOCUMENT_LINES, s_documentTitle); }

TerminalPage s_desktop = {1u << 0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
TerminalPage s_switched = {1u << 2, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};

// A press outside the scroll bar returns to the desktop.
void documentUpdate(TerminalState* s, i32 event, Vector3* position, i32) {
    if (termDocumentLeaves(s, event)) termOpenPage(s, &s_desktop, nullptr, position, 1);
}
void documentDraw(TerminalState* s, i32*) { termDocumentDraw(s); }

TerminalPage s_document = {0, TERM_PAGE_UNSHOWN, openDocument, documentUpdate, documentDraw, 0};
Ptr32<TerminalPage> s_pages[] = {&s_desktop, &s_switched, &s_document};
const TerminalPageText SWITCHED = {0, {TEXT_SWITCHED}, 0, 0, 0};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x60C0D080u, 0x4090A080u, 0x00102060u,
    0x80406000u, 0x40203000u, 0x90E0FF80u, 0x7F7F7F80u, 0x80D0FF80u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        0,           2730,        nullptr,     nullptr,     nullptr,
    1,           0.3f,        1,           0.9f,        SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) { termOpenPage(s, &s_desktop, nullptr, at, 1); }

void click(PropRecord* terminal, i32 label) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    for (const auto& d : DOCUMENTS) {
        if (label != d[0]) continue;
        s_list.rows[0].text = d[1];
        s_documentTitle = d[0];
        termOpenPage(s, &s_document, nullptr, &at, 1);
        return;
    }
    switch (label) {
    case LABEL_MAP: termMapShow(terminal); break;
    case LABEL_BACK: termOpenPage(s, &s_desktop, nullptr, &at, 1); break;
    case LABEL_CAMERAS: termMonitorOpen(CAMERAS); break;
    case LABEL_SWITCH:
        // The level's switch handler takes it (no switch, the player's character the user).
        levelTerminalCall(terminal, label);
        termOpenPage(s, &s_switched, &SWITCHED, &at, 0);
        break;
    default: break;
    }
}

}  // namespace

TerminalDef g_term80Def = {&STYLE, nullptr, s_zones, 3, s_icons, 9, click, nullptr, install, nullptr,
                           nullptr, s_pages, 3};
