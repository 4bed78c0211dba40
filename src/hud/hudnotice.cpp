// Notices: per player a queue of boxed messages (at most three shown, a new one comes in at
// the bottom and pushes the older ones up), the pickup lines stacked at the bottom left, and
// the large title that slides in from both sides.
#include "hud/hud.h"
#include "hud/hudint.h"

#include "camera/camera.h"
#include "core/font.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "vm/vm.h"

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

// The title comes in from both sides over 0.3 s, the two copies lie on each other until the
// duration ends, then they cross and leave the area.
void drawTitle(const HudNotice& n, const NoticeKind& k) {
    const i32 blend = dlSetBlendMode(2);
    const u32 text = withAlpha(k.text, 0x7F), outline = withAlpha(k.box, 0x7F);
    i32 tw, th;
    textSize(&tw, &th, n.text);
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
    textBatchBegin();
    textDrawOutlined(static_cast<f32>(static_cast<i32>(cx - w + 2.0f * w * s)), cy, n.text, text, outline);
    textDrawOutlined(static_cast<f32>(static_cast<i32>(cx + w - 2.0f * w * s)), cy, n.text, text, outline);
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

NoticeLook lookOf(const HudNotice& n, const NoticeKind& k) {
    i32 w, h;
    noticeSize(n, &w, &h);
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

bool overlaps(const NoticeLook& a, const NoticeLook& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

void hudDrawNotice(const HudNotice* notice) {
    const HudNotice& n = *notice;
    const NoticeKind& k = kindOf(n.kind);
    if (n.kind == KIND_TITLE) {
        const i32 font = textSetFont(k.font);
        drawTitle(n, k);
        textSetFont(font);
        return;
    }
    const NoticeLook l = lookOf(n, k);
    const i32 blend = dlSetBlendMode(1);
    hudDrawPanel(l.x0, l.y0, l.x1, l.y1, l.box, PANEL_CORNER);
    drawText(n, k, l);
    dlSetBlendMode(blend);
}

// Boxed notices that follow each other and whose boxes do not overlap share one strip for
// their panels, their texts drawn after it (in shared draws where they follow each other in
// one font): a text lies inside its own box, so no later panel covers any pixel of an earlier
// text, and each pixel is drawn over in the order one notice after another gives it.
void hudDrawNoticeList(const HudNotice* const* list, i32 count) {
    NoticeLook looks[HUD_NOTICE_SLOTS];
    for (i32 i = 0; i < count;) {
        const HudNotice& first = *list[i];
        if (first.kind == KIND_TITLE) {
            hudDrawNotice(&first);
            ++i;
            continue;
        }
        i32 end = i;
        for (; end < count && end - i < HUD_NOTICE_SLOTS && list[end]->kind != KIND_TITLE; ++end) {
            const NoticeLook l = lookOf(*list[end], kindOf(list[end]->kind));
            bool clear = true;
            for (i32 k = i; k < end && clear; ++k) clear = !overlaps(looks[k - i], l);
            if (!clear) break;
            looks[end - i] = l;
        }
        const i32 blend = dlSetBlendMode(1);
        hudPanelsBegin(end - i);
        for (i32 k = i; k < end; ++k) {
            const NoticeLook& l = looks[k - i];
            hudPanelAdd(l.x0, l.y0, l.x1, l.y1, l.box, PANEL_CORNER);
        }
        hudPanelsEnd();
        textBatchBegin();
        for (i32 k = i; k < end; ++k) drawText(*list[k], kindOf(list[k]->kind), looks[k - i]);
        textBatchEnd();
        dlSetBlendMode(blend);
        i = end;
    }
}
