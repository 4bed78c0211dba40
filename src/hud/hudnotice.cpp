// Notices: per player a queue of boxed messages (at most three shown, a new one comes in at
// the bottom and pushes the older ones up), the pickup lines stacked at the bottom left, and
// the large title that slides in from both sides.
#include "hud/hud.h"
#include "hud/hudint.h"
#include "hud/hudkept.h"

#include "camera/camera.h"
#include "core/font.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "vm/vm.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr i32 KIND_ORDINARY = 2;
constexpr i32 KIND_TITLE = 4;
constexpr i32 QUEUE_SHOWN_MAX = 3;
constexpr f32 QUEUE_STEP_SECONDS = 0.2f;   // a new head rises over this long
constexpr f32 DURATION_MIN = 0.2f;
constexpr f32 WRAP_WIDTH = 200.0f;
constexpr f32 TITLE_SLIDE_SECONDS = 0.3f;
constexpr i32 PICKUP_RISE = 44;            // pixels above the bottom margin
constexpr i32 PANEL_CORNER = 8;

struct NoticeKind {
    i32 kind;
    f32 duration, fade;
    i32 font;
    u32 box, text;  // RGBA; the alpha byte is replaced when drawn
    bool wrapped;
};

// Kind 5 (the start countdown) takes kind 2's times; any kind not listed is drawn as kind 2.
constexpr NoticeKind KINDS[] = {
    {2, 2.5f, 0.5f, 21, 0x40, 0x64646440, true},
    {3, 3.0f, 0.5f, 21, 0x40, 0x64646440, true},
    {4, 1.5f, 1.0f, 16, 0x5080, 0x3C3C3C80, false},
    {5, 2.5f, 0.5f, 21, 0x40, 0x64646440, true},
    {HUD_NOTICE_PICKUP, 3.0f, 0.75f, 18, 0x203040, 0x80808040, true},
};

const NoticeKind& kindOf(i32 kind) {
    for (const NoticeKind& k : KINDS)
        if (k.kind == kind) return k;
    return KINDS[0];
}

bool isUsed(const HudNotice& n) { return (n.flags & (HUD_NOTICE_QUEUED | HUD_NOTICE_SHOWN)) != 0; }

// The box size of each slot (text size + 8 in the kind's font, truncated), measured once
// when the notice is added: the step and the draw need it every frame.
struct NoticeBox {
    i32 w, h;
};
NoticeBox s_boxes[HUD_PLAYERS][HUD_NOTICE_SLOTS];

NoticeBox* boxOf(const HudNotice& n) {
    for (i32 p = 0; p < HUD_PLAYERS; ++p) {
        const HudNotice* first = g_hudPlayers[p].notices;
        if (&n >= first && &n < first + HUD_NOTICE_SLOTS) return &s_boxes[p][&n - first];
    }
    return nullptr;
}

NoticeBox measure(const HudNotice& n) {
    const i32 font = textSetFont(kindOf(n.kind).font);
    f32 tw, th;
    textMeasure(&tw, &th, n.text, 0);
    textSetFont(font);
    return {static_cast<i32>(tw + 8.0f), static_cast<i32>(th + 8.0f)};
}

void noticeSize(const HudNotice& n, i32* w, i32* h) {
    const NoticeBox* b = boxOf(n);
    const NoticeBox box = b ? *b : measure(n);
    *w = box.w;
    *h = box.h;
}
i32 noticeHeight(const HudNotice& n) {
    i32 w, h;
    noticeSize(n, &w, &h);
    return h;
}

i32 playerCount() {
    const i32 n = g_gameRunningPlayers;
    return n < 0 ? 0 : (n > HUD_PLAYERS ? HUD_PLAYERS : n);
}

// A player's notices are laid out in that player's own view, whatever view is current.
const Viewport& viewportOf(i32 player) {
    const CameraRecord* view = playerGetView(playerGet(player));
    return view ? view->viewport : g_viewFull;
}

