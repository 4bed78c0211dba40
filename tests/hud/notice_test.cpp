// The panel box as the device sees it, and the notice queue of a player on the running
// level: slots, the queue's advance and layout, pickup lines, titles, opacity, and the
// clearing and index faults.
#include "hud/hud_fixture.h"

#include "core/gui.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

#include <string>

namespace {

constexpr i32 SPRITE_PANEL_CORNER = 477;

class NoticeTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        savedSprite_ = guiSprites[SPRITE_PANEL_CORNER].textureId;
        i32 id = -1;
        emCreateRenderTexture(16, 16, &id);
        guiSprites[SPRITE_PANEL_CORNER].textureId = id;
        for (i32 i = 0; i < HUD_PLAYERS; ++i) hudResetNotices(i);
        clock(1);
    }
    void TearDown() override {
        guiSprites[SPRITE_PANEL_CORNER].textureId = savedSprite_;
        HudTest::TearDown();
    }
    static void ticks(i32 n) {
        for (i32 i = 0; i < n; ++i) hudNoticeStep();
    }
    static HudPlayerState& state(i32 player = 0) { return g_hudPlayers[player]; }
    static i32 shown(i32 player = 0) {
        i32 n = 0;
        for (const HudNotice& s : state(player).notices) n += (s.flags & HUD_NOTICE_SHOWN) != 0;
        return n;
    }
    static i32 height(const HudNotice* n) {
        const i32 font = textSetFont(n->kind == HUD_NOTICE_PICKUP ? 18 : 21);
        i32 w, h;
        textSize(&w, &h, n->text);
        textSetFont(font);
        return static_cast<i32>(static_cast<f32>(h) + 8.0f);
    }
    i32 savedSprite_ = -1;
};

// ---- Panel box ------------------------------------------------------------------------------

TEST_F(NoticeTest, PanelIsWidenedToTwoCornersAndMirrorsTheCornerSprite) {
    const i32 w = emGetEntry(guiSprites[SPRITE_PANEL_CORNER].textureId)->usedWidth;
    const f32 alloc = emGetEntry(guiSprites[SPRITE_PANEL_CORNER].textureId)->allocWidth;
    // The panel passes 8 and 16 W + 8 sixteenths; the drawing layer adds its half texel.
    const f32 edge = 1.0f / alloc, inner = (static_cast<f32>(w) + 1.0f) / alloc;
    nullOutputClearCalls();
    hudDrawPanel(10, 10, 12, 40, 0x80102030, 8);
    size_t draws = 0;
    const auto strips = recordedPanelBands(&draws);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(draws, 1u);  // the three bands joined in one strip
    const f32 xs[4] = {10, 18, 18, 26};  // 12 is widened to 10 + 2 x 8
    const f32 us[4] = {edge, inner, inner, edge};
    const f32 rows[3][2] = {{10, 18}, {18, 32}, {40, 32}};
    const f32 vs[3][2] = {{inner, edge}, {edge, edge}, {inner, edge}};
    for (i32 band = 0; band < 3; ++band) {
        for (i32 i = 0; i < 8; ++i) {
            const PanelVertex& p = strips[static_cast<size_t>(band)][static_cast<size_t>(i)];
            EXPECT_EQ(p.x, xs[i / 2]) << band << " " << i;
            EXPECT_EQ(p.y, rows[band][i % 2]) << band << " " << i;
            EXPECT_FLOAT_EQ(p.u, us[i / 2]) << band << " " << i;
            EXPECT_FLOAT_EQ(p.v, vs[band][i % 2]) << band << " " << i;
            EXPECT_EQ(p.argb, 0x80302010u);  // alpha, blue, green, red becomes the device's order
        }
    }
    // No corners: only the middle band has area, one texel stretched over the box.
    nullOutputClearCalls();
    hudDrawPanel(5, 6, 50, 60, 0x80000000, 0);
    const auto flat = recordedPanelBands();
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0][0].y, flat[0][1].y);
    EXPECT_EQ(flat[1][0].y, 6.0f);
    EXPECT_EQ(flat[1][1].y, 60.0f);
    EXPECT_EQ(flat[1][7].x, 50.0f);
}

// ---- Adding and the queue -------------------------------------------------------------------------

TEST_F(NoticeTest, SlotsRunOutAtSixteenAndBadPlayersAreRefused) {
    for (i32 i = 0; i < HUD_NOTICE_SLOTS; ++i) EXPECT_NE(hudAddNotice(0, 2, "line", 0.0f), nullptr) << i;
    EXPECT_EQ(hudAddNotice(0, 2, "one too many", 0.0f), nullptr);
    EXPECT_EQ(hudAddNotice(1, 2, nullptr, 0.0f), nullptr);
    for (i32 player : {-1, 4, 77}) EXPECT_EQ(hudAddNotice(player, 2, "elsewhere", 0.0f), nullptr) << player;
    hudAddPickupNotice(-1, "elsewhere", 0.0f);
    hudClearNotices(9, -1);
}

