// The text entry field on level 101: typed characters, the limits, accept and cancel, the
// sounds, and the blinking caret.
#include "widget_fixture.h"

#include "core/ctrl.h"
#include "core/font.h"
#include "core/time.h"
#include "frontend/keyboard.h"
#include "host/null/null_output.h"
#include "platform/win32_main.h"

#include <cstring>

namespace {

using Keyboard = WidgetTest;

// Feeds characters to the text entry through the window's character queue, one update each, and
// then compares the caller's buffer, the record's cursor and result flags, and the recorded sounds
// with what the keys should give. Record 0, the queue and the sound record are shared state. A
// field is therefore opened before typing, because opening empties the queue, and the sound record
// is cleared after that, so it holds the sounds of the keys alone.
std::vector<i32> sounds() {
    std::vector<i32> out;
    for (i32 i = 0; i < soundRecordCount(); ++i) out.push_back(soundRecordAt(i));
    return out;
}

// Each character is one update, as one frame would take it.
void type(const std::string& keys) {
    for (char c : keys) {
        winCharQueuePush(static_cast<u8>(c));
        keyboardUpdate(0);
    }
}

TEST_F(Keyboard, TypedSequences) {
    const i32 K = SOUND_KEY_KEPT, OK = 2886, BACK = 2885;
    struct Case {
        const char* name;
        std::string keys;
        i32 lineWidth;
        std::string text;
        bool accepted, cancelled;
        std::vector<i32> sounds;
    };
    // For "AB\b\r" two letters are kept, the backspace gives 2885 and Return gives 2886, leaving
    // "A" with the cursor at 1. Blanks are kept while typing, each with its sound, and trimmed on
    // Return; if nothing remains, Return cancels instead of accepting.
    const Case cases[] = {
        {"a name", "BOB\r", 140, "BOB", true, false, {K, K, K, OK}},
        {"spaces only", "   \r", 140, "", false, true, {K, K, K, OK}},
        {"nothing", "\r", 140, "", false, true, {OK}},
        {"blanks at both ends", "  AL \r", 140, "AL", true, false, {K, K, K, K, K, OK}},
        {"backspace", "AB\b\r", 140, "A", true, false, {K, K, BACK, OK}},
        {"backspace on empty", "\b", 140, "", false, false, {}},
        {"the 31st character", std::string(31, 'i'), 100000, std::string(30, 'i'), false, false,
         [] { std::vector<i32> s(30, SOUND_KEY_KEPT); s.push_back(SOUND_KEY_REFUSED); return s; }()},
    };
    for (const Case& c : cases) {
        static char buffer[32];   // the record keeps a 4-byte pointer: static data
        std::memset(buffer, 0, sizeof buffer);
        // Thirty characters and the terminator fit the 32 bytes. The width of 100000 in the last
        // case leaves the character limit as the reason for the refusal.
        keyboardOpen(0, buffer, 30, 1, c.lineWidth, 0, 0, KEYBOARD_MODE_FIELD);
        soundRecordClear();
        type(c.keys);
        const KeyboardRecord& k = keyboardRecords[0];
        EXPECT_EQ(std::string(buffer), c.text) << c.name;
        EXPECT_EQ(k.cursor, static_cast<i32>(c.text.size())) << c.name;
        EXPECT_EQ(k.accepted != 0, c.accepted) << c.name;
        EXPECT_EQ(k.cancelled != 0, c.cancelled) << c.name;
        EXPECT_EQ(sounds(), c.sounds) << c.name;
    }
}

// On one line of 140 pixels the text and its caret must fit: the first letter past it is refused.
TEST_F(Keyboard, OneLineRefusesWhatWouldNotFit) {
    static char buffer[32];
    std::memset(buffer, 0, sizeof buffer);
    keyboardOpen(0, buffer, 30, 1, 140, 0, 0, KEYBOARD_MODE_FIELD);
    soundRecordClear();
    type(std::string(30, 'W'));
    const i32 kept = keyboardRecords[0].cursor;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 30);
    EXPECT_EQ(std::strchr(buffer, '\n'), nullptr);
    const std::vector<i32> s = sounds();
    ASSERT_EQ(s.size(), 30u);
    // Refused letters sound too, so there are 30 sounds, and index `kept` is the first one after
    // the kept letters.
    EXPECT_EQ(s[static_cast<size_t>(kept)], SOUND_KEY_REFUSED);
    // Widths depend on the current font, so the entry's font is set for measuring and the previous
    // one put back afterwards.
    const i32 font = textSetFont(KEYBOARD_FONT);
    EXPECT_LE(textWidth(buffer) + textWidth("_"), 140.0f);
    // One more letter must overflow, which shows the field did not stop earlier than it had to.
    buffer[kept] = 'W';
    buffer[kept + 1] = 0;
    EXPECT_GT(textWidth(buffer) + textWidth("_"), 140.0f);
    textSetFont(font);
}

TEST_F(Keyboard, EscapeCancelsAndTheOpenClearsTheQueue) {
    static char buffer[32];
    std::strcpy(buffer, "OLD");
    // Queued before the open, so the empty pop below shows that opening dropped it.
    winCharQueuePush('X');
    keyboardOpen(0, buffer, 30, 1, 140, 0, 0, KEYBOARD_MODE_FIELD);
    EXPECT_EQ(keyboardRecords[0].cursor, 3);
    EXPECT_EQ(keyboardRecords[0].gridColumn, 5);
    EXPECT_EQ(winCharQueuePop(), 0u);
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const u32 saved = pad.pressed;
    pad.pressed |= JOY_ESCAPE;   // Escape went down this frame
    soundRecordClear();
    keyboardUpdate(0);
    EXPECT_EQ(keyboardRecords[0].cancelled, 1u);
    EXPECT_EQ(sounds(), (std::vector<i32>{SOUND_KEY_REFUSED}));
    EXPECT_STREQ(buffer, "OLD");
    pad.pressed = saved;
}

TEST_F(Keyboard, TheCaretBlinksWithBitFourOfTheFrameCounter) {
    static char buffer[32];
    std::strcpy(buffer, "AB");
    keyboardOpen(0, buffer, 30, 1, 140, 0, 0, KEYBOARD_MODE_FIELD);
    size_t drawn[2];
    for (u32 n : {0u, 1u}) {
        // 32 has bit 4 clear and 16 has it set, so the second pass must draw more: the caret.
        stepTotal = n ? 16 : 32;
        nullOutputClearCalls();
        keyboardDraw(0, 1, 127);
        drawn[n] = nullDraws().size();
    }
    EXPECT_GT(drawn[1], drawn[0]);
    EXPECT_EQ(keyboardRecords[0].height, KEYBOARD_FIELD_HEIGHT);
}

}  // namespace
