// The HUD pieces drawn from what they drew the frame before (the notices' panels and texts, the
// meter's and the camera indicator's sprites) against the same pieces built afresh each frame:
// over many random frames every pixel takes the same fragments in the same order.
#include "hud/notice_fixture.h"

#include "host/draw_coverage.h"
#include "hud/hudint.h"
#include "hud/hudkept.h"
#include "hud/hudprompts.h"

#include <random>
#include <string>

namespace {

class NoticeKept : public NoticeFixture {
protected:
    void TearDown() override {
        textFlags = 0;
        hudNoticesKeptForTests(true);
        NoticeFixture::TearDown();
    }
};

// One after another in the order the view draws them, the queue, then the pickup lines, each
// title measured afresh.
std::vector<NullDraw> drawnOneAfterAnother(const HudPlayerState& s) {
    nullOutputClearCalls();
    hudNoticesKeptForTests(false);
    for (i32 pass = 0; pass < 2; ++pass)
        for (const HudNotice& o : s.notices)
            if ((o.flags & HUD_NOTICE_SHOWN) && (o.kind == HUD_NOTICE_PICKUP) == (pass == 1)) hudDrawNotice(&o);
    hudNoticesKeptForTests(true);
    return nullDraws();
}

std::vector<NullDraw> drawnAsTheView(const HudPlayerState& s) {
    nullOutputClearCalls();
    hudDrawNotices(&s);
    return nullDraws();
}

// Notices come, rise, fade and go; now and then a text is changed in place, a box moved, the
// queue cleared or the text state changed: the kept list must notice each.
TEST_F(NoticeKept, KeptListsDrawAsTheNoticesOneAfterAnotherOverManyFrames) {
    ASSERT_GE(guiGetSpriteTexture(SPRITE_PANEL_CORNER), 0);
    static const char* const TEXTS[] = {"Checkpoint reached", "One minute left", "GO!", "3",
                                        "A notice that wraps onto a second line of its box",
                                        "Picked up: three rounds of the pistol's ammunition", "Ten seconds left"};
    static const i32 KINDS[] = {2, 3, 4, 5, HUD_NOTICE_PICKUP, HUD_NOTICE_PICKUP, 2, 0};
    std::mt19937 rng(2024);
    viewSetCurrent(&p0->view->viewport);
    const Viewport& v = viewOf(p0);
    const i32 w = v.x1 + 1, h = v.y1 + 1;
    HudPlayerState& s = g_hudPlayers[0];
    size_t frames = 0, fewerDraws = 0, edits = 0, moves = 0;
    std::uint64_t fragments = 0;
    for (i32 frame = 0; frame < 600; ++frame) {
        const u32 r = rng() % 100;
        if (r < 12) {
            const i32 kind = KINDS[rng() % (sizeof KINDS / sizeof KINDS[0])];
            const char* text = TEXTS[rng() % (sizeof TEXTS / sizeof TEXTS[0])];
            const f32 delay = rng() % 4 == 0 ? 0.1f : 0.0f;
            if (kind == HUD_NOTICE_PICKUP) hudAddPickupNotice(0, text, delay);
            else hudAddNotice(0, kind, text, delay);
        } else if (r < 15) {
            // Cut short in place: the text stays inside its box.
            for (HudNotice& o : s.notices)
                if ((o.flags & HUD_NOTICE_SHOWN) && o.text[0] && rng() % 3 == 0) {
                    o.text[rng() % std::strlen(o.text)] = 0;
                    ++edits;
                    break;
                }
        } else if (r < 18) {
            for (HudNotice& o : s.notices)
                if ((o.flags & HUD_NOTICE_SHOWN) && rng() % 3 == 0) {
                    o.x += static_cast<i32>(rng() % 41) - 20, o.y += static_cast<i32>(rng() % 41) - 20;
                    ++moves;
                    break;
                }
        } else if (r < 19) {
            hudClearNotices(0, -1);
        } else if (r < 21) {
            textFlags ^= TEXT_FLAG_HALF_SIZE;
        } else if (r < 25) {
            for (HudNotice& o : s.notices)  // a title's copies are placed by its width
                if ((o.flags & HUD_NOTICE_SHOWN) && o.kind == 4 && std::strlen(o.text) > 1) {
                    o.text[std::strlen(o.text) - 1] = 0;
                    ++edits;
                    break;
                }
        }
        for (u32 t = rng() % 4; t > 0; --t) hudNoticeStep();
        // Drawn as the view draws them, once or twice, before or after the plain way.
        const bool keptFirst = rng() % 2 == 0;
        std::vector<NullDraw> together = keptFirst ? drawnAsTheView(s) : std::vector<NullDraw>{};
        const std::vector<NullDraw> alone = drawnOneAfterAnother(s);
        if (!keptFirst || rng() % 3 == 0) together = drawnAsTheView(s);
        ASSERT_EQ(coverageDifferences(w, h, alone, together, &fragments), 0u) << "frame " << frame;
        if (alone.size() > 2) {
            ++frames;
            fewerDraws += together.size() * 2 <= alone.size();
        }
    }
    EXPECT_GT(fragments, 1000000u);
    EXPECT_GT(edits, 10u);
    EXPECT_GT(moves, 10u);
    EXPECT_GT(fewerDraws * 2, frames) << "the kept lists take half the draws or fewer in most frames";
}

// With the kept way turned off the list is drawn in the groups of shared strips: the same
// picture, more draws.
TEST_F(NoticeKept, TheKeptListTakesAStripATextDrawAndATitleDraw) {
    viewSetCurrent(&p0->view->viewport);
    hudAddNotice(0, 2, "Checkpoint reached", 0.0f);
    hudAddNotice(0, 3, "One minute left", 0.0f);
    hudAddNotice(0, 4, "GO!", 0.0f);
    hudAddPickupNotice(0, "Picked up: a pistol", 0.0f);
    hudAddPickupNotice(0, "Picked up: three rounds", 0.0f);
    for (i32 i = 0; i < 40; ++i) hudNoticeStep();
    const HudPlayerState& s = g_hudPlayers[0];
    i32 shown = 0;
    for (const HudNotice& n : s.notices) shown += (n.flags & HUD_NOTICE_SHOWN) ? 1 : 0;
    ASSERT_EQ(shown, 5);
    hudNoticesKeptForTests(false);
    const std::vector<NullDraw> groups = drawnAsTheView(s);
    hudNoticesKeptForTests(true);
    drawnAsTheView(s);
    const std::vector<NullDraw> kept = drawnAsTheView(s);
    std::uint64_t fragments = 0;
    EXPECT_EQ(coverageDifferences(viewOf(p0).x1 + 1, viewOf(p0).y1 + 1, groups, kept, &fragments), 0u);
    EXPECT_EQ(kept.size(), 3u) << "one strip for the four boxes, one draw of their texts, one of the title";
    EXPECT_GT(groups.size(), kept.size());
}

// The meter's and the indicator's sprites, each a texture of its own size.
constexpr i32 SPRITES[] = {572, 573, 574, 575, 519, 522, 526, 527, 533, 583, 584, 585, 586};

class SpriteKept : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        for (i32 i = 0; i < static_cast<i32>(sizeof SPRITES / sizeof SPRITES[0]); ++i) {
            saved_[i] = guiSprites[SPRITES[i]].textureId;
            i32 id = -1;
            emCreateRenderTexture(16 + 8 * i, 32 + 4 * (i % 3), &id);
            guiSprites[SPRITES[i]].textureId = id;
        }
    }
    void TearDown() override {
        for (i32 i = 0; i < static_cast<i32>(sizeof SPRITES / sizeof SPRITES[0]); ++i)
            guiSprites[SPRITES[i]].textureId = saved_[i];
        hudKeptPlainForTests(false);
        hudCameraIndicatorResetForTests();
        HudTest::TearDown();
    }
    i32 saved_[sizeof SPRITES / sizeof SPRITES[0]] = {};
};

