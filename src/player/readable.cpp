// Reading: using a readable walks the player to its reading point and enters the reading
// mode; the HUD then draws the page as a framed text box that fades in, the player pages back
// and forth and leaves. A readable with a screen shows its first page on the object itself.
#include "player/readable.h"

#include "player/player.h"
#include "player/playerstation.h"

#include "camera/camera.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "hud/hud.h"
#include "hud/terminals/term.h"
#include "platform/win32_dl.h"
#include "lv/lvdesc.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Words of the readable's row.
constexpr i32 W_PAGES = 3, W_POINT = 10, W_FIRST_TEXT = 13, W_ON_SHOW = 14, W_FLAGS = 15, W_SCREEN = 17;
constexpr u32 RD_MULTI_LINE = 0x1, RD_NO_BOX = 0x2, RD_SPEAK = 0x4, RD_NO_MARKER = 0x8;
constexpr u32 PROP_FLAG_READABLE = 0x4, PROP_FLAG_UNREAD = 0x80;
constexpr i32 PROMPT_READ = 658;
constexpr i32 FONT_PAGE = 24;
constexpr f32 WRAP_PAGE = 320.0f;
constexpr f32 READ_DISTANCE = 0.9f;
constexpr f32 NO_POINT = 0.0001f;
constexpr i32 FADE_FULL = 127;
constexpr f32 SPEAK_DELAY = 0.4f;  // seconds before a spoken page is heard
constexpr i32 STYLE_OUTER = 9, STYLE_INNER = 8;
constexpr i32 CONTROLS_STANCE_WORD = 66;
constexpr i32 SMALL_SCREEN_MODEL = 239;  // the hand-held screen: a smaller font and half the width
constexpr f32 RAD = 3.14159265f / 180.0f;

typedef void (*ReadableShownFn)(PropRecord* prop);

PropRecord* s_offered;
PropRecord* s_active;
i32 s_page;
i32 s_fade;
// The camera set-up the view had when reading began.
Ptr32<CameraSetup> s_savedSetup;

const LvType1000000Row* defOf(const PropRecord* p) {
    return p ? static_cast<const LvType1000000Row*>(p->ext.get()) : nullptr;
}

i32 pageCount(const PropRecord* p) {
    const LvType1000000Row* d = defOf(p);
    return d ? d->i(W_PAGES) : 0;
}

const char* pageText(const LvType1000000Row* d, i32 page) { return textGet(d->i(W_FIRST_TEXT) + page); }

void callOnShow(PropRecord* p) {
    const LvType1000000Row* d = defOf(p);
    if (!d || !d->w[W_ON_SHOW] || !lvTableIsFunction(LVTAB_READABLE, d->w[W_ON_SHOW])) return;
    reinterpret_cast<ReadableShownFn>(static_cast<uptr>(d->w[W_ON_SHOW]))(p);
}

void drawText(const LvType1000000Row* d, const char* text, f32 x0, f32 y0, f32 centreX, u32 colour, u32 outline) {
    if (!(d->w[W_FLAGS] & RD_MULTI_LINE)) {
        textDrawOutlined(x0, y0, text, colour, outline);
        return;
    }
    f32 lh = textLineHeight();
    if (textFlags & TEXT_FLAG_HALF_SIZE) lh *= 0.5f;
    char line[256];
    f32 y = y0;
    // Each line's text is drawn in depth mode 0: set once for all of them, not again per line.
    const i32 depth = dlSetDepthMode(0);
    for (const char* s = text; *s;) {
        const char* e = std::strchr(s, '\n');
        const size_t n = e ? static_cast<size_t>(e - s) : std::strlen(s);
        const size_t k = n < sizeof line - 1 ? n : sizeof line - 1;
        std::memcpy(line, s, k);
        line[k] = 0;
        f32 w = 0.0f, h = 0.0f;
        textMeasure(&w, &h, line, 0);
        textDrawOutlined(centreX - w * 0.5f, y, line, colour, outline);
        y += lh;
        s += n;
        if (*s == '\n') ++s;
    }
    dlSetDepthMode(depth);
}

