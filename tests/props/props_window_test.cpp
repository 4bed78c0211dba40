// Objects of the sample level in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none), the game run in this process from the test's frames and seen through
// the player's eyes (first person) from a chosen place: the hall's lever on its wall, pulled
// and not, the first room's mirror wall showing the crates behind the one looking at it, and
// the lamp swinging on its chain in the yard's corner and the light it casts on the floor.
// Each picture is copied to the test's output folder and its path printed.
#include "e2e/flow_window.h"

#include "lv/lvservices.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "props/prop.h"
#include "props/switch.h"

#include <algorithm>
#include <cmath>

namespace {

// The lever's red knob, lit from the front or in the shade when it points up.
bool knobRed(int r, int g, int b) { return r >= 60 && r > 3 * g + 30 && r > 3 * b + 30; }
// The crates' wood, lit.
bool crateWood(int r, int g, int b) { return r >= 150 && r > g + 30 && g > b + 40; }
// The lamp's green shade, and its iron chain against the yard's orange and blue stripes.
bool shadeGreen(int r, int g, int b) { return g > 60 && g > r + 30 && g > b + 25; }
bool chainIron(int r, int g, int b) { return std::max({r, g, b}) < 45; }

// The mean column of the pixels of [x0, x1) x [y0, y1) that `match` takes, -1 for none.
template <class Match> double meanColumn(const PpmShot& shot, int x0, int y0, int x1, int y1, Match match) {
    double sum = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (match(shot.channel(x, y, 0), shot.channel(x, y, 1), shot.channel(x, y, 2))) sum += x, ++n;
    return n ? sum / n : -1.0;
}

class SampleWindow : public FlowWindowTest {
protected:
    void SetUp() override {
        FlowWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startLevel(setupFor(10));
        windowFrames(150);  // the level's fade-in is over
    }
    // Player 0 stands at a point facing `facing` (degrees; 0 looks along +z, 90 along +x) and
    // looks through its own eyes for `n` frames.
    void lookFrom(f32 x, f32 y, f32 z, f32 facing, i32 n) {
        for (i32 i = 0; i < n; ++i) {
            PlayerRecord* r = playerGet(0);
            PropRecord* c = r->chrProp.get();
            r->pos = {x, y, z};
            c->position[0] = x, c->position[1] = y, c->position[2] = z;
            c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
            if (i == 5) playerEnterFirstPerson(r);
            windowFrames(1);
        }
        ASSERT_EQ(playerIsFirstPerson(playerGet(0)), 1u);
    }
};

using LeverWindow = SampleWindow;
using MirrorWindow = SampleWindow;
using LampWindow = SampleWindow;

// Three units in front of the hall's wall, looking at it: the lever's handle stands out of its
// bracket and, pointing down and out at rest, shows its knob below the bracket; pulled, it
// has swung up and the knob shows above. No red anywhere else on the plaster.
TEST_F(LeverWindow, TheLeverStandsOutOfTheHallWallAndSwingsUpWhenPulled) {
    constexpr f32 X = 27.0f, Y = 1.0f, Z = 2.5f, FACING = 90.0f;
    lookFrom(X, Y, Z, FACING, 65);
    SwitchRecord* s = switchGetById(7);
    ASSERT_NE(s, nullptr);
    PropRecord* lever = s->prop.get();
    ASSERT_EQ(lever->pitch, 30.0f);
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot)) << "no presented frame";
    keepShot("lever_rest.ppm", "the lever's screenshot at rest");
    const int below = shot.countIn(300, 410, 340, 465, knobRed), above = shot.countIn(300, 330, 340, 375, knobRed);
    EXPECT_GT(below, 400) << "no knob below the bracket";
    EXPECT_EQ(above, 0) << "the knob above the bracket at rest";
    EXPECT_EQ(shot.countIn(0, 0, 640, 480, knobRed), below) << "red on the wall";

    ASSERT_EQ(propCallSlot(lever, PROP_CALLBACK_USE, static_cast<i32>(playerGet(0)->chrProp.get()->handle)), 1u);
    lookFrom(X, Y, Z, FACING, 61);
    ASSERT_EQ(lever->pitch, -30.0f) << "the swing is over";
    ASSERT_TRUE(lastFrame(&shot)) << "no presented frame";
    keepShot("lever_pulled.ppm", "the pulled lever's screenshot");
    const int up = shot.countIn(300, 330, 340, 375, knobRed);
    EXPECT_GT(up, 300) << "no knob above the bracket once pulled";
    EXPECT_EQ(shot.countIn(300, 410, 340, 465, knobRed), 0) << "the knob still down";
    EXPECT_EQ(shot.countIn(0, 0, 640, 480, knobRed), up) << "red on the wall";
}

