// The profile screen run in-process on level 101 from fed host keys, pointer positions and
// typed characters, over profile folders the data kit writes into a fresh working folder:
// new profiles, listed profiles, the messages and their guard, and the saving of profile 0.
#include "frontend/menu_walk.h"

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/packfile.h"
#include "datakit/profile.h"
#include "e2e/sample_run.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "frontend/frontend_soundopts.h"
#include "frontend/keyboard.h"
#include "frontend/levelselect.h"
#include "frontend/profilescreen.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"
#include "host/file.h"
#include "host/null/file_null.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "platform/win32_profile.h"
#include "sound/soundrecord.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr auto press = flowKeyDown;
constexpr auto release = flowKeyUp;

std::vector<i32> itemIds(const Widget* w) {
    std::vector<i32> ids;
    for (const WidgetItem* it = w ? w->items.get() : nullptr; it; it = it->next)
        if (it->kind == ITEM_TEXT) ids.push_back(it->id);
    return ids;
}

const char* itemText(Widget* w, i32 id) {
    const WidgetItem* it = widgetFindItem(w, id);
    return it && it->text ? it->text.get() : "";
}

i32 continuations = 0;
void countContinuation() { ++continuations; }

class ProfileScreen : public MenuWalk {
protected:
    void SetUp() override {
        MenuWalk::SetUp();
        writeSampleStrings();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        std::memcpy(savedProfiles_, g_profiles, sizeof g_profiles);
        std::memcpy(savedNames_, g_profileNames, sizeof g_profileNames);
        savedSound_ = *frontendSoundOptions();
        savedLanguage_ = winLanguage;
        statsInit();
        g_frontend.firstEntry = 1;
        continuations = 0;
    }
    void TearDown() override {
        g_gameLevelChange = 0;
        MenuWalk::TearDown();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        std::memcpy(g_profiles, savedProfiles_, sizeof g_profiles);
        std::memcpy(g_profileNames, savedNames_, sizeof g_profileNames);
        *frontendSoundOptions() = savedSound_;
        winLanguage = savedLanguage_;
        ctrlKeyInit();
    }

    void enter() { enterMenus(); }
    static i32 state() { return g_profileScreen.state; }

    static void writeProfile(const std::string& name, const datakit::ProfileDesc& d = {}) {
        ASSERT_TRUE(datakit::writeProfile("profiles", name, d)) << name;
    }
    static u64 fileSize(const std::string& path) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(path, ec);
        return ec ? 0 : n;
    }

private:
    PlayerProfile savedProfiles_[PROFILE_COUNT];
    ProfileNameEntry savedNames_[PROFILE_NAME_ENTRIES];
    FrontendSoundOptions savedSound_;
    i32 savedLanguage_;
};

// Title, the empty list, a typed name (blanks at its ends trimmed), the files on disk and the
// main menu with profile 0 saved.
TEST_F(ProfileScreen, ANewProfileIsTypedWrittenAndLeadsToTheMainMenu) {
    enter();
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_PROFILE]);
    EXPECT_EQ(state(), PROFILE_STATE_CHOOSE);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{-3, -4, -5, 8097, -6}));
    EXPECT_STREQ(itemText(shown(), -3), textGet(856));
    EXPECT_EQ(widgetFindItem(shown(), -6)->textX, 5.8f);

    choose(-6);
    runFrames(1);
    ASSERT_EQ(state(), PROFILE_STATE_NAME_ENTRY);
    EXPECT_STREQ(g_profileScreen.name, PROFILE_DEFAULT_NAME);
    EXPECT_STREQ(itemText(shown(), -3), textGet(836));
    const KeyboardRecord& k = keyboardRecords[0];
    EXPECT_EQ(k.charLimit, 30);
    EXPECT_EQ(k.lineWidth, 140);
    EXPECT_EQ(k.mode, KEYBOARD_MODE_FIELD);
    EXPECT_EQ(k.x, static_cast<i32>(shown()->pixel[0] + (shown()->pixel[2] - 240.0f) * 0.5f));

    type(std::string(4, '\b') + "  Bob ");
    EXPECT_STREQ(g_profileScreen.name, "  Bob ");
    type("\r");
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    ASSERT_TRUE(statsProfileInUse(0));
    EXPECT_STREQ(g_profiles[0].nameEntry->name, "Bob");
    EXPECT_EQ(profileGetSaveState(0), PROFILE_SAVE_SAVED);
    EXPECT_EQ(fileSize("profiles/Bob/orvane.sav"), sizeof(PlayerProfile));
    EXPECT_EQ(fileSize("profiles/Bob/orvane.nfo"), 64u);

    // back on the main menu: the list again, now with the new profile
    Widget* menu = shown();
    menu->backFn(menu);
    runFrames(40);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_PROFILE]);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{-3, -4, -5, 8097, -6, 0}));
    EXPECT_STREQ(itemText(shown(), 0), "Bob");
}