void unlink(HudNotice& n) {
    if (n.previous) n.previous->next = n.next;
    if (n.next) n.next->previous = n.previous;
    n.previous = nullptr;
    n.next = nullptr;
}

// Each shown notice of the queue sits directly above the next newer one; notices only move up.
void layoutQueue(HudPlayerState& s, const Viewport& v) {
    HudNotice* head = s.noticeHead;
    if (!head) return;
    f32 r = head->timer;
    r = r < 0.0f ? 0.0f : (r > QUEUE_STEP_SECONDS ? QUEUE_STEP_SECONDS : r);
    const i32 headH = noticeHeight(*head);
    f32 y = static_cast<f32>((headH >> 1) + v.y1 - g_hudMargins.bottom) - r * 5.0f * static_cast<f32>(headH);
    bool first = true;
    for (HudNotice* n = head; n; n = n->previous) {
        if (!(n->flags & HUD_NOTICE_SHOWN)) continue;
        const i32 h = noticeHeight(*n);
        if (!first) y -= static_cast<f32>(h >> 1);
        first = false;
        if (static_cast<f32>(n->y) > y) n->y = static_cast<i32>(y);
        y -= static_cast<f32>(h >> 1);
    }
}

void stepPlayer(HudPlayerState& s, const Viewport& v, f32 dt) {
    i32 counted = 0;
    HudNotice* promoted = nullptr;
    bool headEnded = false;
    for (HudNotice& n : s.notices) {
        if (!(n.flags & HUD_NOTICE_SHOWN)) continue;
        n.timer += dt;
        const bool over = n.timer > n.duration + n.fade;
        if (n.kind == HUD_NOTICE_PICKUP) {
            if (over) n.flags &= ~HUD_NOTICE_SHOWN;
            continue;
        }
        ++counted;
        if (!over) continue;
        if (&n == s.noticeHead.get()) {
            headEnded = true;
            promoted = n.next;  // a notice still waiting behind the head takes its place
        }
        n.flags = 0;
        unlink(n);
    }
    HudNotice* head = s.noticeHead;
    if (headEnded) {
        s.noticeHead = promoted;
        if (promoted) promoted->flags = (promoted->flags & ~HUD_NOTICE_QUEUED) | HUD_NOTICE_SHOWN;
    } else if (head && head->timer > QUEUE_STEP_SECONDS && counted < QUEUE_SHOWN_MAX && head->next) {
        s.noticeHead = head->next;
        head->next->flags = (head->next->flags & ~HUD_NOTICE_QUEUED) | HUD_NOTICE_SHOWN;
    }
    layoutQueue(s, v);
}

u32 withAlpha(u32 rgba, u32 alpha) { return (rgba & 0xFFFFFF00u) | (alpha & 0xFFu); }

// What a player's list asks for this frame, text by text: the boxed notices' texts in list
// order, then each title's two copies.
struct WantedText {
    const HudNotice* notice;
    const char* text;
    f32 x, y;
    u32 colour, outline;
    i32 font;
};

// The title comes in from both sides over 0.3 s, the two copies lie on each other until the
// duration ends, then they cross and leave the area: the two copies as drawn this frame.
// A title's size is measured once while its text and the text state stay the same.
struct TitleSize {
    TextLayoutStamp stamp;
    char text[HUD_NOTICE_TEXT];
    i32 w, h;
};
TitleSize s_titleSizes[HUD_PLAYERS][HUD_NOTICE_SLOTS];

bool s_noticesPlain;  // tests: every list drawn one notice after another, every title measured

TitleSize* titleSizeOf(const HudNotice& n) {
    if (s_noticesPlain) return nullptr;
    for (i32 p = 0; p < HUD_PLAYERS; ++p) {
        const HudNotice* first = g_hudPlayers[p].notices;
        if (&n >= first && &n < first + HUD_NOTICE_SLOTS) return &s_titleSizes[p][&n - first];
    }
    return nullptr;
}