// In the first room at (3, 5), looking along +z at the mirror wall five units ahead: the stack
// of three crates 54 degrees to the left, out of view, stands in the wall's plaster mirrored
// (its column of wood left of the centre, as tall as three crates seen 7.5 units beyond the
// wall); the wall's right half mirrors nothing but the empty side of the room.
TEST_F(MirrorWindow, TheMirrorWallShowsTheStackOfCratesOutOfView) {
    lookFrom(3.0f, 1.0f, 5.0f, 0.0f, 65);
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot)) << "no presented frame";
    keepShot("mirror_wall.ppm", "the mirror wall's screenshot");
    EXPECT_GT(shot.countIn(85, 175, 155, 360, crateWood), 70 * 185 * 8 / 10) << "no crates mirrored in the wall";
    EXPECT_EQ(shot.countIn(380, 90, 560, 400, crateWood), 0) << "wood in the empty half of the mirror";
}

// Across the yard from the lamp's corner, looking at it (it hangs 1.4 from both walls), twice 40
// frames apart: the chain stands slanted, its foot well to the side of its top, so the lamp
// hangs off its rest angle; between the two pictures the shade, where the lamp's light comes
// from, has moved along its swing.
TEST_F(LampWindow, TheLampSwingsOffItsRestAngleAndItsLightMoves) {
    constexpr f32 X = 34.0f, Y = 1.0f, Z = 6.0f, FACING = 135.0f;
    double shadeAt[2];
    for (int i = 0; i < 2; ++i) {
        lookFrom(X, Y, Z, FACING, i == 0 ? 65 : 40);
        PpmShot shot;
        ASSERT_TRUE(lastFrame(&shot)) << "no presented frame";
        keepShot(i == 0 ? "lamp_swing_a.ppm" : "lamp_swing_b.ppm", "the swinging lamp's screenshot");
        EXPECT_GT(shot.countIn(280, 260, 440, 340, shadeGreen), 150) << "no shade at the chain's foot, picture " << i;
        const double top = meanColumn(shot, 300, 140, 380, 160, chainIron);
        const double foot = meanColumn(shot, 300, 270, 380, 290, chainIron);
        ASSERT_GE(top, 0.0) << "no chain below the ceiling, picture " << i;
        ASSERT_GE(foot, 0.0) << "no chain above the shade, picture " << i;
        EXPECT_GT(foot - top, 8.0) << "the chain hangs plumb, picture " << i;
        shadeAt[i] = meanColumn(shot, 280, 260, 440, 340, shadeGreen);
    }
    EXPECT_GT(std::fabs(shadeAt[1] - shadeAt[0]), 4.0) << "the shade stood still";
}

// The same view of the lamp with its light and, for a frame, without it (its beam record out of
// reach of the level's lookup): where the beam ends, on the floor below the shade, the light
// brightens the yard's ground; nothing of the picture grows darker by as much.
TEST_F(LampWindow, TheLampLightsTheFloorWhereItsBeamEnds) {
    constexpr f32 X = 34.0f, Y = 1.0f, Z = 6.0f, FACING = 135.0f;
    lookFrom(X, Y, Z, FACING, 65);
    PropRecord* lamp = lvFindTagged('C' | 'H' << 8 | 'N' << 16 | '1' << 24);
    ASSERT_TRUE(lamp && lamp->generatorCount > 0) << "no lamp with a beam";
    PpmShot lit, dark;
    ASSERT_TRUE(lastFrame(&lit)) << "no presented frame";
    keepShot("lamp_light_on.ppm", "the lamp's light on the floor");
    const i32 beams = lamp->generatorCount;
    lamp->generatorCount = 0;
    windowFrames(1);
    lamp->generatorCount = beams;
    ASSERT_TRUE(lastFrame(&dark)) << "no presented frame";
    keepShot("lamp_light_off.ppm", "the lamp without its light");
    auto sum = [](const PpmShot& s, int x, int y) { return s.channel(x, y, 0) + s.channel(x, y, 1) + s.channel(x, y, 2); };
    // The pool on the floor just below the shade, and the whole of the picture's lower half.
    int pool = 0, brighter = 0, darker = 0;
    for (int y = 240; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int d = sum(lit, x, y) - sum(dark, x, y);
            brighter += d >= 30 ? 1 : 0;
            darker += d <= -30 ? 1 : 0;
            pool += d >= 30 && x >= 280 && x < 460 && y >= 330 && y < 400 ? 1 : 0;
        }
    EXPECT_GT(pool, 400) << "no pool of light below the lamp";
    EXPECT_GT(pool, brighter * 8 / 10) << "light away from the beam's end";
    EXPECT_LT(darker, pool / 10) << "the picture grew darker with the light";
}

}  // namespace