TEST_F(ProfileScreen, EscapeAndAnEmptyNameCancelTheEntry) {
    enter();
    for (const std::string& keys : {std::string("\b\b\b\b\r"), std::string("\x1b")}) {
        choose(-6);
        runFrames(2);
        ASSERT_EQ(state(), PROFILE_STATE_NAME_ENTRY);
        if (keys == "\x1b") runFrames({press(KEY_ESCAPE), release(KEY_ESCAPE)});
        else type(keys);
        runFrames(1);
        EXPECT_EQ(state(), PROFILE_STATE_CHOOSE);
        runFrames(40);
    }
    EXPECT_FALSE(statsProfileInUse(0));
}

// A listed profile becomes profile 0 (options applied, totals rebuilt); one whose save file
// has the wrong size shows its message and the list again.
TEST_F(ProfileScreen, PickingAListedProfileLoadsItAndABrokenOneSaysSo) {
    datakit::ProfileDesc anna;
    anna.language = 0;
    anna.options[3] = 3;   // music level
    anna.progress[2] = 0x5;
    writeProfile("Anna", anna);
    const std::vector<u8> info = datakit::profileInfo("Marlow");
    std::vector<u8> save = datakit::profileImage({});
    save.resize(100);
    ASSERT_TRUE(datakit::writeProfileFolder("profiles", "Marlow", &info, &save));
    enter();
    ASSERT_EQ(g_profileListCount, 2);
    EXPECT_STREQ(itemText(shown(), 0), "Anna");
    EXPECT_STREQ(itemText(shown(), 1), "Marlow");
    EXPECT_STREQ(g_profileList[0].folder, "profiles/Anna/");

    choose(1);
    EXPECT_EQ(state(), PROFILE_STATE_MESSAGE);
    runFrames(1);
    EXPECT_STREQ(itemText(shown(), 0), textGet(6505));
    runFrames(40);
    choose(6002);
    runFrames(2);
    EXPECT_EQ(state(), PROFILE_STATE_CHOOSE);
    runFrames(40);

    choose(0);
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    ASSERT_TRUE(statsProfileInUse(0));
    EXPECT_STREQ(g_profiles[0].nameEntry->name, "Anna");
    EXPECT_EQ(g_profiles[0].nameEntry->profile.get(), &g_profiles[0]);   // the link survived the read
    EXPECT_EQ(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED], 0x5u);
    EXPECT_EQ(profileGetSaveState(0), PROFILE_SAVE_SAVED);
    EXPECT_EQ(g_profileDefaultStats.progress[PROFILE_MASK_COMPLETED], 0x5u);
    EXPECT_EQ(frontendSoundOptions()->musicVolume, 3);
    EXPECT_EQ(winLanguage, 0);   // the profile's language, taken on the next tick
}

// A typed name equal to a listed one but for case asks first; confirming makes a fresh
// profile in that folder, cancelling goes back to the list.
TEST_F(ProfileScreen, ANameInUseAsksBeforeItIsReplaced) {
    datakit::ProfileDesc anna;
    anna.progress[2] = 0x7;
    writeProfile("Anna", anna);
    enter();
    newProfile("ANNA");
    runFrames(1);
    ASSERT_EQ(state(), PROFILE_STATE_NAME_USED);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{-3, -4, -5, 0, 6001, 6005}));
    runFrames(40);
    choose(6005);
    runFrames(1);
    EXPECT_EQ(state(), PROFILE_STATE_CHOOSE);
    EXPECT_FALSE(statsProfileInUse(0));

    runFrames(40);
    newProfile("anna");
    runFrames(1);
    ASSERT_EQ(state(), PROFILE_STATE_NAME_USED);
    runFrames({press(KEY_TAB), release(KEY_TAB)});   // within the first half second: ignored
    EXPECT_EQ(state(), PROFILE_STATE_NAME_USED);
    runFrames(40);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    EXPECT_EQ(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED], 0u);
    EXPECT_EQ(profileListFill(), 1);
    EXPECT_STREQ(g_profileList[0].name, "anna");
    PlayerProfile image;
    ASSERT_EQ(saveFileRead(g_profileList[0].folder, &image, sizeof image), static_cast<i32>(sizeof image));
    EXPECT_EQ(image.stats.progress[PROFILE_MASK_COMPLETED], 0u);   // overwritten
}