void titleCopies(const HudNotice& n, WantedText* out) {
    const NoticeKind& k = kindOf(n.kind);
    const i32 font = textSetFont(k.font);
    i32 tw, th;
    TitleSize* kept = titleSizeOf(n);
    const TextLayoutStamp stamp = textLayoutStamp();
    if (kept && kept->stamp == stamp && std::strcmp(kept->text, n.text) == 0) {
        tw = kept->w, th = kept->h;
    } else {
        textSize(&tw, &th, n.text);
        if (kept) {
            kept->stamp = stamp;
            std::memcpy(kept->text, n.text, HUD_NOTICE_TEXT);
            kept->text[HUD_NOTICE_TEXT - 1] = 0;
            kept->w = tw, kept->h = th;
        }
    }
    textSetFont(font);
    const Viewport& v = *g_viewCurrent;
    const HudMargins& m = g_hudMargins;
    const i32 areaW = v.x1 - v.x0 - m.right - m.left, areaH = v.y1 - v.y0 - m.bottom - m.top;
    const f32 cx = static_cast<f32>((areaW >> 1) - (tw >> 1) + v.x0 + m.left);
    const f32 cy = static_cast<f32>((areaH >> 1) - (th >> 1) + v.y0 + m.top);
    f32 s;
    if (n.timer < TITLE_SLIDE_SECONDS) s = n.timer / TITLE_SLIDE_SECONDS * 0.5f;
    else if (n.timer < n.duration) s = 0.5f;
    else s = ((n.timer - n.duration) / TITLE_SLIDE_SECONDS + 1.0f) * 0.5f;
    const f32 w = static_cast<f32>(areaW);
    const u32 text = withAlpha(k.text, 0x7F), outline = withAlpha(k.box, 0x7F);
    out[0] = {&n, n.text, static_cast<f32>(static_cast<i32>(cx - w + 2.0f * w * s)), cy, text, outline, k.font};
    out[1] = {&n, n.text, static_cast<f32>(static_cast<i32>(cx + w - 2.0f * w * s)), cy, text, outline, k.font};
}

void drawTitle(const HudNotice& n) {
    WantedText copies[2];
    titleCopies(n, copies);
    const i32 blend = dlSetBlendMode(2);
    textBatchBegin();
    for (const WantedText& c : copies) textDrawOutlined(c.x, c.y, n.text, c.colour, c.outline);
    textBatchEnd();
    dlSetBlendMode(blend);
}

}  // namespace

HudNotice* hudAddNotice(i32 player, i32 kind, const char* text, f32 delay) {
    if (!text || player < 0 || player >= HUD_PLAYERS) return nullptr;
    HudPlayerState& s = g_hudPlayers[player];
    HudNotice* n = nullptr;
    for (HudNotice& slot : s.notices)
        if (!isUsed(slot)) {
            n = &slot;
            break;
        }
    if (!n) return nullptr;
    const NoticeKind& k = kindOf(kind);
    n->timer = -delay;
    n->kind = k.kind;
    n->previous = nullptr;
    n->next = nullptr;
    n->flags = 0;
    const i32 font = textSetFont(k.font);
    const char* t = k.wrapped ? textWrap(text, WRAP_WIDTH) : text;
    std::strncpy(n->text, t, HUD_NOTICE_TEXT - 1);
    n->text[HUD_NOTICE_TEXT - 1] = 0;
    textSetFont(font);
    if (NoticeBox* b = boxOf(*n)) *b = measure(*n);
    const Viewport& v = viewportOf(player);
    const HudMargins& m = g_hudMargins;
    n->x = ((v.x1 - v.x0 - m.right - m.left) >> 1) + v.x0 + m.left;
    n->y = (noticeHeight(*n) >> 1) + v.y1 - m.bottom;
    if (k.kind == HUD_NOTICE_PICKUP) {
        n->flags |= HUD_NOTICE_SHOWN;
    } else if (!s.noticeHead) {
        s.noticeHead = n;
        n->flags |= HUD_NOTICE_SHOWN;
    } else {
        HudNotice* last = s.noticeHead;
        while (last->next) last = last->next;
        last->next = n;
        n->previous = last;
        n->flags |= HUD_NOTICE_QUEUED;
    }
    n->duration = k.duration < DURATION_MIN ? DURATION_MIN : k.duration;
    n->fade = k.fade;
    return n;
}

