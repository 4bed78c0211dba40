// The HUD's test fixture: level 10 started by the flow fixture on the null device with a
// string table of the HUD's texts, one view drawn at a time with its untextured rectangles,
// its draw count and the HUD passes it ran.
#pragma once
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"

#include "camera/camera.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "datakit/strings.h"
#include "game/gameticks.h"
#include "hud/hud.h"
#include "hud/panel_bands.h"
#include "hud/ingamemenu.h"
#include "host/null/null_output.h"
#include "platform/win32_main.h"

#include <algorithm>
#include <cstring>
#include <filesystem>


inline constexpr i32 TEXT_CAPTION = 5200;

struct Rect {
    f32 x0, y0, x1, y1;
    u32 argb;
    GfxRect scissor;
    u32 alpha() const { return argb >> 24; }
};

struct Drawn {
    std::vector<Rect> rects;  // untextured four-corner strips
    size_t draws = 0;
    std::vector<std::string> passes;  // the HUD passes traced, in order
    bool ran(const std::string& pass) const { return std::find(passes.begin(), passes.end(), pass) != passes.end(); }
    int count(const std::string& pass) const { return static_cast<int>(std::count(passes.begin(), passes.end(), pass)); }
    // The full-view black fade rectangle of viewport v, or null.
    const Rect* fade(const Viewport& v) const {
        for (const Rect& r : rects)
            if (r.x0 == f32(v.x0) && r.y0 == f32(v.y0) && r.x1 == f32(v.x1 + 1) && r.y1 == f32(v.y1 + 1) &&
                (r.argb & 0xFFFFFFu) == 0)
                return &r;
        return nullptr;
    }
};

inline std::vector<Rect> recordedRects() {
    std::vector<Rect> out;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4 || d.textures[0]) continue;
        out.push_back({d.vertexFloat(d.firstVertex, 0), d.vertexFloat(d.firstVertex, 4),
                       d.vertexFloat(d.firstVertex + 3, 0), d.vertexFloat(d.firstVertex + 3, 4),
                       d.vertexWord(d.firstVertex, 16), d.scissor});
    }
    return out;
}

class HudTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        std::filesystem::create_directories("data");
        ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(0),
                                              {{234, "DEMO"}, {TEXT_CAPTION, "The east gallery"}}));
        winLanguage = 0;
        textLoadLanguageFresh();
        hudSetTrace(flowTraceCollect);
        start(1);
    }
    void TearDown() override {
        hudSetTrace(nullptr);
        for (i32 i = 0; i < HUD_PLAYERS; ++i) playerSetHudMarkerForTests(i, -2, 1.0f);
        g_ingamemenuPauseFlag = 0;
        camSetOverride(0);
        timeSetPause(0);
        FlowTest::TearDown();
    }

    void start(i32 players) {
        GameSetup s = setupFor(10);
        s.playerCount = s.playerCount2 = players;
        startLevel(s);
        runFrames(2);
        ASSERT_EQ(g_gameState, GAME_STATE_PLAYING);
        p0 = playerGet(0);
        ASSERT_NE(p0, nullptr);
        ASSERT_NE(p0->view.get(), nullptr);
        hudSetFade(1.0f);
        hudSetLetterbox(0.0f);
        clock(1);
    }
    // The frame step words as a running (1, 2, ...) or paused (0) game clock sets them.
    static void clock(i32 ticks) {
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
    }
    static void update(PlayerRecord* p) {
        currentPlayer = p;
        currentCamera = p->view;
        hudUpdate();
    }
    static Drawn draw(PlayerRecord* p) {
        currentPlayer = p;
        currentCamera = p->view;
        if (currentCamera) viewSetCurrent(&currentCamera->viewport);
        nullOutputClearCalls();
        flowTrace().clear();
        hudDraw();
        Drawn d;
        d.rects = recordedRects();
        d.draws = nullDraws().size();
        d.passes = flowTrace();
        return d;
    }
    static const Viewport& viewOf(const PlayerRecord* p) { return p->view->viewport; }
    static void showNotice(i32 player, i32 kind) {
        HudNotice& n = g_hudPlayers[player].notices[0];
        n.kind = kind;
        n.flags = HUD_NOTICE_SHOWN;
        n.timer = 0.0f;
        n.duration = 10.0f;  // still shown through the updates of a test
        n.fade = 1.0f;
    }
    static void kindOf(const PlayerRecord* p, i32 kind) {
        playerSetHudMarkerForTests(p->playerNum, kind, 1.0f);
        update(const_cast<PlayerRecord*>(p));
    }

    PlayerRecord* p0 = nullptr;
};