// 30 listed profiles (a 31st folder is dropped) refuse a new one; information files that are
// unterminated or name more than 30 characters are not listed.
TEST_F(ProfileScreen, TheListHoldsThirtyAndSkipsBrokenInformationFiles) {
    for (i32 i = 0; i < 31; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        writeProfile(name);
    }
    const std::vector<u8> unterminated(64, 'x');
    std::vector<u8> forty(64, 0);
    std::memset(forty.data(), 'y', 40);
    const std::vector<u8> save = datakit::profileImage({});
    ASSERT_TRUE(datakit::writeProfileFolder("profiles", "A1", &unterminated, &save));
    ASSERT_TRUE(datakit::writeProfileFolder("profiles", "A2", &forty, &save));
    EXPECT_EQ(profileListFill(), 30);
    for (i32 i = 0; i < 30; ++i) EXPECT_EQ(g_profileList[i].name[0], 'P') << i;

    enter();
    EXPECT_EQ(g_profileListCount, 30);
    choose(-6);
    EXPECT_EQ(state(), PROFILE_STATE_MESSAGE);
    EXPECT_EQ(g_profileScreen.messageText, 6509);
    EXPECT_EQ(g_profileScreen.returnState, PROFILE_STATE_ENTER);
}

// A full disk offers to go on without saving; the number asked for is 3 less the free 16 KB
// blocks, at least 1. Going on leaves a profile that is never saved.
TEST_F(ProfileScreen, ADiskFullOffersToGoOnWithoutSaving) {
    enter();
    struct Case { u64 freeBytes; const char* number; };
    const Case cases[] = {{0, "3"}, {16384, "2"}, {32767, "2"}, {32768, "1"}, {1u << 30, "1"}};
    for (const Case& c : cases) {
        hostFileNullSetWriteFault(0, HOST_ERROR_DISK_FULL);
        hostFileNullSetFreeSpace(true, c.freeBytes);
        newProfile("Cleo");
        runFrames(1);
        ASSERT_EQ(state(), PROFILE_STATE_LOW_SPACE) << c.freeBytes;
        char expected[256];
        textFormat(expected, sizeof expected, textGet(6507), "s", c.number);
        EXPECT_STREQ(g_profileScreen.message, expected) << c.freeBytes;
        EXPECT_STREQ(itemText(shown(), 0), expected);
        if (&c != &cases[4]) {
            g_profileScreen.state = PROFILE_STATE_ENTER;
            runFrames(40);
        }
    }
    runFrames({press(KEY_TAB), release(KEY_TAB)});   // the first half second: ignored
    EXPECT_EQ(state(), PROFILE_STATE_LOW_SPACE);
    runFrames(40);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    EXPECT_EQ(profileGetSaveState(0), PROFILE_SAVE_REFUSED);

    hostFileNullReset();
    EXPECT_EQ(frontendSaveProfile(countContinuation, frontendGetRoot()), 0);
    EXPECT_EQ(continuations, 0);
    EXPECT_FALSE(std::filesystem::exists("profiles/Cleo/orvane.sav"));
}