// The page as it was laid out when last drawn: its wrap, size and lines with their widths,
// kept while the same page of the same readable is drawn under the same text state (the same
// bytes, font, flags and kept-answer generation). A page with escapes (key names, icons) or
// too long for the buffers is laid out afresh each frame.
struct PageLayout {
    static constexpr u32 RAW_BYTES = 1024, TEXT_BYTES = 2048;
    static constexpr i32 LINES = 48;
    bool kept;
    const LvType1000000Row* def;
    i32 page;
    TextLayoutStamp stamp;
    u32 rawLength;
    char raw[RAW_BYTES];
    char text[TEXT_BYTES];  // the wrapped text, then each line with its terminator
    f32 w, h, lineHeight;
    i32 lineCount;
    u16 lineAt[LINES];
    f32 lineWidth[LINES];
};
PageLayout s_layout;

// The kept bytes are compared up to the text's terminator, never past it.
bool layoutHolds(const LvType1000000Row* d, const char* raw) {
    const u32 n = s_layout.rawLength;
    return s_layout.kept && s_layout.def == d && s_layout.page == s_page && textLayoutStamp() == s_layout.stamp &&
           std::strncmp(s_layout.raw, raw, n) == 0 && raw[n] == 0;
}

// Lays the page out (the font set to the page's) as drawText would; false when it cannot be
// kept.
bool layoutPage(const LvType1000000Row* d, const char* raw, u32 rawLength) {
    PageLayout& L = s_layout;
    L.kept = false;
    if (rawLength >= PageLayout::RAW_BYTES || std::memchr(raw, TEXT_ESCAPE, rawLength)) return false;
    const char* text = textWrap(raw, WRAP_PAGE);
    const size_t textLength = std::strlen(text);
    if (textLength >= PageLayout::TEXT_BYTES) return false;
    std::memcpy(L.text, text, textLength + 1);
    textMeasure(&L.w, &L.h, L.text, 0);
    L.lineHeight = textLineHeight();
    if (textFlags & TEXT_FLAG_HALF_SIZE) L.lineHeight *= 0.5f;
    L.lineCount = 0;
    u32 at = static_cast<u32>(textLength) + 1;
    if (d->w[W_FLAGS] & RD_MULTI_LINE) {
        for (const char* s = L.text; *s;) {
            const char* e = std::strchr(s, '\n');
            const size_t n = e ? static_cast<size_t>(e - s) : std::strlen(s);
            const size_t k = n < 255 ? n : 255;
            if (L.lineCount >= PageLayout::LINES || at + k + 1 > PageLayout::TEXT_BYTES) return false;
            std::memcpy(L.text + at, s, k);
            L.text[at + k] = 0;
            f32 h = 0.0f;
            textMeasure(&L.lineWidth[L.lineCount], &h, L.text + at, 0);
            L.lineAt[L.lineCount++] = static_cast<u16>(at);
            at += static_cast<u32>(k) + 1;
            s += n;
            if (*s == '\n') ++s;
        }
    }
    std::memcpy(L.raw, raw, rawLength);
    L.rawLength = rawLength;
    L.def = d;
    L.page = s_page;
    L.stamp = textLayoutStamp();
    L.kept = L.stamp.valid;
    return L.kept;
}

// The kept layout's text, as drawText draws the text it lays out.
void drawLaidOut(const LvType1000000Row* d, f32 x0, f32 y0, f32 centreX, u32 colour, u32 outline) {
    const PageLayout& L = s_layout;
    if (!(d->w[W_FLAGS] & RD_MULTI_LINE)) {
        textDrawOutlined(x0, y0, L.text, colour, outline);
        return;
    }
    f32 y = y0;
    const i32 depth = dlSetDepthMode(0);
    for (i32 i = 0; i < L.lineCount; ++i) {
        textDrawOutlined(centreX - L.lineWidth[i] * 0.5f, y, L.text + L.lineAt[i], colour, outline);
        y += L.lineHeight;
    }
    dlSetDepthMode(depth);
}

}  // namespace