// New pickup lines stack above those still shown; their places do not change later.
void hudAddPickupNotice(i32 player, const char* text, f32 delay) {
    HudNotice* n = hudAddNotice(player, HUD_NOTICE_PICKUP, text, delay);
    if (!n) return;
    const Viewport& v = viewportOf(player);
    i32 w, h;
    noticeSize(*n, &w, &h);
    n->x = (w >> 1) + v.x0 + g_hudMargins.left;
    n->y = v.y1 - g_hudMargins.bottom - PICKUP_RISE;
    for (const HudNotice& o : g_hudPlayers[player].notices)
        if (&o != n && o.kind == HUD_NOTICE_PICKUP && (o.flags & HUD_NOTICE_SHOWN)) n->y -= noticeHeight(o);
}

// Kind -1 clears all but the titles. The notices kept lose their links, which may point
// into slots freed here.
void hudClearNotices(i32 player, i32 kind) {
    if (player < 0 || player >= HUD_PLAYERS) return;
    HudPlayerState& s = g_hudPlayers[player];
    for (HudNotice& n : s.notices) {
        if (kind == -1 ? n.kind != KIND_TITLE : n.kind == kind) n.flags = 0;
        n.previous = nullptr;
        n.next = nullptr;
    }
    s.noticeHead = nullptr;
}

void hudResetNotices(i32 player) {
    if (player < 0 || player >= HUD_PLAYERS) return;
    HudPlayerState& s = g_hudPlayers[player];
    s.noticeHead = nullptr;
    for (HudNotice& n : s.notices) {
        n.flags = 0;
        n.previous = nullptr;
        n.next = nullptr;
    }
}

// Notices freeze while a script cutscene runs.
void hudNoticeStep() {
    if (vmIsCutsceneRunning()) return;
    const f32 dt = gameTicksF / 60.0f;
    const i32 players = playerCount();
    for (i32 i = 0; i < players; ++i) stepPlayer(g_hudPlayers[i], viewportOf(i), dt);
}

namespace {

// Where a boxed notice goes and in what colours, as it is drawn this frame.
struct NoticeLook {
    i32 x0, y0, x1, y1;  // the box
    u32 box;             // in the panel's vertex order
    u32 text, alpha;
};

NoticeLook lookOf(const HudNotice& n, const NoticeKind& k, const NoticeBox& box);
NoticeLook lookOf(const HudNotice& n, const NoticeKind& k) {
    i32 w, h;
    noticeSize(n, &w, &h);
    return lookOf(n, k, NoticeBox{w, h});
}

NoticeLook lookOf(const HudNotice& n, const NoticeKind& k, const NoticeBox& size) {
    const i32 w = size.w, h = size.h;
    NoticeLook l;
    l.x0 = n.x - (w >> 1), l.y0 = n.y - (h >> 1), l.x1 = n.x + (w >> 1), l.y1 = n.y + (h >> 1);
    f32 a = n.timer <= n.duration ? n.timer * 5.0f : 1.0f - (n.timer - n.duration) / n.fade;
    a = !(a > 0.0f) ? 0.0f : (a > 1.0f ? 1.0f : a);
    l.alpha = static_cast<u32>(a * 64.0f);
    u32 box = withAlpha(k.box, l.alpha);
    l.text = withAlpha(k.text, l.alpha);
    if (n.kind == HUD_NOTICE_PICKUP) {
        // The pickup box pulses once a second between its colour and black.
        constexpr f32 TWO_PI = 6.2831855f, HALF_PI = 1.5707964f;
        const f32 p = (sineTableSin(TWO_PI * n.timer - HALF_PI) + 1.0f) * 0.5f;
        u32 rgb = 0;
        for (i32 shift = 8; shift < 32; shift += 8)
            rgb |= static_cast<u32>(static_cast<f32>((box >> shift) & 0xFFu) * p) << shift;
        box = rgb | l.alpha;
    }
    l.box = __builtin_bswap32(box);
    return l;
}

void drawText(const HudNotice& n, const NoticeKind& k, const NoticeLook& l) {
    const i32 font = textSetFont(k.font);
    textDrawOutlined(static_cast<f32>(l.x0 + 4), static_cast<f32>(l.y0 + 4), n.text, l.text, l.alpha);
    textSetFont(font);
}


}  // namespace