// Saving profile 0: a success runs the continuation and closes the screen shown on the
// front end's root; a failure shows the error dialog, whose confirmation (after half a
// second) runs the continuation and closes it.
TEST_F(ProfileScreen, SavingProfileZeroAndItsErrorDialog) {
    enter();
    newProfile("Dana");
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    Widget* root = frontendGetRoot();
    const ScreenClass* options = &frontendScreenTable[SCREEN_OPTIONS];

    widgetOpenScreen(root, options);
    runFrames(30);
    g_profiles[0].options[3] = 11;
    EXPECT_EQ(frontendSaveProfile(countContinuation, root), 1);
    EXPECT_EQ(continuations, 1);
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    PlayerProfile image;
    ASSERT_EQ(saveFileRead("profiles/Dana/", &image, sizeof image), static_cast<i32>(sizeof image));
    EXPECT_EQ(image.options[3], 11u);

    widgetOpenScreen(root, options);
    runFrames(30);
    hostFileNullSetWriteFault(0, HOST_ERROR_ACCESS_DENIED);
    EXPECT_EQ(frontendSaveProfile(countContinuation, root), 1);
    hostFileNullReset();
    EXPECT_EQ(continuations, 1);
    EXPECT_EQ(g_profileSaveError.pending, 1u);
    runFrames(20);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_SAVE_ERROR]);
    EXPECT_EQ(shown()->controllerMask, 3u);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{-3, -4, 0}));
    EXPECT_STREQ(itemText(shown(), -3), textGet(820));
    EXPECT_STREQ(itemText(shown(), 0), textGet(6510));
    runFrames({press(KEY_TAB), release(KEY_TAB)});   // too early
    EXPECT_EQ(continuations, 1);
    runFrames(40);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    EXPECT_EQ(continuations, 2);
    EXPECT_EQ(g_profileSaveError.pending, 0u);
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
}

TEST_F(ProfileScreen, TheQuitItemOpensTheQuitConfirmation) {
    enter();
    choose(8097);
    runFrames(2);
    EXPECT_EQ(shownRow(), &frontendScreenTable[SCREEN_QUIT]);
}

// ---- Level select, the start questions and the cutscene gallery ---------------------------------

// The pointer at a place of the shown screen in percent (truncated as the select reads it).
void pointAtPercent(f32 x, f32 y) {
    guiSetCursorPixel(guiLayout.originX + guiLayout.scaleX * (x + 0.5f), guiLayout.originY + guiLayout.scaleY * (y + 0.5f));
}

