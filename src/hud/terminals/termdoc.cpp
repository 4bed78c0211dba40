// The levels' document pages: one document shown at a time as a scrolling text list.
#include "hud/terminals/termint.h"

namespace {

constexpr i32 DOCUMENT_FONT = 29;

// Kept by pointer, so the document must outlive its page; null until the first termDocumentOpen.
const TermDocument* s_document;
i32 s_lines, s_title;
TerminalScrollBar s_bar;
char s_text[2048];

// The text list takes flat words: the count, then text and suffix per row, 1 + 5 * 2 = 11 words.
const i32* words() { return reinterpret_cast<const i32*>(s_document); }

}  // namespace

void termDocumentOpen(const TermDocument* document, i32 lines, i32 title) {
    s_document = document;
    s_lines = lines;
    s_title = title;
    s_bar = TerminalScrollBar{224, 20, 242, 206, 0, 0.0f, -1.0f, 0.0f, 216, -1.0f};
    termTextListInit(words(), DOCUMENT_FONT, lines, &s_bar, s_text, sizeof s_text);
}

// The bar is offered the event first, whatever its kind, so a press it takes does not close the
// page.
u32 termDocumentLeaves(TerminalState* state, i32 event) {
    return !termScrollBarInput(state, &s_bar, event) && event == 3 ? 1 : 0;
}

void termDocumentDraw(TerminalState* state) {
    if (!s_document) return;
    termDrawZoneFrame(state, 8, 20, 248, 248, s_title, 1.0f);
    termTextListDraw(words(), DOCUMENT_FONT, s_lines, &s_bar, s_text, sizeof s_text);
}