void readableSetup(PropRecord* prop, const void* def) {
    if (!prop || !def) return;
    const LvType1000000Row* d = static_cast<const LvType1000000Row*>(def);
    prop->ext = const_cast<LvType1000000Row*>(d);
    prop->flags |= PROP_FLAG_READABLE;
    if (!(d->w[W_FLAGS] & RD_NO_MARKER)) prop->flags |= PROP_FLAG_UNREAD;
    propSetCallback(prop, PROP_CALLBACK_USE, readableUse);
    prop->usePrompt = PROMPT_READ;
    if (d->i(W_SCREEN) >= 0) propSetCallback(prop, PROP_CALLBACK_OVERLAY, readableDrawScreen);
}

void readableReset() {
    s_offered = s_active = nullptr;
    s_page = s_fade = 0;
    s_savedSetup = nullptr;
    s_layout.kept = false;
}

void readableUse(PropRecord* prop, i32) {
    const LvType1000000Row* d = defOf(prop);
    if (!d) return;
    s_offered = prop;
    const f32* at = d->fp(W_POINT);
    f32 point[3];
    f32 facing;
    if (std::fabs(at[0]) < NO_POINT && std::fabs(at[1]) < NO_POINT && std::fabs(at[2]) < NO_POINT) {
        const f32 y = prop->yaw * RAD;
        point[0] = prop->position[0] + READ_DISTANCE * std::sin(y) + prop->centreOffset[0];
        point[1] = prop->position[1] + prop->centreOffset[1];
        point[2] = prop->position[2] + READ_DISTANCE * std::cos(y) + prop->centreOffset[2];
        facing = prop->yaw + 180.0f;
    } else {
        point[0] = at[0], point[1] = at[1], point[2] = at[2];
        facing = std::atan2(prop->position[0] - at[0], prop->position[2] - at[2]) / RAD;
    }
    playerEnterStation(PLAYER_MOVE_READING, 0, point, facing, nullptr, 0.0f, 3.4028235e38f, readableOnArrive);
}

void readableOnArrive(u32) {
    s_active = s_offered;
    if (!s_active) return;
    s_active->flags &= ~PROP_FLAG_UNREAD;
    s_page = 0;
    s_fade = 0;
    const PlayerRecord* r = currentPlayer;
    const CameraRecord* view = r ? r->view.get() : nullptr;
    s_savedSetup = view ? view->setup : nullptr;
    readableSpeakPage();
    camFocusOnProp(s_active, 0, nullptr);
}

void readableSpeakPage() {
    const LvType1000000Row* d = defOf(s_active);
    if (d && (d->w[W_FLAGS] & RD_SPEAK)) playerSay(d->i(W_FIRST_TEXT) + s_page, SPEAK_DELAY, 0, 0);
}

void readableTurnPage(i32 step) {
    if (!s_active) return;
    const i32 last = pageCount(s_active) - 1;
    s_page += step;
    if (s_page > last) s_page = last;
    if (s_page < 0) s_page = 0;
    readableSpeakPage();
    s_fade = 0;
}

u32 readableCanPageBack() { return s_active && s_page > 0 ? 1u : 0u; }
u32 readableCanPageForward() { return s_active && s_page < pageCount(s_active) - 1 ? 1u : 0u; }

void readableExit() {
    if (!s_active) return;
    s_active = nullptr;
    PlayerRecord* r = currentPlayer;
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    CameraRecord* view = r ? r->view.get() : nullptr;
    if (view && r->controlsBlock && r->controlsBlock.get()[CONTROLS_STANCE_WORD] == 1 && s_savedSetup)
        view->setup = s_savedSetup;
}