TEST_F(ProfileScreen, CarouselContentsFollowTheCompletedLevels) {
    static ProfileNameEntry entry;
    const i32 row60 = gameProgressRowIndex(60), row67 = gameProgressRowIndex(67);
    ASSERT_EQ(row60, 0);
    struct Case { const char* name; u32 mask; std::vector<i32> scroll; };
    const Case cases[] = {
        {"nothing completed", 0, {0}},
        {"the first three", 0x7, {0, 1, 2, 3}},
        {"the last story level: the credits row after it is no level", 1u << 16, {0, 16}},
        {"a gap", 0x5, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        g_profiles[0].nameEntry = &entry;
        g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = c.mask;
        CarouselEntry entries[CAROUSEL_INDICES];
        i32 scroll[CAROUSEL_INDICES], n = 0;
        const i32 count = carouselContents(entries, scroll, &n);
        EXPECT_EQ(std::vector<i32>(scroll, scroll + n), c.scroll) << c.name;
        EXPECT_EQ(count, n) << c.name;   // every story level of the table has a picture
        EXPECT_EQ(entries[0].level, 60) << c.name;
        EXPECT_EQ(entries[0].sprite, 333) << c.name;
    }
    EXPECT_EQ(gameProgressLevelAt(row67), 67);
    g_profiles[0].nameEntry = nullptr;
    CarouselEntry entries[CAROUSEL_INDICES];
    i32 scroll[CAROUSEL_INDICES], n = 5;
    EXPECT_EQ(carouselContents(entries, scroll, &n), 0);   // no profile: nothing
    EXPECT_EQ(n, 0);
}

// One entry (nothing completed) fills all four places; sliding back starts two entries
// before it, which wraps to the entry itself rather than reading before the list.
TEST_F(ProfileScreen, OneEntryIsDrawnInAllFourPlacesWhileSlidingBack) {
    static ProfileNameEntry entry;
    g_profiles[0].nameEntry = &entry;
    g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = 0;
    g_frontend.carouselSelection = 0;
    g_frontend.carouselDirection = CAROUSEL_PREVIOUS;
    g_frontend.carouselProgress = 0.0f;
    Widget w{};
    w.fade = 1.0f;
    const f32 rect[4] = {0.0f, 100.0f, 400.0f, 300.0f};
    nullOutputRecord(NULL_RECORD_DRAWS);
    nullOutputClearCalls();
    carouselDraw(&w, nullptr, rect);
    std::vector<u32> alphas;
    std::vector<f32> lefts;
    for (const NullDraw& d : nullDraws()) {
        if (d.vertexCount != 4) continue;
        f32 x0 = 1e9f, x1 = -1e9f;
        for (u32 v = d.firstVertex; v < d.firstVertex + 4; ++v) {
            x0 = std::fmin(x0, d.vertexFloat(v, 0));
            x1 = std::fmax(x1, d.vertexFloat(v, 0));
        }
        if (std::fabs(x1 - x0 - 200.0f) > 0.5f) continue;   // a picture is half the rectangle wide
        alphas.push_back(d.vertexWord(d.firstVertex, 16) >> 24);
        lefts.push_back(x0);
    }
    nullOutputRecord(0);
    std::vector<u32> expected;
    for (u32 a : {0u, 63u, 127u, 63u}) expected.push_back(dlRgbaToArgb(a) >> 24);
    EXPECT_EQ(alphas, expected);
    EXPECT_EQ(lefts, (std::vector<f32>{-300.0f, -100.0f, 100.0f, 300.0f}));
    g_frontend.carouselDirection = CAROUSEL_STILL;
    g_profiles[0].nameEntry = nullptr;
}

// The walk from a typed profile to a level start: Play, the carousel's pointer zones, a
// scroll that moves the selection only once it has run, the difficulty question, and the
// level change half a second after the answer.
TEST_F(ProfileScreen, FromTheMainMenuThroughTheCarouselToALevelStart) {
    enter();
    newProfile("Eve");
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = 0x1;   // level 60 done: 67 shows too
    choose(1);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[2]);
    Widget* w = shown();
    EXPECT_EQ(itemIds(w), (std::vector<i32>{6}));

    struct Zone { f32 x, y; u32 direction; bool picks; };
    const Zone zones[] = {{24, 50, CAROUSEL_STILL, false}, {74, 50, CAROUSEL_STILL, false},
                          {50, 29, CAROUSEL_STILL, false}, {50, 73, CAROUSEL_STILL, false},
                          {22, 50, CAROUSEL_PREVIOUS, false}, {77, 50, CAROUSEL_NEXT, false}};
    for (const Zone& z : zones) {
        g_frontend.carouselDirection = CAROUSEL_STILL;
        g_frontend.carouselSelection = 0;
        pointAtPercent(z.x, z.y);
        soundRecordClear();
        w->selectFn(w);
        EXPECT_EQ(g_frontend.carouselDirection, z.direction) << z.x << ", " << z.y;
        EXPECT_EQ(soundRecordCount(), z.direction != CAROUSEL_STILL ? 1 : 0) << z.x << ", " << z.y;
        EXPECT_EQ(shown(), w) << z.x << ", " << z.y;
        w->selectFn(w);   // a second request while it slides: ignored
        EXPECT_EQ(soundRecordCount(), z.direction != CAROUSEL_STILL ? 1 : 0);
    }
    g_frontend.carouselDirection = CAROUSEL_STILL;
    g_frontend.carouselSelection = 0;
    runFrames({press(0xCD), release(0xCD)});   // the right arrow
    EXPECT_EQ(g_frontend.carouselDirection, CAROUSEL_NEXT);
    EXPECT_EQ(g_frontend.carouselSelection, 0u);
    runFrames(22);   // 20 ticks at 0.05
    EXPECT_EQ(g_frontend.carouselDirection, CAROUSEL_STILL);
    EXPECT_EQ(g_frontend.carouselSelection, 1u);
    EXPECT_EQ(gameProgressLevelAt(1), 67);

    // level 67 not completed: straight to the difficulty question, from the beginning
    pointAtPercent(50, 50);
    w->selectFn(w);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendNewGameScreens[0]);
    EXPECT_EQ(g_frontend.chosenLevel, 67);
    EXPECT_EQ(g_frontend.chosenStart, 0);
    Widget* q = shown();
    EXPECT_EQ(itemIds(q), (std::vector<i32>{0, 1, 2}));
    q->selectedId = 2;
    q->backFn(q);   // back on the harder answer: it is remembered
    runFrames(30);
    EXPECT_NE(statsGetProfileSettings()[PROFILE_OPT_DIFFICULTY] & (1u << 1), 0u);
    ASSERT_EQ(shownRow(), &frontendScreenTable[2]);

    // level 67 completed: the start point first; item 6 starts at point 5
    g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = 0x3;
    w = shown();
    w->selectFn(w);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendNewGameScreens[1]);
    Widget* start = shown();
    EXPECT_EQ(itemIds(start), (std::vector<i32>{0, 1, 3, 6, 7}));
    start->selectedId = 6;
    start->selectFn(start);
    EXPECT_EQ(g_frontend.chosenStart, 5);
    ASSERT_EQ(shownRow(), &frontendNewGameScreens[0]);
    EXPECT_EQ(shown()->selectedId, 2);   // the remembered harder answer is focused as it opens
    runFrames(30);
    choose(1);
    EXPECT_EQ(g_frontend.state, FRONTEND_START_GAME);
    EXPECT_EQ(g_frontend.difficultyAnswer, 0u);
    EXPECT_EQ(statsGetProfileSettings()[PROFILE_OPT_DIFFICULTY] & (1u << 1), 0u);
    g_gameSetupPending.level = -7;
    runFrames(40);
    EXPECT_EQ(g_frontend.state, FRONTEND_LEAVING);
    EXPECT_EQ(g_gameSetupPending.level, 67);
    EXPECT_EQ(g_gameSetupPending.startPoint, 5);
    EXPECT_EQ(g_gameSetupPending.skill, 0);
}

