// The hint line: one line near the top of every view. A new text replaces the old one with a
// short fade and then comes up letter by letter; a priority message can hold the line for a
// while and give the line it took back afterwards.
#include "hud/hud.h"

#include "core/font.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "game/gameticks.h"
#include "platform/win32_dl.h"

#include <cstring>

namespace {

constexpr i32 MESSAGE_SIZE = 512;
constexpr i32 MESSAGE_MAX = MESSAGE_SIZE - 1;
constexpr i32 MESSAGE_NEVER = -666;
constexpr i32 FONT_MESSAGE = 21;
constexpr f32 ALPHA_FULL = 127.0f;
constexpr f32 ALPHA_PER_TICK = 3.0f;
constexpr u32 MESSAGE_COLOUR = 0x644B3200;
constexpr u8 TEXT_SKIPPED = 0x0B;  // revealed at no cost

struct MessageLine {
    char text[2][MESSAGE_SIZE];
    i32 shown, target;
    i32 reveal;
    f32 alpha;
    i32 remaining;            // ticks; 0 no limit
    char kept[MESSAGE_SIZE];  // the line a priority message took away
    i32 keptRemaining;
    i32 hold;
    i32 time;                 // level tick of the last text taken
};

MessageLine s_line = {{{0}}, 0, 0, 0, 0.0f, 0, {0}, 0, 0, MESSAGE_NEVER};

bool levelEnded() { return (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) != 0; }

void copyCut(char* dest, const char* src) {
    std::strncpy(dest, src ? src : "", MESSAGE_MAX);
    dest[MESSAGE_MAX] = 0;
}

}  // namespace

void hudMessageSet(const char* text, i32 duration) {
    if (!text) text = "";
    if (std::strlen(text) < static_cast<size_t>(MESSAGE_MAX)) {
        const i32 font = textSetFont(FONT_MESSAGE);
        char* into = s_line.text[1 - s_line.shown];
        copyCut(into, textWrap(text, static_cast<f32>(dlScreenWidth() - 40)));
        if (into[0] >= 'a' && into[0] <= 'z') into[0] = static_cast<char>(into[0] - 'a' + 'A');
        textSetFont(font);
        s_line.target = std::strcmp(s_line.text[0], s_line.text[1]) == 0 ? s_line.shown : 1 - s_line.shown;
    }
    s_line.remaining = duration;
    s_line.time = static_cast<i32>(gameLevelTicks);
}

void hudShowMessage(const char* text, i32 duration) {
    if (s_line.hold) {
        copyCut(s_line.kept, text);
        s_line.keptRemaining = duration;
        return;
    }
    hudMessageSet(text, duration);
}

void hudSetPriorityMessage(const char* text, i32 duration) {
    if (text && *text) {
        copyCut(s_line.kept, s_line.text[s_line.target]);
        s_line.keptRemaining = s_line.remaining;
        hudMessageSet(text, duration);
        s_line.hold = 1;
        return;
    }
    char back[MESSAGE_SIZE];
    std::memcpy(back, s_line.kept, sizeof back);
    hudMessageSet(back, s_line.keptRemaining);
    s_line.kept[0] = 0;
    s_line.hold = 0;
}

i32 hudIsPriorityMessageHeld() { return s_line.hold; }
bool hudHasMessage() { return s_line.text[s_line.target][0] != 0; }
i32 hudGetMessageTime() { return s_line.time; }

void hudMessageReset() {
    s_line = MessageLine{};
    s_line.time = MESSAGE_NEVER;
}

void hudDrawMessage() {
    const i32 font = textSetFont(FONT_MESSAGE);
    if (s_line.remaining != 0) {
        s_line.remaining -= gameTicks;
        if (s_line.remaining < 1) {
            if (s_line.hold) hudSetPriorityMessage(nullptr, 0);
            else hudShowMessage(nullptr, 0);
        }
    }
    const bool ended = levelEnded();
    if (s_line.shown == s_line.target && !ended) {
        s_line.alpha += ALPHA_PER_TICK * frameStepF;
        if (s_line.alpha > ALPHA_FULL) s_line.alpha = ALPHA_FULL;
    } else {
        s_line.alpha -= ALPHA_PER_TICK * frameStepF;
        if (!(s_line.alpha > 0.0f && s_line.reveal > 0)) {
            s_line.shown = s_line.target;
            s_line.reveal = 0;
            s_line.alpha = ALPHA_FULL;
        }
    }
    // One visible character per call; the reveal stops at the terminator even when the text
    // ends in a skipped character.
    const char* shown = s_line.text[s_line.shown];
    if (shown[s_line.reveal] != 0 && (s_line.reveal > 0 || !ended)) {
        ++s_line.reveal;
        while (static_cast<u8>(shown[s_line.reveal - 1]) == TEXT_SKIPPED && shown[s_line.reveal] != 0) ++s_line.reveal;
    }
    char part[MESSAGE_SIZE];
    std::memcpy(part, shown, sizeof part);
    part[s_line.reveal < MESSAGE_MAX ? s_line.reveal : MESSAGE_MAX] = 0;
    if (part[0]) {
        const f32 y = static_cast<f32>(g_viewCurrent->y0 + 50 + g_hudMargins.top);
        const u32 alpha = static_cast<u32>(s_line.alpha > 0.0f ? s_line.alpha : 0.0f);
        textDrawShadowed(20.0f, y, part, MESSAGE_COLOUR | alpha, alpha);
    }
    textSetFont(font);
}

// The line's state for tests: the text drawn so far (the shown buffer cut at the reveal),
// the alpha, the remaining ticks and the kept line.
const char* hudMessageShown(i32* reveal, f32* alpha, i32* remaining) {
    if (reveal) *reveal = s_line.reveal;
    if (alpha) *alpha = s_line.alpha;
    if (remaining) *remaining = s_line.remaining;
    return s_line.text[s_line.shown];
}
const char* hudMessageTarget() { return s_line.text[s_line.target]; }
const char* hudMessageKept() { return s_line.kept; }
