// A player's notices drawn together (their panels in shared strips where the boxes do not
// overlap) against the same notices drawn one after another: every pixel takes the same
// fragments in the same order.
#include "hud/notice_fixture.h"

#include "host/draw_coverage.h"

#include <random>
#include <string>

namespace {

using NoticeGroup = NoticeFixture;

TEST_F(NoticeGroup, NoticesDrawnTogetherCoverEveryPixelAsOneAfterAnother) {
    ASSERT_GE(guiGetSpriteTexture(SPRITE_PANEL_CORNER), 0);
    static const char* const TEXTS[] = {"Checkpoint reached", "One minute left",
                                        "A notice of the benchmark that wraps onto a second line", "x",
                                        "Picked up: three rounds of the pistol's ammunition", "Ten seconds left"};
    static const i32 KINDS[] = {2, 3, 4, 5, HUD_NOTICE_PICKUP, HUD_NOTICE_PICKUP, 2};
    std::mt19937 rng(77);
    viewSetCurrent(&p0->view->viewport);
    const Viewport& v = viewOf(p0);
    const i32 w = v.x1 + 1, h = v.y1 + 1;
    HudPlayerState& s = g_hudPlayers[0];
    size_t drawsAlone = 0, drawsTogether = 0, moved = 0;
    std::uint64_t fragments = 0;
    for (i32 round = 0; round < 150; ++round) {
        hudResetNotices(0);
        const i32 n = 1 + static_cast<i32>(rng() % 12);
        for (i32 i = 0; i < n; ++i) {
            const i32 kind = KINDS[rng() % (sizeof KINDS / sizeof KINDS[0])];
            const char* text = TEXTS[rng() % (sizeof TEXTS / sizeof TEXTS[0])];
            const f32 delay = rng() % 4 == 0 ? 0.1f : 0.0f;
            if (kind == HUD_NOTICE_PICKUP) hudAddPickupNotice(0, text, delay);
            else hudAddNotice(0, kind, text, delay);
            for (u32 t = rng() % 20; t > 0; --t) hudNoticeStep();  // the queue rises and fades
        }
        for (u32 t = rng() % 90; t > 0; --t) hudNoticeStep();
        // Now and then a box put where it lies over others.
        for (HudNotice& o : s.notices)
            if ((o.flags & HUD_NOTICE_SHOWN) && rng() % 6 == 0) {
                o.x = 100 + static_cast<i32>(rng() % 200), o.y = 200 + static_cast<i32>(rng() % 200);
                ++moved;
            }
        // One after another in the order the view draws them: the queue, then the pickup lines.
        nullOutputClearCalls();
        for (i32 pass = 0; pass < 2; ++pass)
            for (const HudNotice& o : s.notices)
                if ((o.flags & HUD_NOTICE_SHOWN) && (o.kind == HUD_NOTICE_PICKUP) == (pass == 1)) hudDrawNotice(&o);
        const std::vector<NullDraw> alone = nullDraws();
        nullOutputClearCalls();
        hudDrawNotices(&s);
        const std::vector<NullDraw> together = nullDraws();
        drawsAlone += alone.size();
        drawsTogether += together.size();
        ASSERT_EQ(coverageDifferences(w, h, alone, together, &fragments), 0u) << "round " << round;
    }
    EXPECT_GT(fragments, 1000000u);
    EXPECT_GT(moved, 50u);
    EXPECT_LT(drawsTogether * 4, drawsAlone * 3);  // the shared strips take a quarter of the draws off
}

}  // namespace