// The walk a new player takes on the sample data set: the boot screens, the title, a typed
// profile, Play, the first level on show, the harder answer; half a second later the level's
// opening cutscene row is asked for, it plays (Start skips it once it has been seen) and the
// level after it starts with its pak open and play running.
TEST_F(ProfileScreen, ANewPlayerWalksFromTheBootScreensIntoTheFirstLevel) {
    writeWholeSampleDataSet(".", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    auto runUntilLevelChange = [&](i32 limit) {
        for (i32 f = 0; f < limit && !g_gameLevelChange; ++f) {
            if (f % 60 == 30) runFrames({press(KEY_TAB), release(KEY_TAB)});
            else runFrames(1);
        }
        return g_gameLevelChange != 0;
    };
    startLevel(setupFor(LEVEL_BOOT));
    ASSERT_TRUE(runUntilLevelChange(3000)) << "step 1: the boot screens end";
    ASSERT_EQ(g_gameSetupPending.level, LEVEL_MENUS) << "step 1: the boot screens lead to the menus";
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);
    runFrames(1);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    runFrames(40);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_PROFILE]) << "step 2: the profile list after the title";
    newProfile("Gil");
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]) << "step 3: the main menu after the name";
    choose(1);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[2]) << "step 4: the level select after Play";
    pointAtPercent(50, 50);
    testing::internal::CaptureStderr();
    runFrames({press(KEY_RETURN), release(KEY_RETURN)});
    testing::internal::GetCapturedStderr();
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendNewGameScreens[0]) << "step 5: the difficulty question after the pick";
    EXPECT_EQ(g_frontend.chosenLevel, 60) << "step 5: the first picture is the first level";
    choose(2);
    ASSERT_EQ(g_frontend.state, FRONTEND_START_GAME) << "step 6: the start after the answer";
    g_gameLevelChange = 0;
    runFrames(40);
    const GameSetup s = g_gameSetupPending;
    EXPECT_EQ(s.flowRow, 0) << "step 7: the opening cutscene's row";
    EXPECT_EQ(s.storyLevel, 60) << "step 7: the level after the cutscene";
    EXPECT_NE(s.flags & GAMESETUP_FLAG_CUTSCENE, 0u) << "step 7: the cutscene first";
    EXPECT_EQ(s.skill, 1) << "step 7: the harder answer";
    ASSERT_NE(g_gameLevelChange, 0) << "step 7: the level change is asked for";
    EXPECT_NE(statsGetProfileSettings()[PROFILE_OPT_DIFFICULTY] & 1u, 0u);
    g_gameLevelChange = 0;
    startLevel(s);   // what the frame driver does with the level change
    runFrames(5);
    EXPECT_EQ(g_gameRunningLevel, gameFlowLevel(0)) << "step 8: the cutscene's level runs";
    EXPECT_TRUE(gameFlowIsEnabled());
    ASSERT_TRUE(runUntilLevelChange(60 * 120)) << "step 8: the cutscene ends";
    ASSERT_EQ(g_gameSetupPending.level, 60) << "step 8: level 60 follows the cutscene";
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);
    EXPECT_EQ(g_gameRunningLevel, 60) << "step 9: level 60 started";
    EXPECT_GE(packfileFindOpen("pak/story/l_60_st.pak"), 0) << "step 9: its pak is open";
    for (i32 f = 0; f < 600 && g_gameState != GAME_STATE_PLAYING; ++f) runFrames(1);
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING) << "step 9: play runs";
}

