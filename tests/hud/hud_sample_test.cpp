// The HUD over the sample level, run frame by frame on the null device with the whole
// sample data set: the level opens from black with its letterbox sliding away, a timed fade
// records its alpha half-way and at its end, and the intro cameras show their shots'
// captions.
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"
#include "core/fonttest.h"
#include "e2e/sample_run.h"

#include "core/ctrl.h"
#include "core/gui.h"
#include "core/lang.h"
#include "lv/lvservices.h"
#include "core/view.h"
#include "game/gameticks.h"
#include "host/null/null_output.h"
#include "hud/hud.h"
#include "hud/panel_bands.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "props/prop.h"
#include "player/player.h"
#include "world/pad.h"
#include "player/playergun.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "platform/win32_em.h"
#include "mkdata/sample_cameras.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"

namespace {

struct FrameSeen {
    i32 fadeAlpha = -1;   // the view's black fade, -1 none
    i32 bars = 0;         // letterbox bars
    i32 captionDraws = 0; // text drawn in the caption's colour
};

FrameSeen frameSeen(const Viewport& v) {
    FrameSeen s;
    const u32 captionArgb = dlRgbaToArgb(0x7F7F7F7F);
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive == GFXPT_TRIANGLESTRIP && d.vertexCount == 4 && !d.textures[0]) {
            const f32 x0 = d.vertexFloat(d.firstVertex, 0), y0 = d.vertexFloat(d.firstVertex, 4);
            const f32 x1 = d.vertexFloat(d.firstVertex + 3, 0), y1 = d.vertexFloat(d.firstVertex + 3, 4);
            const u32 argb = d.vertexWord(d.firstVertex, 16);
            if ((argb & 0xFFFFFFu) != 0 || x0 != f32(v.x0) || x1 != f32(v.x1 + 1)) continue;
            if (y0 == f32(v.y0) && y1 == f32(v.y1 + 1)) s.fadeAlpha = static_cast<i32>(argb >> 24);
            else if (argb == 0x80000000u && (y0 == f32(v.y0) || y1 == f32(v.y1 + 1))) ++s.bars;
            continue;
        }
        // The caption sits at the bottom left of the screen; the power meter's sprites in the
        // same colour at the top are no caption.
        if (d.vertexCount == 0 || d.vertexFloat(d.firstVertex, 4) < static_cast<f32>(dlScreenHeight()) * 0.5f) continue;
        for (u32 i = 0; i < d.vertexCount; ++i)
            if (d.stride >= 20 && d.vertexWord(d.firstVertex + i, 16) == captionArgb) {
                ++s.captionDraws;
                break;
            }
    }
    return s;
}

class HudSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        winLanguage = 0;
        textLoadLanguageFresh();
    }
    void startSample(u32 flags) {
        GameSetup s = setupFor(10);
        s.flags |= flags;
        startLevel(s);
    }
    // One frame of exactly one tick; what the first player's view showed.
    FrameSeen frame() {
        nullOutputClearCalls();
        runFrames(1);
        const PlayerRecord* p = playerGet(0);
        return p && p->view ? frameSeen(p->view->viewport) : FrameSeen{};
    }
};

TEST_F(HudSampleLevel, OpensFromBlackThenATimedFadeRecordsItsAlpha) {
    startSample(0);
    const FrameSeen first = frame();
    EXPECT_GT(first.fadeAlpha, 120);
    EXPECT_EQ(first.bars, 2);
    FrameSeen seen;
    for (int i = 0; i < 59; ++i) seen = frame();
    // One second in: half-way through the two-second fade-in; the bars are out a frame later
    // (sixty steps of 1/60 leave a sliver that the next step clamps).
    EXPECT_NEAR(seen.fadeAlpha, 64, 2);
    seen = frame();
    EXPECT_EQ(seen.bars, 0) << hudGetLetterbox();
    for (int i = 0; i < 69; ++i) seen = frame();
    EXPECT_EQ(seen.fadeAlpha, -1);
    EXPECT_EQ(seen.captionDraws, 0);

    // A one-second fade to black started at a known level tick.
    const u32 start = gameLevelTicks;
    hudFadeTo(1.0f, 0.0f);
    while (gameLevelTicks < start + 30) seen = frame();
    EXPECT_EQ(gameLevelTicks, start + 30);
    EXPECT_NEAR(seen.fadeAlpha, 64, 1);  // the step's float arithmetic may land just below
    while (gameLevelTicks < start + 60) seen = frame();
    EXPECT_EQ(seen.fadeAlpha, 128);
    EXPECT_TRUE(hudIsScreenBlack());
}