void hudDrawNotice(const HudNotice* notice) {
    const HudNotice& n = *notice;
    const NoticeKind& k = kindOf(n.kind);
    if (n.kind == KIND_TITLE) {
        const i32 font = textSetFont(k.font);
        drawTitle(n);
        textSetFont(font);
        return;
    }
    const NoticeLook l = lookOf(n, k);
    const i32 blend = dlSetBlendMode(1);
    hudDrawPanel(l.x0, l.y0, l.x1, l.y1, l.box, PANEL_CORNER);
    drawText(n, k, l);
    dlSetBlendMode(blend);
}

namespace {

// ---- The list drawn from what it was last frame ---------------------------------------------
// Most frames a player's notices look as they did the frame before: the panels' strips are
// written from each box's kept vertices, and the texts' quads, laid out once, are kept in the
// drawing layer's buffer one after another and drawn from it. One strip takes every panel, one
// draw every text of a font and the titles come last, when no text covers a pixel of a panel
// drawn after it one notice after another (an outlined text reaches a few pixels out of its
// box, onto the box stacked below it): then each pixel is drawn over in the order one notice
// after another gives it. Otherwise the notices are drawn one after another.

struct KeptText {
    const HudNotice* notice;
    f32 x, y;
    u32 colour, outline;
    i32 font;
    TextLayoutStamp stamp;
    f32 screenW, screenH;
    char text[HUD_NOTICE_TEXT];
    u32 at, quads;  // quads from the run's first
    i32 texture;
    f32 bounds[4];  // of its quads: x0, y0, x1, y1
};


constexpr i32 RUN_TEXTS = 2 * HUD_NOTICE_SLOTS;
constexpr u32 RUN_QUADS = 8192;
struct KeptRun {
    HudKeptRange range;
    i32 count;
    KeptText texts[RUN_TEXTS];
};
KeptRun s_runs[HUD_PLAYERS];
HudKeptPanel s_keptPanels[HUD_PLAYERS][HUD_NOTICE_SLOTS];
alignas(16) u8 s_runVertices[RUN_QUADS * DL_QUAD_2D_BYTES];

i32 playerOfList(const HudNotice* n) {
    for (i32 p = 0; p < HUD_PLAYERS; ++p) {
        const HudNotice* first = g_hudPlayers[p].notices;
        if (n >= first && n < first + HUD_NOTICE_SLOTS) return p;
    }
    return -1;
}

bool sameText(const KeptText& k, const WantedText& w, const TextLayoutStamp& stamp) {
    return k.notice == w.notice && k.x == w.x && k.y == w.y && k.colour == w.colour && k.outline == w.outline &&
           k.font == w.font && k.stamp == stamp && k.screenW == static_cast<f32>(dlScreenWidth()) &&
           k.screenH == static_cast<f32>(dlScreenHeight()) && std::strcmp(k.text, w.text) == 0;
}

// The run holding the wanted texts' quads, laid out again from the first that differs from
// what the run holds; false when they cannot be kept (the list is drawn the plain way).
bool keepTexts(KeptRun& run, const WantedText* wanted, i32 count) {
    const i32 font = textSetFont(wanted[0].font);
    TextLayoutStamp stamps[2] = {textLayoutStamp(), {}};
    i32 stampFont[2] = {wanted[0].font, -1};
    auto stampOf = [&](i32 f) {
        for (i32 i = 0; i < 2; ++i)
            if (stampFont[i] == f) return stamps[i];
        textSetFont(f);
        stampFont[1] = f;
        return stamps[1] = textLayoutStamp();
    };
    i32 from = 0;
    while (from < count && from < run.count && sameText(run.texts[from], wanted[from], stampOf(wanted[from].font)))
        ++from;
    bool ok = true;
    for (i32 pass = 0; pass < 2 && ok; ++pass) {
        u32 at = from > 0 ? run.texts[from - 1].at + run.texts[from - 1].quads : 0;
        for (i32 i = from; i < count && ok; ++i) {
            const WantedText& w = wanted[i];
            textSetFont(w.font);
            const TextLayoutStamp stamp = textLayoutStamp();
            i32 texture, body;
            u8* out = s_runVertices + at * DL_QUAD_2D_BYTES;
            const i32 quads =
                stamp.valid ? textOutlinedQuads(w.x, w.y, w.text, w.colour, w.outline, out, static_cast<i32>(RUN_QUADS - at),
                                                &texture, &body)
                            : -1;
            if (quads < 0 || texture < 0) {  // without its texture a text's coordinates follow the last one bound
                ok = false;
                break;
            }
            KeptText& k = run.texts[i];
            k.notice = w.notice, k.x = w.x, k.y = w.y, k.colour = w.colour, k.outline = w.outline, k.font = w.font;
            k.stamp = stamp;
            k.screenW = static_cast<f32>(dlScreenWidth()), k.screenH = static_cast<f32>(dlScreenHeight());
            std::strncpy(k.text, w.text, HUD_NOTICE_TEXT - 1);
            k.text[HUD_NOTICE_TEXT - 1] = 0;
            k.at = at, k.quads = static_cast<u32>(quads), k.texture = texture;
            f32 b[4] = {1e30f, 1e30f, -1e30f, -1e30f};
            for (i32 v = 0; v < quads * 6; ++v) {
                f32 xy[2];
                std::memcpy(xy, out + v * 28, 8);
                b[0] = std::min(b[0], xy[0]), b[1] = std::min(b[1], xy[1]);
                b[2] = std::max(b[2], xy[0]), b[3] = std::max(b[3], xy[1]);
            }
            std::memcpy(k.bounds, b, sizeof b);
            at += static_cast<u32>(quads);
        }
        if (!ok) break;
        run.count = count;
        bool fresh;
        if (!hudKeptHold(&run.range, at * 6, &fresh)) {
            ok = false;
            break;
        }
        if (fresh && from > 0) {  // the run's earlier texts went with the buffer: all laid out again
            from = 0;
            continue;
        }
        const u32 first = from < count ? run.texts[from].at : at;
        if (at > first)
            dlKeptWrite(static_cast<u32>(run.range.first) + first * 6, s_runVertices + first * DL_QUAD_2D_BYTES,
                        (at - first) * 6);
        break;
    }
    if (!ok) run.count = 0;
    textSetFont(font);
    return ok;
}

// The kept texts i .. end drawn, those of one texture after another in one draw each.
void drawKeptTexts(const KeptRun& run, i32 i, i32 end) {
    const i32 depth = dlSetDepthMode(0);
    while (i < end) {
        const KeptText& k = run.texts[i];
        u32 quads = k.quads;
        i32 j = i + 1;
        for (; j < end && run.texts[j].texture == k.texture; ++j) quads += run.texts[j].quads;
        if (quads) {
            dlSetTexture(k.texture);
            dlDrawKept(static_cast<u32>(run.range.first) + k.at * 6, quads * 6);
        }
        i = j;
    }
    dlSetDepthMode(depth);
}

// Whether quads within bounds b may share a pixel with the panel of look l (as the panel draws
// it: never smaller than its two corners); a pixel apart is apart whichever way it is sampled.
bool meets(const f32* b, const NoticeLook& l) {
    const f32 x0 = static_cast<f32>(l.x0), y0 = static_cast<f32>(l.y0);
    const f32 x1 = static_cast<f32>(std::max(l.x1, l.x0 + 2 * PANEL_CORNER));
    const f32 y1 = static_cast<f32>(std::max(l.y1, l.y0 + 2 * PANEL_CORNER));
    return b[0] < x1 + 1.0f && x0 - 1.0f < b[2] && b[1] < y1 + 1.0f && y0 - 1.0f < b[3];
}


bool drawKeptList(const HudNotice* const* list, i32 count) {
    const i32 player = count > 0 ? playerOfList(list[0]) : -1;
    if (player < 0 || !hudKeptUsable()) return false;
    NoticeLook looks[HUD_NOTICE_SLOTS];
    i32 order[HUD_NOTICE_SLOTS];  // list index of each look
    i32 titleAt[HUD_NOTICE_SLOTS];
    WantedText wanted[RUN_TEXTS];
    i32 boxes = 0, titles = 0;
    const HudNotice* const slots = g_hudPlayers[player].notices;
    for (i32 i = 0; i < count; ++i) {
        const HudNotice& n = *list[i];
        if (&n < slots || &n >= slots + HUD_NOTICE_SLOTS) return false;
        if (n.kind == KIND_TITLE) {
            titleAt[titles++] = i;
            continue;
        }
        const NoticeKind& k = kindOf(n.kind);
        const NoticeLook l = lookOf(n, k, s_boxes[player][&n - slots]);
        looks[boxes] = l;
        order[boxes] = i;
        wanted[boxes] = {&n, n.text, static_cast<f32>(l.x0 + 4), static_cast<f32>(l.y0 + 4), l.text, l.alpha, k.font};
        ++boxes;
    }
    for (i32 t = 0; t < titles; ++t) titleCopies(*list[titleAt[t]], &wanted[boxes + 2 * t]);
    const i32 texts = boxes + 2 * titles;
    KeptRun& run = s_runs[player];
    if (!keepTexts(run, wanted, texts)) return false;
    // Every text goes after the panels that follow it only if it covers none of their pixels
    // (a text may reach out of its box): a title after the boxes that follow it, a boxed
    // notice's text after the later panels.
    for (i32 b = 0; b < boxes; ++b) {
        for (i32 t = 0; t < b; ++t)
            if (meets(run.texts[t].bounds, looks[b])) return false;
        for (i32 t = 0; t < titles && titleAt[t] < order[b]; ++t)
            for (i32 c = 0; c < 2; ++c)
                if (meets(run.texts[boxes + 2 * t + c].bounds, looks[b])) return false;
    }
    if (boxes) {
        const i32 blend = dlSetBlendMode(1);
        hudPanelsBegin(boxes);
        for (i32 b = 0; b < boxes; ++b) {
            const NoticeLook& l = looks[b];
            hudPanelAddKept(&s_keptPanels[player][list[order[b]] - g_hudPlayers[player].notices], l.x0, l.y0, l.x1, l.y1,
                            l.box, PANEL_CORNER);
        }
        hudPanelsEnd();
        drawKeptTexts(run, 0, boxes);
        dlSetBlendMode(blend);
    }
    if (titles) {
        const i32 blend = dlSetBlendMode(2);
        drawKeptTexts(run, boxes, texts);
        dlSetBlendMode(blend);
    }
    // The texture the notices drawn one after another leave bound: the last one's font.
    const i32 last = list[count - 1]->kind == KIND_TITLE ? texts - 1 : boxes - 1;
    dlSetTexture(run.texts[last].texture);
    return true;
}

}  // namespace

void hudDrawNoticeList(const HudNotice* const* list, i32 count) {
    if (count <= 0) return;
    if (!s_noticesPlain && drawKeptList(list, count)) return;
    for (i32 i = 0; i < count; ++i) hudDrawNotice(list[i]);
}

void hudNoticesKeptForTests(bool kept) { s_noticesPlain = !kept; }