// Once the last story level is completed the main menu offers the credits: they start as a
// level of their own, roll page after page, and Start leaves them for the menus.
TEST_F(ProfileScreen, TheCreditsRollFromTheMainMenuAndStartLeavesThem) {
    enter();
    newProfile("Ines");
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    EXPECT_EQ(widgetFindItem(shown(), 3), nullptr) << "no credits before the last level";
    g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] |= 1u << gameProgressRowIndex(81);
    runFrames(2);
    choose(3);
    ASSERT_EQ(g_frontend.state, FRONTEND_CREDITS) << "the credits item";
    g_gameLevelChange = 0;
    runFrames(40);
    ASSERT_NE(g_gameLevelChange, 0) << "the credits are asked for";
    ASSERT_EQ(g_gameSetupPending.level, LEVEL_CREDITS);
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);
    EXPECT_EQ(g_gameRunningLevel, LEVEL_CREDITS);
    const i32 firstPage = g_credits.first;
    runFrames(60 * 3);
    EXPECT_GT(creditsPageFade(), 0.0f) << "the first page shows";
    for (i32 f = 0; f < 60 * 20 && g_credits.first == firstPage; ++f) runFrames(1);
    EXPECT_NE(g_credits.first, firstPage) << "the next page follows";
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    for (i32 f = 0; f < 120 && !g_gameLevelChange; ++f) runFrames(1);
    ASSERT_NE(g_gameLevelChange, 0) << "Start leaves the credits";
    EXPECT_EQ(g_gameSetupPending.level, LEVEL_MENUS);
}

// The statistics menu offers the level pages only once a level row has been played (its
// first word, the times played); the two pages of a pair swap without a push.
TEST_F(ProfileScreen, StatisticsMenuAndItsPages) {
    enter();
    newProfile("Hana");
    runFrames(30);
    Widget* root = frontendGetRoot();
    choose(2);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[4]);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{9}));
    const i32 row67 = gameProgressRowIndex(67);
    g_profiles[0].stats.group[1].level[row67].v[0] = 1.0f;
    g_profiles[0].stats.group[0].level[row67].v[7] = 0.0f;
    runFrames(1);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{9, 10}));

    choose(10);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[7]);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{row67}));
    EXPECT_STREQ(itemText(shown(), row67), textGet(295));
    choose(row67);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[8]);
    const i32 depth = guiContexts[0].stack->count;
    runFrames({press(0xCD), release(0xCD)});   // Right: the second page in its place
    ASSERT_EQ(shownRow(), &frontendScreenTable[9]);
    runFrames({press(0xCB), release(0xCB)});   // Left before it is nearly open: nothing
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[9]);
    EXPECT_EQ(guiContexts[0].stack->count, depth);
    runFrames({press(0xCB), release(0xCB)});   // Left: back to the first
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[8]);
    widgetBack(root);
    runFrames(30);
    EXPECT_EQ(shownRow(), &frontendScreenTable[7]);
}

// Unlocked rows in the table's order; row 0 always; rows the table does not name never.
TEST_F(ProfileScreen, TheGalleryListsTheUnlockedCutscenes) {
    enter();
    newProfile("Finn");
    runFrames(30);
    Widget* root = frontendGetRoot();
    u32* progress = g_profiles[0].stats.progress;
    progress[PROFILE_MASK_CUTSCENES_LOW] = (1u << 20) | (1u << 1) | (1u << 30) | (1u << 31);
    progress[PROFILE_MASK_CUTSCENES_HIGH] = (1u << (32 - 32)) | (1u << (42 - 32)) | (1u << (45 - 32));
    widgetOpenScreen(root, &frontendScreenTable[SCREEN_EXTRAS]);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_EXTRAS]);
    EXPECT_EQ(itemIds(shown()), (std::vector<i32>{0, 1, 20, 32}));
    EXPECT_STREQ(itemText(shown(), 20), textGet(265));
    widgetSelectId(shown(), 20);
    shown()->selectFn(shown());
    EXPECT_EQ(g_frontend.state, FRONTEND_CUTSCENE);
    EXPECT_EQ(g_frontend.chosenCutsceneRow, 20);
    g_frontend.state = FRONTEND_MENUS;
}

}  // namespace