TEST_F(HudSampleLevel, IntroShotsShowTheirCaptionsOnly) {
    startSample(GAMESETUP_FLAG_INTRO);
    ASSERT_TRUE(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO);
    ASSERT_EQ(camGetShotCaption(playerGet(0)->view), mkdata::SAMPLE_CAPTION_HOLD);
    FrameSeen seen = frame();
    EXPECT_GT(seen.captionDraws, 0);
    EXPECT_EQ(seen.fadeAlpha, -1);
    // The second shot carries a caption of its own.
    for (int i = 0; i < 90 && camGetShotCaption(playerGet(0)->view) == mkdata::SAMPLE_CAPTION_HOLD; ++i) seen = frame();
    EXPECT_EQ(camGetShotCaption(playerGet(0)->view), mkdata::SAMPLE_CAPTION_FLY);
    seen = frame();
    EXPECT_GT(seen.captionDraws, 0);
}

// The level's own script takes the checkpoint once the player stands at the top of the steps:
// the game flow's checkpoint call shows its pickup line, boxed, at the bottom left.
TEST_F(HudSampleLevel, TheStepsCheckpointOfTheScriptShowsItsPickupLine) {
    startSample(0);
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    const Vector3 top = {steps->x, steps->y, steps->z};
    const HudNotice* pickup = nullptr;
    for (int i = 0; i < 1800 && !pickup; ++i) {
        if (i % 30 == 0) playerSetPosition(playerGet(0), &top, 1);
        frame();
        for (const HudNotice& n : g_hudPlayers[0].notices)
            if ((n.flags & HUD_NOTICE_SHOWN) && n.kind == HUD_NOTICE_PICKUP) pickup = &n;
    }
    ASSERT_NE(pickup, nullptr) << "the script never took the checkpoint on the steps";
    EXPECT_STREQ(pickup->text, "Checkpoint reached");
    for (int i = 0; i < 20; ++i) frame();
    std::vector<std::string> texts;
    const f32 height = static_cast<f32>(dlScreenHeight());
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28 && d.vertexCount >= 6 &&
            d.vertexFloat(d.firstVertex, 0) < 200.0f && d.vertexFloat(d.firstVertex, 4) > height * 0.5f)
            for (u32 row = 0; row < u32(FONT_TEXTURE_COUNT); ++row) {
                const std::string t = glyphDrawText(d, row);
                if (!t.empty() && t.find('?') == std::string::npos) texts.push_back(t);
            }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Checkpoint reached"), texts.end())
        << "the pickup line is drawn at the bottom left: " << ::testing::PrintToString(texts);
}