TEST_F(NoticeTest, AtMostThreeShowAndTheFourthWaitsForAnEnd) {
    HudNotice* a = hudAddNotice(0, 2, "first", 0.0f);
    EXPECT_EQ(state().noticeHead.get(), a);
    EXPECT_TRUE(a->flags & HUD_NOTICE_SHOWN);
    HudNotice* b = hudAddNotice(0, 3, "second", 0.0f);
    HudNotice* c = hudAddNotice(0, 2, "third", 0.0f);
    HudNotice* d = hudAddNotice(0, 2, "fourth", 0.0f);
    EXPECT_EQ(b->flags, HUD_NOTICE_QUEUED);
    // Each queued notice is shown once the head has been up for 0.2 s.
    i32 t = 0;
    while (!(b->flags & HUD_NOTICE_SHOWN) && t < 100) ticks(1), ++t;
    EXPECT_EQ(t, 13);  // the head's timer passes 0.2 on the 13th tick
    while (!(c->flags & HUD_NOTICE_SHOWN) && t < 100) ticks(1), ++t;
    EXPECT_EQ(state().noticeHead.get(), c);
    ticks(100);
    EXPECT_EQ(shown(), 3);
    EXPECT_FALSE(d->flags & HUD_NOTICE_SHOWN);
    // The first ends after 3.0 s; the fourth follows at the next step.
    while (a->flags && t < 400) ticks(1), ++t;
    ticks(1);
    EXPECT_TRUE(d->flags & HUD_NOTICE_SHOWN);
    EXPECT_EQ(state().noticeHead.get(), d);
    EXPECT_GE(c->timer, 0.2f);
    // Older notices sit above newer ones, and nothing moves down.
    EXPECT_LT(c->y, d->y);
    EXPECT_LT(b->y, c->y);
}

TEST_F(NoticeTest, AnEmptyQueueShowsTheNextNoticeAtOnce) {
    HudNotice* a = hudAddNotice(0, 2, "alone", 0.0f);
    ticks(200);
    EXPECT_EQ(a->flags, 0u);
    EXPECT_EQ(state().noticeHead.get(), nullptr);
    HudNotice* b = hudAddNotice(0, 2, "next", 0.0f);
    EXPECT_EQ(state().noticeHead.get(), b);
    EXPECT_TRUE(b->flags & HUD_NOTICE_SHOWN);
}

// When the head ends while a newer notice still waits, the waiting notice takes its place
// instead of keeping its slot for ever.
TEST_F(NoticeTest, AWaitingNoticeIsPromotedWhenTheHeadEnds) {
    HudNotice* o1 = hudAddNotice(0, 3, "objective one", 0.0f);
    ticks(13);
    HudNotice* o2 = hudAddNotice(0, 3, "objective two", 0.0f);
    ticks(13);
    HudNotice* title = hudAddNotice(0, 4, "TITLE", 0.0f);
    ticks(13);
    EXPECT_EQ(state().noticeHead.get(), title);
    HudNotice* waiting = hudAddNotice(0, 2, "waiting", 0.0f);
    // The title (2.5 s) ends before the two objectives (3.5 s): three shown the whole time.
    i32 t = 0;
    while (title->flags && t < 400) ticks(1), ++t;
    EXPECT_EQ(state().noticeHead.get(), waiting);
    EXPECT_TRUE(waiting->flags & HUD_NOTICE_SHOWN);
    ticks(400);
    EXPECT_EQ(waiting->flags, 0u);
    EXPECT_EQ(o1->flags | o2->flags, 0u);
}

TEST_F(NoticeTest, KindsTakeTheirTimesTextsAndWrapping) {
    struct Case {
        i32 kind, storedKind;
        f32 duration, fade;
    };
    for (const Case& c : {Case{2, 2, 2.5f, 0.5f}, Case{3, 3, 3.0f, 0.5f}, Case{4, 4, 1.5f, 1.0f},
                          Case{5, 5, 2.5f, 0.5f}, Case{7, 7, 3.0f, 0.75f}, Case{0, 2, 2.5f, 0.5f},
                          Case{99, 2, 2.5f, 0.5f}}) {
        hudResetNotices(0);
        const HudNotice* n = hudAddNotice(0, c.kind, "x", 0.0f);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->kind, c.storedKind) << c.kind;
        EXPECT_EQ(n->duration, c.duration) << c.kind;
        EXPECT_EQ(n->fade, c.fade) << c.kind;
    }
    const std::string longText(300, 'w');
    hudResetNotices(0);
    EXPECT_EQ(std::strlen(hudAddNotice(0, 2, longText.c_str(), 0.0f)->text), 255u);
    const std::string words = "a title of many words that would not fit in two hundred pixels at all";
    const HudNotice* title = hudAddNotice(0, 4, words.c_str(), 0.0f);
    EXPECT_EQ(std::string(title->text), words);
    const HudNotice* wrapped = hudAddNotice(0, 2, words.c_str(), 0.0f);
    EXPECT_NE(std::string(wrapped->text).find('\n'), std::string::npos);
}