void readableDrawPage() {
    const PlayerRecord* r = currentPlayer;
    if (!r || gameTicks <= 0) return;
    if (r->moveMode != PLAYER_MOVE_READING && s_active) {
        s_active = nullptr;
        return;
    }
    const LvType1000000Row* d = defOf(s_active);
    if (!d) return;
    if (!(d->w[W_FLAGS] & RD_NO_BOX) && currentCamera) {
        const char* raw = pageText(d, s_page);
        if (raw && raw[0]) {
            const i32 font = textSetFont(FONT_PAGE);
            const bool laidOut = layoutHolds(d, raw) || layoutPage(d, raw, static_cast<u32>(std::strlen(raw)));
            const char* text = laidOut ? nullptr : textWrap(raw, WRAP_PAGE);
            f32 w = s_layout.w, h = s_layout.h;
            if (!laidOut) textMeasure(&w, &h, text, 0);
            const Viewport& vp = currentCamera->viewport;
            const f32 x0 = static_cast<f32>(vp.centreX) - w * 0.5f, y0 = static_cast<f32>(vp.halfHeight) - h * 0.5f;
            const u32 fade = static_cast<u32>(s_fade);
            hudDrawPanel(static_cast<i32>(x0 - 10.0f), static_cast<i32>(y0 - 10.0f), static_cast<i32>(x0 + w + 10.0f),
                         static_cast<i32>(y0 + h + 10.0f), (fade / 4) << 24 | 0x1826, STYLE_OUTER);
            hudDrawPanel(static_cast<i32>(x0 - 8.0f), static_cast<i32>(y0 - 8.0f), static_cast<i32>(x0 + w + 8.0f),
                         static_cast<i32>(y0 + h + 8.0f), (fade / 2) << 24, STYLE_INNER);
            const u32 colour = (fade & 255) | 0x7f7f7f00u, outline = (fade / 2) & 255;
            if (laidOut) drawLaidOut(d, x0, y0, static_cast<f32>(vp.centreX), colour, outline);
            else drawText(d, text, x0, y0, static_cast<f32>(vp.centreX), colour, outline);
            textSetFont(font);
        }
    }
    if (s_fade < FADE_FULL) {
        const i32 before = s_fade;
        s_fade += 2 * gameTicks;
        if (s_fade > FADE_FULL) s_fade = FADE_FULL;
        if (before < 1 && s_fade >= 1) callOnShow(s_active);
    }
}

void readableDrawScreen(PropRecord* prop, i32) {
    const LvType1000000Row* d = defOf(prop);
    if (!d || d->i(W_SCREEN) < 0) return;
    // Every screen but the one being read shows its first page.
    const i32 page = prop == s_active ? s_page : 0;
    i32 texture = -1;
    const i32 depth = termBeginScreenRender(prop, &texture, d->i(W_SCREEN));
    const bool small = prop->def == SMALL_SCREEN_MODEL;
    const i32 font = textSetFont(small ? 18 : 20);
    const char* raw = pageText(d, page);
    const char* text = raw ? textWrap(raw, small ? 112.0f : 240.0f) : "";
    f32 w = 0.0f, h = 0.0f;
    textMeasure(&w, &h, text, 0);
    const i32 blend = dlSetBlendMode(1);
    dlSetTexture(-1);
    dlDrawRectF(0.0f, 0.0f, 256.0f, 256.0f, 0xC8C89680u);
    dlSetColourWriteMode(1);
    textDraw(((small ? 128.0f : 256.0f) - w) * 0.5f, (256.0f - h) * 0.5f, text, 127u);
    dlSetRenderTarget(-1);
    textSetFont(font);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}

PropRecord* readableActive() { return s_active; }
PropRecord* readableOffered() { return s_offered; }
i32 readablePage() { return s_page; }
i32 readableFade() { return s_fade; }