// A timed run of the sample level: the minute and ten-second warnings come as objective
// notices and the checkpoint as a pickup line, each drawn over its rounded panel.
TEST_F(HudSampleLevel, TimedMissionAndCheckpointShowBoxedNotices) {
    GameSetup s = setupFor(10);
    s.timeLimit = 12 * 60;
    startLevel(s);
    for (int i = 0; i < 130; ++i) frame();
    const HudPlayerState& st = g_hudPlayers[0];
    const HudNotice* warning = nullptr;
    for (const HudNotice& n : st.notices)
        if ((n.flags & HUD_NOTICE_SHOWN) && n.kind == 3) warning = &n;
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning->text, "Ten seconds left");
    gameCheckpointReached();
    const HudNotice* pickup = nullptr;
    for (const HudNotice& n : st.notices)
        if ((n.flags & HUD_NOTICE_SHOWN) && n.kind == HUD_NOTICE_PICKUP) pickup = &n;
    ASSERT_NE(pickup, nullptr);
    EXPECT_STREQ(pickup->text, "Checkpoint reached");
    for (int i = 0; i < 20; ++i) frame();
    // The minute warning of the start is still up too: three panels of three bands on the
    // corner sprite, and text over them.
    const i32 corner = guiGetSpriteTexture(477);
    ASSERT_GE(corner, 0);
    size_t glyphDraws = 0;
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28) ++glyphDraws;
    EXPECT_EQ(recordedPanelBands().size(), 9u);
    EXPECT_GT(glyphDraws, 0u);

    // The glyph quads read back as the notices' texts: the warnings in their own font, the
    // checkpoint line in the pickup font. The two warnings, boxed side by side in one font,
    // are drawn in one draw, each text's passes after the other's.
    const u32 warnRow = fontRecords[21].textureRow, pickupRow = fontRecords[16].textureRow;
    std::vector<std::string> texts;
    bool warningsShareADraw = false;
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28)
            for (u32 row : {warnRow, pickupRow}) {
                std::vector<std::string> inDraw;
                for (const GlyphPass& p : glyphDrawPasses(d, row))
                    if (p.text.find('?') == std::string::npos) inDraw.push_back(p.text);
                const auto has = [&](const char* t) { return std::find(inDraw.begin(), inDraw.end(), t) != inDraw.end(); };
                warningsShareADraw |= has("One minute left") && has("Ten seconds left");
                texts.insert(texts.end(), inDraw.begin(), inDraw.end());
            }
    for (const char* want : {"One minute left", "Ten seconds left", "Checkpoint reached"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << " not among " << ::testing::PrintToString(texts);
    EXPECT_TRUE(warningsShareADraw);
}

// The hint line over the sample level, read back from its glyph quads: the body of the
// shadowed text spells the line (its first letter made upper case) once it is revealed, at
// 20 pixels from the view's left and 70 below its top, over the halos' copies of it.
TEST_F(HudSampleLevel, HintLineReadsBackAsItsText) {
    startSample(0);
    for (int i = 0; i < 130; ++i) frame();  // past the opening fade
    hudShowMessage("press the switch to open the gate", 0);
    for (int i = 0; i < 40; ++i) frame();
    const u32 row = fontRecords[21].textureRow;
    const Viewport& v = playerGet(0)->view->viewport;
    std::vector<std::string> texts;
    const NullDraw* body = nullptr;
    u32 bodyVertex = 0;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLELIST || d.stride != 28) continue;
        for (const GlyphPass& pass : glyphDrawPasses(d, row)) {
            texts.push_back(pass.text);
            // the body is drawn in grey; its halos in black
            if (pass.text == "Press the switch to open the gate" && (pass.argb & 0xFFFFFFu) != 0) {
                body = &d;
                bodyVertex = pass.firstVertex;
            }
        }
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Press the switch to open the gate"), 13)
        << ::testing::PrintToString(texts);
    ASSERT_NE(body, nullptr);
    const f32 x0 = body->vertexFloat(bodyVertex, 0);
    const FontGlyph& p = fontTextures[row].glyphs['P' - 32];
    EXPECT_NEAR(x0, f32(v.x0) + 20.0f, 0.01f);
    EXPECT_NEAR(body->vertexFloat(bodyVertex, 4), f32(v.y0 + 70) + p.yOffset * fontRecords[21].yScale, 0.01f);
}