// The meter from kept pieces (energy, selected power, player slot and view change), with the
// camera indicator (modes, slide and highlight) drawn after it each frame, against the same
// drawn afresh.
TEST_F(SpriteKept, TheMeterAndIndicatorCoverEveryPixelAsDrawnAfresh) {
    std::mt19937 rng(99);
    static PlayerRecord players[2];
    players[0] = *p0;
    players[1] = *p0;
    players[1].playerNum = 1;
    const Viewport whole = viewOf(p0);
    Viewport views[3] = {whole, whole, whole};
    views[1].x1 = whole.x1 / 2;
    views[2].x0 = whole.x1 / 2 + 1, views[2].y0 = whole.y1 / 3;
    static const i32 POWERS[] = {-1, PSI_TELEKINESIS, PSI_CHARM, PSI_HEALING, PSI_PROJECTION, PSI_ATTACK};
    std::uint64_t fragments = 0;
    size_t drawn = 0;
    for (i32 frame = 0; frame < 300; ++frame) {
        PlayerRecord& p = players[rng() % 2];
        p.psi.maximum = rng() % 5 == 0 ? 0.0f : 100.0f;
        p.psi.energy = static_cast<f32>(rng() % 120);
        p.psi.power = POWERS[rng() % (sizeof POWERS / sizeof POWERS[0])];
        currentPlayer = &p;
        viewSetCurrent(&views[rng() % 3]);
        if (rng() % 8 == 0) hudCameraIndicatorSetMode(static_cast<i32>(rng() % 3));
        const HudCameraIndicator indicator = *hudCameraIndicatorState();
        auto drawBoth = [&] {
            nullOutputClearCalls();
            hudCameraIndicatorSetForTests(indicator);
            hudDrawPowerMeter();
            hudDrawCameraIndicator();
            return nullDraws();
        };
        hudKeptPlainForTests(true);
        const std::vector<NullDraw> fresh = drawBoth();
        hudKeptPlainForTests(false);
        const std::vector<NullDraw> kept = drawBoth();
        ASSERT_EQ(kept.size(), fresh.size()) << "frame " << frame;
        ASSERT_EQ(coverageDifferences(whole.x1 + 1, whole.y1 + 1, fresh, kept, &fragments), 0u) << "frame " << frame;
        drawn += kept.size();
    }
    EXPECT_GT(fragments, 500000u);
    EXPECT_GT(drawn, 1500u);
}

}  // namespace
