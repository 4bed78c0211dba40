// The hint line driven draw by draw: its set routine, the fade between texts, the letter by
// letter reveal, the countdown, the priority hold and the level's end.
#include "hud/hud_fixture.h"

#include <string>

namespace {

class MessageTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        hudMessageReset();
        savedResult_ = g_gameSetupCurrent.result;
        step(1);
        viewSetCurrent(&p0->view->viewport);
    }
    void TearDown() override {
        g_gameSetupCurrent.result = savedResult_;
        HudTest::TearDown();
    }
    static void step(i32 ticks) {
        clock(ticks);
        frameStepF = static_cast<f32>(ticks);
    }
    static void draws(i32 n) {
        for (i32 i = 0; i < n; ++i) hudDrawMessage();
    }
    static std::string revealed() {
        i32 reveal = 0;
        const char* shown = hudMessageShown(&reveal, nullptr, nullptr);
        return std::string(shown).substr(0, static_cast<size_t>(reveal));
    }
    static f32 alpha() {
        f32 a = 0;
        hudMessageShown(nullptr, &a, nullptr);
        return a;
    }
    static i32 remaining() {
        i32 r = 0;
        hudMessageShown(nullptr, nullptr, &r);
        return r;
    }
    u32 savedResult_ = 0;
};

TEST_F(MessageTest, ANewTextComesUpLetterByLetterAfterTheOldOneFades) {
    EXPECT_EQ(hudGetMessageTime(), -666);
    hudShowMessage("abc", 0);
    EXPECT_TRUE(hudHasMessage());
    EXPECT_EQ(std::string(hudMessageTarget()), "Abc");
    // Nothing was revealed yet: the switch happens in the first draw, at full alpha.
    hudDrawMessage();
    EXPECT_EQ(revealed(), "A");
    EXPECT_EQ(alpha(), 127.0f);
    draws(5);
    EXPECT_EQ(revealed(), "Abc");
    // The same text again renews only the time: no fade, no new reveal.
    gameLevelTicks = 500;
    hudShowMessage("abc", 600);
    hudDrawMessage();
    EXPECT_EQ(revealed(), "Abc");
    EXPECT_EQ(alpha(), 127.0f);
    EXPECT_EQ(hudGetMessageTime(), 500);
    EXPECT_EQ(remaining(), 599);
    // Another text: the old one fades out at three alpha units a tick first.
    hudShowMessage("1x", 0);
    draws(10);
    EXPECT_EQ(revealed(), "Abc");
    EXPECT_EQ(alpha(), 97.0f);
    draws(33);
    EXPECT_EQ(revealed(), "1");
    EXPECT_EQ(std::string(hudMessageTarget()), "1x");
}

TEST_F(MessageTest, TheDurationRunsOutAndAVeryLongTextOnlyTakesTheTime) {
    hudShowMessage("short", 10);
    step(4);
    draws(2);
    EXPECT_EQ(remaining(), 2);
    EXPECT_TRUE(hudHasMessage());
    hudDrawMessage();
    EXPECT_FALSE(hudHasMessage());
    step(1);
    hudShowMessage("kept", 0);
    draws(10);
    const std::string tooLong(511, 'z');
    hudShowMessage(tooLong.c_str(), 300);
    EXPECT_EQ(std::string(hudMessageTarget()), "Kept");
    EXPECT_EQ(remaining(), 300);
}

TEST_F(MessageTest, APriorityMessageHoldsTheLineAndGivesItBack) {
    hudShowMessage("first line", 900);
    draws(3);
    hudSetPriorityMessage("urgent", 60);
    EXPECT_EQ(hudIsPriorityMessageHeld(), 1);
    EXPECT_EQ(std::string(hudMessageKept()), "First line");
    // Ordinary messages only replace the kept line meanwhile.
    hudShowMessage("second line", 600);
    EXPECT_EQ(std::string(hudMessageTarget()), "Urgent");
    EXPECT_EQ(std::string(hudMessageKept()), "second line");
    draws(60);
    EXPECT_EQ(hudIsPriorityMessageHeld(), 0);
    EXPECT_EQ(std::string(hudMessageTarget()), "Second line");
    EXPECT_EQ(remaining(), 600);

    // A second priority message keeps the first as the line to come back to.
    hudSetPriorityMessage("one", 0);
    hudSetPriorityMessage("two", 0);
    EXPECT_EQ(std::string(hudMessageKept()), "One");
    hudSetPriorityMessage(nullptr, 0);
    EXPECT_EQ(std::string(hudMessageTarget()), "One");

    // Clearing the line during a hold empties the kept line.
    hudSetPriorityMessage("three", 30);
    hudShowMessage(nullptr, 0);
    draws(30);
    EXPECT_FALSE(hudHasMessage());
}

TEST_F(MessageTest, AtTheLevelsEndTheLineFadesAndStopsGrowing) {
    hudShowMessage("a longer line", 0);
    draws(4);
    const std::string before = revealed();
    g_gameSetupCurrent.result |= GAME_RESULT_COMPLETED;
    draws(5);
    EXPECT_EQ(revealed().size(), before.size() + 5);  // the reveal goes on while it has begun
    EXPECT_EQ(alpha(), 127.0f - 15.0f);
    draws(50);
    EXPECT_EQ(alpha(), 127.0f);  // switched to itself with nothing revealed: hidden
    EXPECT_EQ(revealed(), "");
    draws(5);
    EXPECT_EQ(revealed(), "");
}

// The text layer's wrap turns the escape byte 0x0B and what follows into its own codes and
// drops a lone one at the end; the reveal still never passes the end of the text.
TEST_F(MessageTest, TheRevealStopsAtTheEndOfTheText) {
    hudShowMessage("xy\x0b", 0);
    draws(600);
    i32 reveal = 0;
    const char* shown = hudMessageShown(&reveal, nullptr, nullptr);
    EXPECT_EQ(reveal, static_cast<i32>(std::strlen(shown)));
    EXPECT_EQ(std::string(shown), "Xy");
}

TEST_F(MessageTest, TheLineIsDrawnShadowedBelowTheTopOfTheView) {
    hudShowMessage("hint", 0);
    nullOutputClearCalls();
    draws(4);
    EXPECT_GT(nullDraws().size(), 0u);
    hudMessageReset();
    nullOutputClearCalls();
    draws(4);
    EXPECT_EQ(nullDraws().size(), 0u);
}

}  // namespace