// The sample pistol in the player's hand with five of its eight rounds left: its
// ammunition row shows the clip on the real strip (eight cartridges of 8 texels), five full
// ones taking the strip's last five, three spent after them; a shot throws one off.
TEST_F(HudSampleLevel, PistolRowShowsItsCartridges) {
    startSample(0);
    for (int i = 0; i < 130; ++i) frame();
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = chrRecordOf(p->chrProp.get());
    ASSERT_NE(chr, nullptr);
    // The player raises the pistol; five of its rounds are left in the clip.
    gunGiveWeapon(chr, 5);
    chr->weapon = 5;
    gunAddAmmo(chr, 1, 31);
    // The aim held: the profile's first control scheme and the right mouse button, bound as
    // the sample configuration binds it.
    playerSetDefaultControls(1, &p->controlMap);
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
    FlowInput aim;
    aim.buttonsDown = {1};
    runFrames({aim});
    for (int i = 0; i < 120 && !(p->gunHand[1].state == GUN_STATE_READY && p->gunHand[1].bob == 0.0f); ++i) frame();
    ASSERT_EQ(p->gunHand[1].state, GUN_STATE_READY);
    chr->handB.loaded[1] = 5;
    frame();
    const i32 strip = guiGetSpriteTexture(86);
    ASSERT_GE(strip, 0);
    ASSERT_EQ(dlGetTextureWidth(strip), 64);
    const GfxTexture* tex = g_texturePool->entries[strip].texture.get();
    struct Quad { f32 x0, x1, u0, u1; };
    const auto quads = [&] {
        std::vector<Quad> out;
        for (const NullDraw& d : nullDraws())
            if (d.textures[0] == tex && d.vertexCount == 4)
                out.push_back({d.vertexFloat(d.firstVertex, 0), d.vertexFloat(d.firstVertex + 3, 0),
                               d.vertexFloat(d.firstVertex, 20) * 64.0f - 0.5f, d.vertexFloat(d.firstVertex + 3, 20) * 64.0f - 0.5f});
        return out;
    };
    std::vector<Quad> q = quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].u0, 24.0f);
    EXPECT_FLOAT_EQ(q[0].u1, 64.0f);
    EXPECT_FLOAT_EQ(q[1].u0, 0.0f);
    EXPECT_FLOAT_EQ(q[1].u1, 24.0f);
    EXPECT_EQ(q[0].x1 - q[0].x0, 20.0f);
    EXPECT_EQ(q[1].x0, q[0].x1);
    EXPECT_LT(q[0].x0, f32(p->view->viewport.x0 + 100));  // at the bottom left
    // The carried count and the digits of the row in the row's font.
    const u32 row = fontRecords[7].textureRow;
    std::vector<std::string> texts;
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28) texts.push_back(glyphDrawText(d, row));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "23"), texts.end()) << ::testing::PrintToString(texts);
    // A shot in a frame: one cartridge thrown off the clip, drawn over the next frames.
    playerSetFireForTests(1, 1);
    frame();
    playerSetFireForTests(0, 0);
    EXPECT_EQ(chr->handB.loaded[1], 4);
    q = quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[2].u1 - q[2].u0, 8.0f);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(quads().size(), 2u);
}

// A hit on the player's character shows its health bar for two seconds; the bar tick then
// stores the lost steps.
TEST_F(HudSampleLevel, DamageToThePlayerShowsItsHealthBar) {
    startSample(0);
    for (int i = 0; i < 10; ++i) frame();
    PropRecord* body = playerGet(0)->chrProp;
    ASSERT_NE(body, nullptr);
    HudBar* bar = static_cast<HudBar*>(body->hudMarker.get());
    ASSERT_NE(bar, nullptr);
    bar->displayTimer = 0.0f;
    DamageRecord d;
    damageInit(&d);
    d.victim = body;
    d.amount = 0.01f * body->maxHealth;
    damageApply(&d);
    EXPECT_FLOAT_EQ(bar->displayTimer, 2.0f);
}

}  // namespace
