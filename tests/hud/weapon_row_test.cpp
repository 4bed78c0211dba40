// The weapon row's clip picture: rows and columns of a clip's cartridges.
#include "hud/hud.h"

#include <gtest/gtest.h>

namespace {

TEST(HudClipLayout, FitsTheClipIntoRowsOfTheStrip) {
    struct Case { i32 clip, base, players; i32 across, columns, rows, repeats; bool number; };
    const Case cases[] = {
        {6, 8, 1, 8, 6, 1, 1, false},
        {30, 8, 1, 16, 15, 2, 2, false},  // m = 8 leaves 5 rows of 6: twice as wide
        {30, 8, 2, 16, 15, 2, 2, true},   // two rows with two players: the number
        {32, 8, 1, 16, 16, 2, 2, false},
        {32, 8, 3, 16, 16, 2, 2, true},
        {1, 4, 1, 4, 1, 1, 1, false},
        {6, 8, 4, 8, 6, 1, 1, false},     // one row stays a picture with any players
        {7, 4, 1, 8, 7, 1, 2, false},     // a prime: one row once it fits across
        {0, 8, 1, 8, 8, 0, 1, false},     // an empty clip: no rows
        {12, 0, 1, 8, 6, 2, 8, false},    // no base: one across to start from
    };
    for (const Case& c : cases) {
        const HudClipLayout l = hudClipLayout(c.clip, c.base, c.players);
        EXPECT_EQ(l.across, c.across) << c.clip << "/" << c.base;
        EXPECT_EQ(l.columns, c.columns) << c.clip << "/" << c.base;
        EXPECT_EQ(l.rows, c.rows) << c.clip << "/" << c.base;
        EXPECT_EQ(l.repeats, c.repeats) << c.clip << "/" << c.base;
        EXPECT_EQ(l.asNumber, c.number) << c.clip << "/" << c.base << " players " << c.players;
    }
}

}  // namespace

// ---- The row as the null device recorded it --------------------------------------------------
#include "hud/hud_fixture.h"

#include "character/chrrecord.h"
#include "core/gui.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <map>

namespace {

constexpr i32 PISTOL = 6, SOVIET_RIFLE = 12, MACHINE_GUN = 1, BATON = 5;
constexpr i32 STRIP_W = 64, STRIP_H = 16;  // eight cartridges of 8 texels

// A textured quad: its corners, its texture coordinates in texels and its colour.
struct Quad {
    f32 x0, y0, x1, y1, u0, u1;
    u32 argb;
    u32 alpha() const { return argb >> 24; }
};

class WeaponRowTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        savedPlayers_ = g_gameRunningPlayers;
        g_gameRunningPlayers = 1;
        // A character of the test's own: the row reads its reserve and its hand.
        static ChrRecord chr;
        std::memset(static_cast<void*>(&chr), 0, sizeof chr);
        chr_ = &chr;
        for (i32 row : {84, 86, 68, 47}) {
            savedSprite_[row] = guiSprites[row].textureId;
            i32 id = -1;
            emCreateRenderTexture(STRIP_W, row == 84 ? 24 : STRIP_H, &id);
            ASSERT_GE(id, 0);
            guiSprites[row].textureId = id;
        }
        std::memset(g_hudEjected, 0, sizeof g_hudEjected);
        g_hudEjectedRing = 0;
        g_hudPlayers[0].reticleValue = 1.0f;
        currentPlayer = p0;
        viewSetCurrent(&p0->view->viewport);
    }
    void TearDown() override {
        for (auto& [row, id] : savedSprite_) guiSprites[row].textureId = id;
        g_gameRunningPlayers = savedPlayers_;
        HudTest::TearDown();
    }
    void hold(i32 gun, i32 loaded, u32 reserve) {
        chr_->handB.gun = gun;
        const GunDef* g = gunDef(gun);
        for (i32& l : chr_->handB.loaded) l = 0;
        if (g && g->ammoType > 0) {
            chr_->handB.loaded[g->ammoType] = loaded;
            chr_->ammo[g->ammoType] = reserve;
        }
    }
    // The quads drawn on sprite row `row`'s texture by one call of the display.
    std::vector<Quad> quads(i32 row) const {
        std::vector<Quad> out;
        const i32 id = guiGetSpriteTexture(row);
        const GfxTexture* tex = g_texturePool->entries[id].texture.get();
        const f32 w = static_cast<f32>(dlGetTextureWidth(id));
        for (const NullDraw& d : nullDraws()) {
            if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4 || d.textures[0] != tex) continue;
            const u32 a = d.firstVertex, b = d.firstVertex + 3;
            out.push_back({d.vertexFloat(a, 0), d.vertexFloat(a, 4), d.vertexFloat(b, 0), d.vertexFloat(b, 4),
                           d.vertexFloat(a, 20) * w - 0.5f, d.vertexFloat(b, 20) * w - 0.5f, d.vertexWord(a, 16)});
        }
        return out;
    }
    void display(i32 side = 0) {
        nullOutputClearCalls();
        hudDrawWeaponDisplay(chr_, &p0->gunHand[1], &chr_->handB, side);
    }
    void row(i32 type, i32 clip) {
        nullOutputClearCalls();
        hudDrawWeaponRowForTests(chr_, &p0->gunHand[1], &chr_->handB, 0, type, clip);
    }
    ChrRecord* chr_ = nullptr;
    std::map<i32, i32> savedSprite_;
    i32 savedPlayers_ = 1;
};

