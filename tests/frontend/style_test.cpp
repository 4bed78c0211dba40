// The menu style registry: the defaults, copies by value, levels and selection.
#include "widget_fixture.h"


using MenuStyles = WidgetTest;

TEST_F(MenuStyles, DefaultsDefineRecordsMinusOneAndSixtyFour) {
    const MenuLayoutStyle* l = menuStyleFindLayout(-1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, 0x870u);
    EXPECT_EQ(l->spare, 1u);
    EXPECT_EQ(l->marginLeft, 1.5f);
    EXPECT_EQ(l->spacerHeight, 2.0f);
    EXPECT_EQ(l->openTime, 0.2f);
    EXPECT_EQ(l->inputThreshold, 1.0f);
    EXPECT_EQ(l->fontSmall, 25);
    EXPECT_EQ(l->fontItem, 24);
    EXPECT_EQ(l->fontTitle, 21);
    EXPECT_EQ(l->valueFontTitle, 21);
    EXPECT_EQ(l->barSide, 1);
    EXPECT_EQ(l->barOffset1, -2.5f);
    // Only the presence of a background function is checked, through the raw value of the link,
    // not which function it is.
    EXPECT_NE(l->backgroundFn.raw(), 0u);
    const MenuColourSet* c = menuStyleFindColours(-1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text[3][0], 0x1818187fu);
    EXPECT_EQ(c->bar[4], 0u);
    EXPECT_EQ(c->widget[2], 0x0c111440u);
    EXPECT_EQ(c->itemBarFill, 0x20262a60u);
    EXPECT_EQ(menuStyleFindFrame(-1)->insets[3], 2.0f);
    // Record 64 is a separate record that shares the default's flags but has font 30 in all six
    // font fields, where record -1 has 25, 24 and 21 for its label fonts.
    const MenuLayoutStyle* t = menuStyleFindLayout(64);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t, l);
    for (i32 f : {t->fontSmall, t->fontItem, t->fontTitle, t->valueFontSmall, t->valueFontItem, t->valueFontTitle})
        EXPECT_EQ(f, 30);
    EXPECT_EQ(t->flags, l->flags);
    // Set 64 differs from the default set in its layouts, not its colours: its level 7 names
    // layout 64 while its level 0 still names colour record -1.
    EXPECT_EQ(menuStyleFindSet(64)->layoutIds[7], 64);
    EXPECT_EQ(menuStyleFindSet(64)->colourIds[0], -1);
    EXPECT_EQ(menuStyleCurrentSet()->id, -1);
    EXPECT_EQ(menuStyleCurrentLevel(), 0);
    EXPECT_EQ(menuStyleCurrentLayout(), l);
}

TEST_F(MenuStyles, CopiesAreDistinctRecordsFoundById) {
    MenuLayoutStyle* s0 = menuStyleDefineLayout(0, -1);
    // The setters change the record defined last, here 0. The call must come before records 1 to 3
    // are defined, because each copies record 0 as it stands at that moment.
    menuStyleSetMargins(3.0f, 4.0f);
    MenuLayoutStyle* s1 = menuStyleDefineLayout(1, 0);
    MenuLayoutStyle* s2 = menuStyleDefineLayout(2, 0);
    MenuLayoutStyle* s3 = menuStyleDefineLayout(3, 0);
    menuStyleSetMargins(9.0f, 9.0f);  // changes 3 only
    menuStyleEndDefinitions();
    const MenuLayoutStyle* recs[] = {s0, s1, s2, s3};
    for (i32 i = 0; i < 4; ++i) {
        EXPECT_EQ(menuStyleFindLayout(i), recs[i]) << i;
        for (i32 j = 0; j < i; ++j) EXPECT_NE(recs[i], recs[j]);
    }
    EXPECT_EQ(s1->marginLeft, 3.0f);
    EXPECT_EQ(s2->marginRight, 4.0f);
    // Record 0 still has 3 after record 3 was set to 9, so a copy shares no storage with its
    // source.
    EXPECT_EQ(s0->marginLeft, 3.0f);
    EXPECT_EQ(s3->marginLeft, 9.0f);
    // the list stays linear: each is reached once, in definition order, and ends
    std::vector<i32> ids;
    // The limit of 10 ends the walk if the links ever form a loop; the six expected ids stay below
    // it.
    for (const MenuLayoutStyle* r = menuStyleFindLayout(-1); r && ids.size() < 10; r = r->next) ids.push_back(r->id);
    EXPECT_EQ(ids, (std::vector<i32>{-1, 64, 0, 1, 2, 3}));
}

