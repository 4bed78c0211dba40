// The subtitle line: who may take it, how it fades with its owner, the linger count and the
// speaker's name, and its two panels under the text.
#include "hud/hud_fixture.h"

#include "game/stats.h"

#include <string>

namespace {

// Takes the subtitle line with hudSetSubtitle, lets it go with hudReleaseSubtitle and steps its
// fade with hudSubtitleUpdate, then reads back the speaker, the showing state or the recorded
// draws. In hudSetSubtitle the second argument is the owner, the fifth the priority and the sixth
// whether the line is drawn. Each claimant gives its own speaker name, which tells the tests who
// holds the line. The fixture starts with an empty line and the profile's subtitles switched on,
// and puts the old option back afterwards.
class SubtitleTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here.
        if (HasFatalFailure()) return;
        hudSubtitleReset();
        keptOption = statsGetProfileSettings()[PROFILE_OPT_SUBTITLES];
        statsGetProfileSettings()[PROFILE_OPT_SUBTITLES] = 1;
    }
    void TearDown() override {
        statsGetProfileSettings()[PROFILE_OPT_SUBTITLES] = keptOption;
        HudTest::TearDown();
    }
    u32 keptOption = 0;
};

TEST_F(SubtitleTest, AHigherOrEqualPriorityTakesTheLineUntilItsOwnerLetsGo) {
    struct Case {
        i32 held, incoming;
        bool release;
        bool taken;
    };
    const Case cases[] = {
        {1, 2, false, true}, {2, 2, false, true}, {3, 2, false, false}, {3, 1, true, true}, {3, 2, true, true},
    };
    for (const Case& c : cases) {
        hudSubtitleReset();
        hudSetSubtitle(TEXT_CAPTION, 7, 0x7F7F7F7F, 0, c.held, 1, "first");
        // No update runs between the release and the next claim: a released line can be taken at
        // once, even by priority 1 from 3.
        if (c.release) hudReleaseSubtitle(7);
        hudSetSubtitle(TEXT_CAPTION, 8, 0x7F7F7F7F, 0, c.incoming, 1, "second");
        EXPECT_EQ(std::string(hudSubtitleSpeaker()) == "second", c.taken) << c.held << " " << c.incoming;
    }
    // Text 0 never takes it; another owner cannot release it.
    hudSetSubtitle(0, 9, 0, 0, 9, 1, "nobody");
    // Priority 9 would beat the 2 held since the last case, so it is text 0 that was refused.
    EXPECT_EQ(std::string(hudSubtitleSpeaker()), "second");
    hudReleaseSubtitle(99);
    // Had owner 99's release worked, this low priority would now get the line.
    hudSetSubtitle(TEXT_CAPTION, 10, 0, 0, 1, 1, "low");
    EXPECT_EQ(std::string(hudSubtitleSpeaker()), "second");
}

TEST_F(SubtitleTest, TheLineFadesOutHalfASecondAfterItsOwnerLetsGo) {
    hudSetSubtitle(TEXT_CAPTION, 7, 0x7F7F7F7F, 0, 2, 1, "speaker");
    for (int i = 0; i < 30; ++i) hudSubtitleUpdate();
    EXPECT_TRUE(hudIsSubtitleShowing(false));
    hudReleaseSubtitle(7);
    // The line must still show after 29 updates and be gone after 31; the 30th itself is left
    // open.
    for (int i = 0; i < 29; ++i) hudSubtitleUpdate();
    EXPECT_TRUE(hudIsSubtitleShowing(false));
    hudSubtitleUpdate();
    hudSubtitleUpdate();
    EXPECT_FALSE(hudIsSubtitleShowing(false));
}

TEST_F(SubtitleTest, LingerCountsForTwoUpdates) {
    // No line is held here, so only the linger count can answer, and it is counted only when the
    // argument is true.
    hudSubtitleLinger();
    EXPECT_TRUE(hudIsSubtitleShowing(true));
    EXPECT_FALSE(hudIsSubtitleShowing(false));
    hudSubtitleUpdate();
    EXPECT_TRUE(hudIsSubtitleShowing(true));
    hudSubtitleUpdate();
    EXPECT_FALSE(hudIsSubtitleShowing(true));
}

TEST_F(SubtitleTest, ALongSpeakerNameIsCutAndTheDurationFollowsTheText) {
    const std::string name(150, 'n');
    hudSetSubtitle(TEXT_CAPTION, 1, 0, 0, 1, 1, name.c_str());
    EXPECT_EQ(std::string(hudSubtitleSpeaker()), name.substr(0, 99));
    // The caption's wording is repeated here: 16 characters + 15 = 31, times 0.06 = 1.86.
    const f32 expected = static_cast<f32>(std::string("The east gallery").size() + 15) * 0.06f;
    EXPECT_FLOAT_EQ(hudSubtitleDuration(TEXT_CAPTION), expected);
}

TEST_F(SubtitleTest, TheShownLineHasTwoPanelsUnderItsTextOnlyWhenVisible) {
    hudSetSubtitle(TEXT_CAPTION, 1, 0x7F7F7F7F, 0, 1, 0, "hidden");
    for (int i = 0; i < 30; ++i) hudSubtitleUpdate();
    viewSetCurrent(&p0->view->viewport);
    nullOutputClearCalls();
    hudDrawSubtitle();
    EXPECT_EQ(nullDraws().size(), 0u);
    EXPECT_TRUE(hudIsSubtitleShowing(false));
    // The same owner sets the line again, now drawn. No update follows, so the fade reached while
    // hidden must carry over.
    hudSetSubtitle(TEXT_CAPTION, 1, 0x7F7F7F7F, 0, 1, 1, "shown");
    nullOutputClearCalls();
    hudDrawSubtitle();
    size_t strips = 0;
    // Six bands in one strip are 8 + 10 * 5 = 58 vertices.
    EXPECT_EQ(recordedPanelBands(&strips).size(), 6u);  // two panels of three bands
    EXPECT_EQ(strips, 1u);                                // drawn as one strip
    EXPECT_GT(nullDraws().size(), 1u);                    // and the text over them
}

TEST_F(SubtitleTest, WithSubtitlesSwitchedOffNothingDrawsButTheLineStillShows) {
    hudSetSubtitle(TEXT_CAPTION, 1, 0x7F7F7F7F, 0, 1, 1, "shown");
    for (int i = 0; i < 30; ++i) hudSubtitleUpdate();
    viewSetCurrent(&p0->view->viewport);
    // The second 0 checks that switching off also works after the line has been drawn.
    for (u32 option : {0u, 1u, 0u}) {
        statsGetProfileSettings()[PROFILE_OPT_SUBTITLES] = option;
        EXPECT_EQ(gameSubtitlesEnabled(), option);
        nullOutputClearCalls();
        hudDrawSubtitle();
        EXPECT_EQ(nullDraws().empty(), option == 0) << option;
        EXPECT_TRUE(hudIsSubtitleShowing(false));
    }
}

}  // namespace