// A delayed notice counts as shown but stays invisible and still until its timer passes 0.
TEST_F(NoticeTest, ADelayedNoticeIsInvisibleUntilItsDelayHasRun) {
    HudNotice* n = hudAddNotice(0, 2, "later", 1.0f);
    ASSERT_TRUE(n->flags & HUD_NOTICE_SHOWN);
    auto panelAlpha = [&] {
        nullOutputClearCalls();
        hudDrawNotice(n);
        const auto strips = recordedPanelBands();
        return strips.empty() ? -1 : static_cast<i32>(strips[0][0].argb >> 24);
    };
    ticks(59);
    EXPECT_EQ(panelAlpha(), 0);
    ticks(14);
    EXPECT_EQ(panelAlpha(), 64);  // half opaque at most
    const i32 y = n->y;
    ticks(152);                   // 2.75 s shown: half-way through the fade
    EXPECT_NEAR(panelAlpha(), 32, 1);
    EXPECT_LE(n->y, y);
}

// Pickup lines stack above the shown ones by their heights and keep their places.
TEST_F(NoticeTest, PickupLinesStackAndKeepTheirPlaces) {
    const Viewport& v = viewOf(p0);
    hudAddPickupNotice(0, "first pickup", 0.0f);
    HudNotice* first = &state().notices[0];
    EXPECT_EQ(first->kind, HUD_NOTICE_PICKUP);
    EXPECT_EQ(first->y, v.y1 - 20 - 44);
    ticks(60);
    hudAddPickupNotice(0, "second pickup", 0.0f);
    HudNotice* second = &state().notices[1];
    EXPECT_EQ(second->y, first->y - height(first));
    i32 w, h;
    textSetFont(18);
    textSize(&w, &h, second->text);
    EXPECT_EQ(second->x - (static_cast<i32>(w + 8.0f) >> 1), v.x0 + 20);  // the box on the left margin
    const i32 y = second->y;
    ticks(180);
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(second->y, y);
    // Pickups skip the queue.
    EXPECT_EQ(state().noticeHead.get(), nullptr);
}

// Clearing keeps the titles, whose links would point into freed slots.
TEST_F(NoticeTest, ClearingDropsAKindOrAllButTheTitles) {
    HudNotice* a = hudAddNotice(0, 2, "a", 0.0f);
    HudNotice* title = hudAddNotice(0, 4, "T", 0.0f);
    HudNotice* b = hudAddNotice(0, 3, "b", 0.0f);
    hudClearNotices(0, -1);
    EXPECT_EQ(a->flags | b->flags, 0u);
    EXPECT_NE(title->flags, 0u);
    EXPECT_EQ(title->previous.get(), nullptr);
    EXPECT_EQ(title->next.get(), nullptr);
    EXPECT_EQ(state().noticeHead.get(), nullptr);
    // The freed slots are taken again without touching the title.
    HudNotice* c = hudAddNotice(0, 2, "c", 0.0f);
    EXPECT_EQ(c, a);
    EXPECT_EQ(title->previous.get(), nullptr);
    hudClearNotices(0, 4);
    EXPECT_EQ(title->flags, 0u);
}

// ---- Split screen ------------------------------------------------------------------------------

TEST_F(NoticeTest, EachPlayersNoticesAreLaidOutInItsOwnView) {
    start(2);
    PlayerRecord* p1 = playerGet(1);
    ASSERT_NE(p1, nullptr);
    p1->view = camAlloc(1);
    ASSERT_NE(p1->view.get(), nullptr);
    const i32 w = g_viewScreen.width, h = g_viewScreen.height;
    viewSetRect(&p0->view->viewport, 0, 0, w / 2 - 1, h - 1);
    viewSetRect(&p1->view->viewport, w / 2, 0, w - 1, h - 1);
    viewSetCurrent(&p0->view->viewport);  // whatever view is current when the notice comes
    const HudNotice* n = hudAddNotice(1, 2, "right half", 0.0f);
    ASSERT_NE(n, nullptr);
    EXPECT_GE(n->x, w / 2);
    ticks(30);
    EXPECT_LT(n->y, h);
    EXPECT_GT(n->y, h / 2);
}

}  // namespace