// A pistol with five of eight rounds left: one row of the strip, the five full cartridges
// from the left edge, the three spent ones after them, all of the clip texture's last
// cartridges.
TEST_F(WeaponRowTest, PistolClipShowsFullThenSpentCartridges) {
    hold(PISTOL, 5, 23);
    display();
    const std::vector<Quad> q = quads(86);
    ASSERT_EQ(q.size(), 2u);
    const Quad& full = q[0];
    const Quad& spent = q[1];
    EXPECT_EQ(full.x1 - full.x0, 20.0f);            // five cartridges of 8 texels at scale 0.5
    EXPECT_EQ(spent.x0, full.x1);                    // the spent part goes on where the full one ends
    EXPECT_EQ(spent.x1 - full.x0, 32.0f);            // the whole clip: 8 x 8 x 0.5
    EXPECT_FLOAT_EQ(full.u0, 3 * 8.0f);              // the last five cartridges of the strip
    EXPECT_FLOAT_EQ(full.u1, 8 * 8.0f);
    EXPECT_FLOAT_EQ(spent.u0, 0.0f);
    EXPECT_FLOAT_EQ(spent.u1, 3 * 8.0f);
    EXPECT_EQ(full.argb, dlRgbaToArgb(0x7f7f7f7fu));  // grey at full alpha: no pulse
    EXPECT_EQ(spent.argb, dlRgbaToArgb(0x7f7f7f1fu));
    // The row sits on the bottom margin: 28 high around y1 - 14 - 20; 8 rows of texels here.
    const Viewport& v = viewOf(p0);
    const f32 centre = f32(v.y1 - 14 - 20);
    EXPECT_EQ(full.y0, centre - 4.0f);
    EXPECT_EQ(full.y1, centre + 4.0f);
    // Right of the carried count and the gap, from the left margin.
    EXPECT_GT(full.x0, f32(v.x0 + 20 + 8));
    EXPECT_LT(full.x0, f32(v.x0 + 20 + 60));
}