TEST_F(MenuStyles, LevelMinusOneSetsAllEightAndSelectionKeepsTheLevel) {
    menuStyleDefineLayout(5, -1);
    menuStyleDefineColours(7, -1);
    menuStyleDefineSet(9, -1);
    // Level -1 writes all eight levels, so the single change to level 5 has to follow it or it
    // would be overwritten.
    menuStyleSetLayoutId(-1, 5);
    menuStyleSetColourId(-1, 7);
    menuStyleSetLayoutId(5, 64);
    menuStyleSetFrameId(-1);
    menuStyleEndDefinitions();
    const MenuStyleSet* set = menuStyleFindSet(9);
    for (i32 l = 0; l < MENU_STYLE_LEVELS; ++l) {
        EXPECT_EQ(set->layoutIds[l], l == 5 ? 64 : 5) << l;
        EXPECT_EQ(set->colourIds[l], 7) << l;
    }
    // Setting a level or selecting a set returns the previous one, so the expected values trace
    // the state: level 0 to 5, set -1 to 9, then level 5 back to 0.
    EXPECT_EQ(menuStyleSetLevel(5), 0);
    EXPECT_EQ(menuStyleSelectSet(9), -1);
    EXPECT_EQ(menuStyleCurrentLevel(), 5);
    EXPECT_EQ(menuStyleCurrentLayout()->id, 64);
    EXPECT_EQ(menuStyleCurrentColours()->id, 7);
    EXPECT_EQ(menuStyleSetLevel(0), 5);
    EXPECT_EQ(menuStyleCurrentLayout()->id, 5);
    EXPECT_EQ(menuStyleSelectSet(-1), 9);
}

TEST_F(MenuStyles, UndefinedIdFallsBackToTheDefaultAndIsLogged) {
    EXPECT_EQ(menuStyleFindLayout(42), menuStyleFindLayout(-1));
    EXPECT_EQ(menuStyleFindColours(42), menuStyleFindColours(-1));
    EXPECT_EQ(menuStyleSelectSet(42), -1);
    EXPECT_EQ(menuStyleCurrentSet()->id, -1);
    // The log is read back from its file, so pending lines are flushed first.
    logFlush();
    EXPECT_NE(TempDir::read("orvane_pc.log").find("layout style 42 is not defined"), std::string::npos);
}

// A panel captures the records current when it begins; a half panel those of its level.
TEST_F(MenuStyles, PanelsCaptureTheCurrentRecords) {
    menuStyleDefineLayout(1, -1);
    menuStyleDefineSet(3, -1);
    // Only level 1 of set 3 names layout 1; its level 0 keeps the -1 copied from the default set.
    menuStyleSetLayoutId(1, 1);
    menuStyleEndDefinitions();
    menuStyleSelectSet(3);
    testScreenBuild(0) = [](Widget*) { widgetBeginPanel(WP_LEFT_HALF, "", 50.0f, nullptr, nullptr); };
    testScreenBuild(1) = [](Widget*) { widgetBeginPanel(0, "", 50.0f, nullptr, nullptr); };
    Widget* left = widgetCreate(root, screen(0), WIDGET_SCREEN);
    Widget* plain = widgetCreate(root, screen(1), WIDGET_SCREEN);
    // The default set is selected again before the checks, so the panels must hold the records
    // from their creation: the left half those of level 1, the plain panel those of level 0.
    menuStyleSelectSet(-1);
    EXPECT_EQ(left->layoutStyle->id, 1);
    EXPECT_EQ(left->dividerX, 50.0f);
    EXPECT_EQ(plain->layoutStyle->id, -1);
    EXPECT_EQ(plain->styleSet->id, 3);
    EXPECT_EQ(menuStyleCurrentLevel(), 0);
}

TEST_F(WidgetTest, UiSoundSetAndButtonGlyphs) {
    // The fixture has started the menus level, so this is the menus' table; starting the sample
    // level below replaces it.
    EXPECT_EQ(std::vector<i32>(guiUiSounds, guiUiSounds + GUI_UI_SOUND_COUNT),
              (std::vector<i32>{2883, 2886, 2884, 2885, 2887, -1, -1, -1, -1, -1}));
    startLevel(setupFor(SAMPLE_LEVEL));
    EXPECT_EQ(std::vector<i32>(guiUiSounds, guiUiSounds + GUI_UI_SOUND_COUNT),
              (std::vector<i32>{2903, 2906, 2904, 2905, 2893, 2890, 2884, 2894, 2887, 2891}));
    struct Row {
        u32 mask;
        char escape;
    };
    const Row rows[GUI_BUTTON_GLYPH_COUNT] = {{0x80, '2'}, {0x20, '1'}, {0x10, '4'}, {0x40, '3'}};
    for (i32 i = 0; i < GUI_BUTTON_GLYPH_COUNT; ++i) {
        EXPECT_EQ(guiButtonGlyphs[i].mask, rows[i].mask) << i;
        // Each glyph is character 11 followed by a digit, so mask 0x80 gives character 11 and then
        // '2'.
        EXPECT_EQ(std::string(guiButtonGlyphs[i].glyph), (std::string{char(11), rows[i].escape})) << i;
    }
    // Of the three calls only the second is recorded: the first comes while sounds are off, and
    // the third passes an index one past the last entry.
    guiUiSoundsOn = 0;
    guiPlayUiSound(0);
    guiUiSoundsOn = 1;
    guiPlayUiSound(0);
    guiPlayUiSound(GUI_UI_SOUND_COUNT);
    ASSERT_EQ(soundRecordCount(), 1);
    EXPECT_EQ(soundRecordAt(0), 2903);
}