// The red pulse: at most a quarter of the clip left (plus one). A row's layout does not
// change with the reticle value; its alphas do.
TEST_F(WeaponRowTest, LowClipPulsesAndTheReticleValueFadesTheRow) {
    struct Case { i32 clip, loaded; bool pulses; };
    const Case cases[] = {{32, 9, true}, {32, 10, false}, {8, 3, true}, {8, 4, false}, {8, 1, true}};
    const u32 savedTicks = gameLevelTicks;
    gameLevelTicks = 22;  // sin(22 * 2pi / 30) < 0: more red than grey
    for (const Case& c : cases) {
        hold(PISTOL, c.loaded, 10);
        row(1, c.clip);
        const std::vector<Quad> q = quads(86);
        ASSERT_FALSE(q.empty()) << c.clip << "/" << c.loaded;
        const u32 first = q[0].argb;
        const bool grey = first == dlRgbaToArgb(0x7f7f7f7fu) || first == dlRgbaToArgb(0x7f7f7f1fu);
        EXPECT_EQ(!grey, c.pulses) << c.clip << "/" << c.loaded << " " << std::hex << first;
        if (c.pulses && c.loaded > 0) {
            const u32 rgba = ((first & 0xFFFFFFu) << 8) | (first >> 24);  // back from the device order
            EXPECT_EQ(rgba & 0xFF, 0x7Fu);
            EXPECT_GT((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF);  // red over green
        }
    }
    gameLevelTicks = savedTicks;
    hold(PISTOL, 5, 23);
    display();
    const std::vector<Quad> seen = quads(86);
    g_hudPlayers[0].reticleValue = 0.0f;
    display();
    const std::vector<Quad> faded = quads(86);
    ASSERT_EQ(faded.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(faded[i].x0, seen[i].x0);
        EXPECT_EQ(faded[i].x1, seen[i].x1);
        EXPECT_EQ(faded[i].alpha(), 0u);
    }
}

// What each ammunition type shows: nothing for a gun without one, the icon alone for the
// endless kind, and two rows of twelve for the soviet rifle's 24 (a number with two players).
TEST_F(WeaponRowTest, TypesShowTheirOwnElements) {
    hold(BATON, 0, 0);
    display();
    EXPECT_TRUE(nullDraws().empty());
    hold(MACHINE_GUN, 0, 0);
    display();
    ASSERT_EQ(quads(68).size(), 1u);
    EXPECT_TRUE(quads(86).empty());
    const Quad icon = quads(68)[0];
    EXPECT_EQ(icon.x1 - icon.x0, f32(STRIP_W));  // scale 1 in one player's view
    hold(SOVIET_RIFLE, 17, 40);
    display();
    std::vector<Quad> q = quads(84);
    ASSERT_EQ(q.size(), 3u);  // a full row of 12, then 5 full and 7 spent above it
    EXPECT_EQ(q[0].x1 - q[0].x0, 48.0f);  // 12 x 8 texels x 0.5
    EXPECT_FLOAT_EQ(q[0].u0, 4 * 8.0f);   // m = 16 across a strip repeated twice
    EXPECT_FLOAT_EQ(q[0].u1, 2 * f32(STRIP_W));
    EXPECT_LT(q[1].y0, q[0].y0);          // the rows stack upward
    EXPECT_EQ(q[0].y0 - q[1].y0, 13.0f);  // a row of 12 pixels and one between
    EXPECT_EQ(q[2].x0, q[1].x1);
    g_gameRunningPlayers = 2;
    display();
    EXPECT_TRUE(quads(84).empty());
    // More loaded than the clip holds: the picture stops at the clip, the layout's rows.
    g_gameRunningPlayers = 1;
    hold(PISTOL, 12, 0);
    display();
    q = quads(86);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].x1 - q[0].x0, 32.0f);
}

// A shot in this frame throws the cartridge off the first spent slot; it drops, drifts and
// fades over 0.4 s of the game clock.
TEST_F(WeaponRowTest, FiredCartridgeJumpsOffTheFirstSpentSlot) {
    hold(PISTOL, 5, 23);
    p0->gunHand[1].fired = 1;
    p0->gunHand[1].fireMode = 0;
    display();
    p0->gunHand[1].fired = 0;
    const std::vector<Quad> row = quads(86);
    ASSERT_GE(row.size(), 3u);  // full, spent, and the thrown cartridge drawn at once
    const HudEjectedSprite& e = g_hudEjected[0][0];
    EXPECT_EQ(g_hudEjectedRing, 1);
    EXPECT_FLOAT_EQ(e.lifetime, 0.4f);
    EXPECT_EQ(e.width, 4);
    EXPECT_EQ(e.height, 8);
    const Viewport& v = viewOf(p0);
    const f32 slot = row[0].x1 + 2.0f;  // the middle of the sixth cartridge
    EXPECT_EQ(f32(e.x + v.x0 + 20), slot);
    EXPECT_EQ(f32(e.y + v.y0 + 20), (row[0].y0 + row[0].y1) / 2);
    const f32 clipCentre = (row[0].x0 + row[1].x1) / 2;
    EXPECT_FLOAT_EQ(e.driftX, 0.07f * (slot - clipCentre));
    const Quad thrown = row[2];
    EXPECT_EQ(thrown.alpha(), 80u);
    EXPECT_FLOAT_EQ(thrown.u1 - thrown.u0, 8.0f);
    // Each draw counts the timer down by the frame step: 0.1 s a draw at six ticks a frame.
    EXPECT_FLOAT_EQ(g_hudEjected[0][0].timer, 0.4f - 1.0f / 60.0f);
    g_hudEjected[0][0].timer = 0.3f;
    clock(6);
    display();
    std::vector<Quad> later = quads(86);
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[2].alpha(), 60u);    // a quarter through: (1 - 0.25) x 80
    EXPECT_GT(later[2].y0, thrown.y0);  // falling
    EXPECT_GT(later[2].x1 - later[2].x0, thrown.x1 - thrown.x0);  // and growing
    for (int i = 0; i < 4; ++i) display();
    EXPECT_LE(g_hudEjected[0][0].timer, 0.0f);
    display();
    EXPECT_EQ(quads(86).size(), 2u);
    clock(1);
}

// The sight's second row: laid out from the right margin, leftward, R pixels higher; a shot
// of fire mode 1 ejects from it, not from the first.
TEST_F(WeaponRowTest, SideOneRunsLeftwardFromTheRightMargin) {
    hold(PISTOL, 5, 23);
    display(1);
    const std::vector<Quad> q = quads(86);
    ASSERT_EQ(q.size(), 2u);
    const Viewport& v = viewOf(p0);
    EXPECT_LT(q[0].x1, f32(v.x1 - 20));
    EXPECT_GT(q[0].x1, f32(v.x1 - 80));
    EXPECT_GT(q[0].x0, q[1].x0);  // the full ones at the right end of the clip
    EXPECT_EQ(q[0].x0, q[1].x1);
    p0->gunHand[1].fired = 1;
    p0->gunHand[1].fireMode = 1;
    display(1);
    p0->gunHand[1].fired = 0;
    EXPECT_EQ(g_hudEjectedRing, 0);  // the pistol has no second type to eject from
    p0->gunHand[1].fireMode = 0;
}

// A gun with a second ammunition type: inside the sight (side 1) its second row stands one
// row height above the first, laid out from the same right margin, its carried count as
// wide as the first row's.
TEST_F(WeaponRowTest, SecondTypeGetsARowAboveOnSideOne) {
    hold(SOVIET_RIFLE, 20, 40);
    display(1);
    const std::vector<Quad> icons = quads(47);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].x0, icons[1].x0);
    EXPECT_EQ(icons[0].y0 - icons[1].y0, 28.0f);
    EXPECT_EQ(icons[0].x1 - icons[0].x0, 16.0f);  // the fixed width
    display(0);
    EXPECT_EQ(quads(47).size(), 1u);  // the left-hand row has no second row
}

}  // namespace
