// The terminal screen kit on a desktop of its own, without a level: clicks and drags, drops,
// the window under the cursor, page text, the entry box, the cursor's bounds, the waking press,
// the scripted cursor, the window flash, the modes and the camera monitor's controls, and
// the terminals of levels 52, 60, 63, 70, 77 and 80.
#include "core/ctrl.h"
#include "core/lang.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "hud/terminals/term.h"
#include "levels/levels.h"
#include "levels/lvhooks.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "props/prop.h"
#include "props/watcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

i32 s_clicked;
void onClick(PropRecord*, i32 label) { s_clicked = label; }
i32 s_gated = 1;
i32 gate() { return s_gated; }
void noSaver() {}
const TerminalSaver SAVER = {nullptr, nullptr, noSaver, noSaver};

TerminalStyle s_style;
TerminalZone s_zones[4];
TerminalIcon s_icons[4];
TerminalPage s_page;
Ptr32<TerminalPage> s_pageList[1];
TerminalDef s_def;
PropRecord s_prop;
Ptr32<const char> s_strings[TEXT_STRING_COUNT];

void icon(i32 i, i32 zone, i32 x, i32 y, i32 sprite, i32 label, i32 kind) {
    s_icons[i] = {zone, x, y, sprite, label, kind, zone, x, y, label, 0};
}

class TermKit : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& t : s_strings) t = g_textEmpty;
        s_strings[1] = "a";  // single letters: no font is loaded to wrap by
        s_strings[2] = "b";
        s_strings[6480] = "CODE";
        s_strings[6481] = "A long line of text that wraps over the screen more than once as it goes on";
        s_strings[6482] = "OTHER";
        savedStrings_ = g_stringTable.strings;
        g_stringTable.strings = s_strings;
        std::memset(&s_style, 0, sizeof s_style);
        s_style.headerHeight = 12;
        s_style.normalGlow = 0x10;
        s_style.hoverGlow = 0x60;
        s_style.openTime = 0.5f;
        s_style.hoverDecay = 0.9f;
        s_style.flags = TERM_STYLE_TEXT_BOX;
        s_zones[0] = {0, 0, 256, 256, 0, 0, nullptr};          // the desktop
        s_zones[1] = {40, 60, 200, 200, 500, 501, nullptr};    // opened by label 501
        s_zones[2] = {100, 100, 220, 220, 502, 502, gate};     // overlaps 1, gated
        s_zones[3] = {10, 20, 60, 60, 0, 0, nullptr};
        icon(0, 0, 20, 220, 410, 501, 1);   // opens zone 1
        icon(1, 0, 80, 220, 411, 777, 0);   // no zone: the click handler
        icon(2, 1, 100, 100, 412, 778, 2);  // movable in its window
        icon(3, 0, 200, 30, 413, 779, 3);   // movable anywhere
        s_page = {1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0};
        s_pageList[0] = &s_page;
        s_def = {&s_style, nullptr, s_zones, 4, s_icons, 4, onClick, nullptr, nullptr, nullptr, nullptr, s_pageList, 1};
        termSetDefinition(&s_def);
        termRestoreDef(&s_def);
        termKitReset();
        termModeSlotsClear();
        std::memset(&s_prop, 0, sizeof s_prop);
        s_prop.handle = 1u << 22 | 1;
        s_prop.def = 300;
        termBehaviourInstall(&s_prop, nullptr);
        st = termStateOf(&s_prop);
        ASSERT_NE(st, nullptr);
        st->idleTicks = 0;
        termOpenPage(st, &s_page, nullptr, nullptr, 1);
        s_clicked = 0;
        s_gated = 1;
        gameTicks = frameStep = 1;
    }
    void TearDown() override {
        termSetActive(nullptr, 0);
        termSetDefinition(nullptr);
        propCallbackListsReset();
        g_stringTable.strings = savedStrings_;
    }
    Ptr32<const char>* savedStrings_ = nullptr;
    void at(f32 x, f32 y) {
        st->cursorX = x, st->cursorY = y;
        termHoverTick(&s_prop, 1);
    }
    // A press and a release after `held` ticks, with the hover kept up to date.
    void click(f32 x, f32 y, i32 held = 1) {
        at(x, y);
        termDragInput(st, 3, 1);
        for (i32 t = 0; t < held; ++t) {
            termHoverTick(&s_prop, 1);
            termDragInput(st, 2, 1);
        }
        termDragInput(st, 1, 1);
    }
    void drag(f32 x0, f32 y0, f32 x1, f32 y1) {
        at(x0, y0);
        termDragInput(st, 3, 1);
        for (i32 t = 0; t < 25; ++t) termDragInput(st, 2, 1);
        at(x1, y1);
        termDragInput(st, 1, 1);
    }
    TerminalState* st = nullptr;
};

TEST_F(TermKit, AQuickClickTogglesItsWindowAndAHeldOneDrags) {
    click(20, 220, 5);
    EXPECT_EQ(s_page.mask & 2, 2u) << "a click under 20 ticks opens the window that accepts the label";
    EXPECT_EQ(s_page.mask & 4, 0u);
    click(20, 220, 5);
    EXPECT_EQ(s_page.mask & 2, 0u) << "and closes it again";
    click(20, 220, 25);
    EXPECT_EQ(s_page.mask & 2, 0u) << "held 20 ticks or more it is a drag, not a click";
    click(80, 220, 2);
    EXPECT_EQ(s_clicked, 777) << "a label no window accepts goes to the click handler";
}

TEST_F(TermKit, DropsKeepTheirWindowsAndClampInside) {
    s_page.mask = 1 | 2;
    // A kind-2 icon dropped outside its own window is refused and stays put.
    at(100, 100);
    termDragInput(st, 3, 1);
    for (i32 t = 0; t < 25; ++t) termDragInput(st, 2, 1);
    at(20, 40);
    EXPECT_EQ(termCanDrop(st), 0u) << "the no-drop marker shows";
    termDragInput(st, 1, 1);
    EXPECT_EQ(s_icons[2].zone, 1);
    EXPECT_EQ(s_icons[2].x, 100);
    // Inside its window it moves to the cursor, 18 pixels from the edges at most.
    drag(100, 100, 190, 150);
    EXPECT_EQ(s_icons[2].x, 182);
    EXPECT_EQ(s_icons[2].y, 150);
    // A kind-3 icon dropped on the icon that opens window 1 moves into it, clamped.
    drag(200, 30, 20, 220);
    EXPECT_EQ(s_icons[3].zone, 1);
    EXPECT_EQ(s_icons[3].x, 182);
    EXPECT_EQ(s_icons[3].y, 78) << "its old y 30 clamped to 60 + 18";
}

TEST_F(TermKit, TheTopmostWindowWinsTitleBarIncluded) {
    s_page.mask = 1 | 2 | 4;
    struct Case {
        f32 x, y;
        i32 zone;
    } cases[] = {{150, 150, 2}, {150, 95, 2}, {150, 87, 1}, {50, 50, 1}, {50, 47, 0}, {230, 230, 0}};
    for (const Case& c : cases) {
        st->cursorX = c.x, st->cursorY = c.y;
        EXPECT_EQ(termZoneAtCursor(st), c.zone) << c.x << "," << c.y;
    }
    s_gated = 0;
    EXPECT_EQ(termZoneForLabel(502), -1) << "a gated window accepts nothing while its gate is shut";
}

TEST_F(TermKit, PageTextBreaksTrimAndIsCut) {
    struct Case {
        i32 entries[4];
        const char* text;
    } cases[] = {
        {{1, -1, 2, 0}, "a\n\nb"},
        {{1, -2, 2, 0}, "a\n`b"},
        {{1, -3, 2, 0}, "a\nb"},
        {{1, 2, 0, 0}, "a b"},
    };
    for (const Case& c : cases) {
        TerminalPageText t = {};
        std::memcpy(t.entries, c.entries, sizeof c.entries);
        termPageTextBuild(st, &t, 1);
        EXPECT_STREQ(st->pageText, c.text);
        EXPECT_EQ(st->typingDone, 1u);
    }
    // Ten long texts wrap into more than the buffer holds: the page stays within 199 characters.
    TerminalPageText many = {};
    for (i32& e : many.entries) e = 6481;
    termPageTextBuild(st, &many, 0);
    EXPECT_LT(std::strlen(st->pageText), 200u);
    EXPECT_EQ(st->typingDone, 0u);
    for (i32 t = 0; t < 60 * 12; ++t) termTypeTick(st, 1);
    EXPECT_EQ(st->typingDone, 1u) << "typed at 20 characters a second";
}

TEST_F(TermKit, TheCursorStaysOnScreenAndTheWakingPressIsSwallowed) {
    PropRecord* none = nullptr;
    (void)none;
    termSetActive(&s_prop, 0);
    st->cursorX = 1.0f, st->cursorY = 300.0f;
    termPropInput(&s_prop, 1);
    EXPECT_EQ(st->cursorX, 4.0f);
    EXPECT_EQ(st->cursorY, 251.0f);
    // A saver style: the first event after 1000 idle ticks only wakes the terminal.
    s_style.saver = &SAVER;
    st->idleTicks = 1001;
    st->button = 1;  // a release arrives
    s_page.mask = 1 | 2;
    st->cursorX = 20, st->cursorY = 220;
    termHoverTick(&s_prop, 1);
    termPropInput(&s_prop, 1);
    EXPECT_LT(st->idleTicks, 10) << "awake";
    EXPECT_EQ(s_page.mask, 3u) << "the release did not reach the page";
    EXPECT_EQ(termButtonLatch(), 1u) << "the button is ignored until let go";
    s_style.saver = nullptr;
}

TEST_F(TermKit, TheEntryErasesTheOldCodeBeforeTypingTheNew) {
    termSetActive(&s_prop, 0);
    st->typingDone = 1;
    EXPECT_EQ(termTypeEntry(st, 6480), 0u);
    EXPECT_EQ(st->entryText, 6480);
    u32 done = 0;
    for (i32 t = 0; t < 5000 && !done; ++t) done = termTypeEntry(st, 6480);
    ASSERT_EQ(done, 1u);
    const i32 shown = st->entryShown;
    EXPECT_GT(shown, 0);
    // Another code: the shown characters count down to none first.
    i32 lowest = shown;
    for (i32 t = 0; t < 5000 && st->entryText != 6482; ++t) {
        termTypeEntry(st, 6482);
        lowest = st->entryShown < lowest ? st->entryShown : lowest;
    }
    EXPECT_EQ(st->entryText, 6482);
    EXPECT_EQ(lowest, 0);
    termSetActive(nullptr, 0);
    st->entryProgress = 3.0f;
    EXPECT_EQ(termTypeEntry(st, 6480), 0u);
    EXPECT_EQ(st->entryProgress, 3.0f) << "nothing types while the terminal is not in use";
}

TEST_F(TermKit, TheMacroMovesTheCursorAndEndsOnAnUnknownCommand) {
    static const TerminalMacro MACRO[] = {{1, {}, 100.0f, 120.0f}, {2, {}, 0.1f, 0.0f}, {7, {}, 0, 0}};
    termSetMacro(&s_prop, MACRO);
    st->cursorX = 20, st->cursorY = 20;
    bool pressed = false;
    for (i32 t = 0; t < 600 && st->macro; ++t) {
        termPropInput(&s_prop, 1);
        pressed = pressed || st->button;
    }
    EXPECT_EQ(st->macro.get(), nullptr) << "code 7 ends the macro";
    EXPECT_NEAR(st->cursorX, 100.0f, 2.0f);
    EXPECT_NEAR(st->cursorY, 120.0f, 2.0f);
    EXPECT_TRUE(pressed) << "command 2 held the button";
}

TEST_F(TermKit, AFlashThatCannotBeListedEndsAtOnce) {
    // Fill the level's tick list, then open a window: its flash must not run for ever.
    static void (*const fillers[])() = {
        [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
        [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
    };
    lvTickClear();
    for (auto f : fillers) lvTickAdd(f);
    termFlashStart(st, 1);
    EXPECT_EQ(termFlashProgress(st, 1), 1.0f);
    lvTickClear();
    termFlashStart(st, 1);
    EXPECT_EQ(termFlashProgress(st, 1), 0.0f) << "listed, the flash starts from nothing";
    lvTickClear();
}

TEST_F(TermKit, ModesNeedAnActiveTerminal) {
    static const TerminalMode MODE = {nullptr, nullptr, nullptr, nullptr, nullptr, 408, 0, 0};
    EXPECT_EQ(termModeOpen(&MODE, 0), 0u);
    EXPECT_EQ(termModeIsOpen(0), 0u);
    termSetActive(&s_prop, 0);
    EXPECT_EQ(termModeOpen(&MODE, 0), 1u);
    i32 sprite = 0, kind = 0;
    EXPECT_EQ(termGetHint(&sprite, &kind), 654) << "a mode without a hint of its own";
    EXPECT_EQ(kind, 52);
    termModeClose(0, 0);
    EXPECT_EQ(termModeIsOpen(0), 0u) << "a mode without a step empties its slot";
    EXPECT_EQ(termGetHint(&sprite, &kind), 652);
    EXPECT_EQ(kind, 49);
    EXPECT_EQ(sprite, 50);
    EXPECT_EQ(termIsActive(nullptr), 0u);
    termSetActive(nullptr, 0);
    EXPECT_EQ(termIsActive(nullptr), 1u);
}

// ---- The camera monitor -------------------------------------------------------------------------

class TermMonitor : public TermKit {
protected:
    void SetUp() override {
        TermKit::SetUp();
        propWatcherRestart();
        termSetActive(&s_prop, 0);
        termMonitorPreload(&desc);
    }
    void TearDown() override {
        termModeSlotsClear();
        termMonitorPreload(nullptr);
        TermKit::TearDown();
    }
    void update(i32 event, i32 n = 1) {
        for (i32 i = 0; i < n; ++i) termMonitorModeUpdate(st, event, 1);
    }
    TermMonitorDesc desc = {100, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, nullptr, {20, 21, 22, 23, 24}, 30};
    // Three cameras; their tags name no object, so the watcher is null: no signal.
    const i32 cameras[16] = {901, 11, -1, -1, -1, 902, 12, -1, -1, -1, 903, 13, -1, -1, -1, -1};
};

TEST_F(TermMonitor, ButtonsWrapTheCamerasAndAMissingCameraShowsNoSignal) {
    ASSERT_EQ(termMonitorOpen(cameras), 1u);
    TermMonitorState* m = termMonitorState();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cameraCount, 3);
    st->cursorX = 20, st->cursorY = 220;  // previous
    update(3);
    EXPECT_EQ(m->camera, 2) << "previous on camera 0 selects the last";
    st->cursorX = 160;  // next
    update(3);
    EXPECT_EQ(m->camera, 0) << "next on the last selects camera 0";
    update(0, 200);
    EXPECT_GE(m->staticLevel, 1.0f) << "no object behind the tag: no signal, and no crash";
    EXPECT_EQ(termMonitorGetWatcher(), nullptr);
    const i32 empty[1] = {-1};
    termModeSlotsClear();
    EXPECT_EQ(termMonitorOpen(empty), 0u);
}

TEST_F(TermMonitor, ZoomStaysInRangeAndManualControlTimesOut) {
    ASSERT_EQ(termMonitorOpen(cameras), 1u);
    TermMonitorState* m = termMonitorState();
    static u32 record;  // a watcher record of a camera the level does not hold
    m->watcher = &record;
    propWatcherSetState(&record, 3, 0);  // switched off: it may be zoomed
    st->cursorX = 100, st->cursorY = 220;  // zoom in
    update(3);
    update(2, 200);
    EXPECT_EQ(m->fov, 5.0f);
    propWatcherSetState(&record, 0, 0);  // on: it drifts out whatever is held
    update(2, 200);
    EXPECT_EQ(m->fov, 60.0f);
    propWatcherSetState(&record, 3, 0);
    st->cursorX = 128, st->cursorY = 120;  // the picture: manual control
    update(3);
    EXPECT_EQ(propWatcherGetState(&record), 4);
    update(0, 299);
    EXPECT_EQ(propWatcherGetState(&record), 4) << "the press's own update counts as the first";
    update(0, 1);
    EXPECT_EQ(propWatcherGetState(&record), 3) << "after 300 updates without a held button";
}

// ---- Level 60 ---------------------------------------------------------------------------------------

i32 s_hookCalls, s_asked;
void hookCall(PropRecord*, i32) { ++s_hookCalls; }
i32 line(i32 l, u32 ask) {
    if (ask) s_asked = l;
    return 0;
}

TEST(Term60, OneWindowOnePageAndTheButtonCallsTheLevelThenTheMap) {
    EXPECT_EQ(g_term60Def.zoneCount, 1);
    EXPECT_EQ(g_term60Def.pageCount, 1);
    EXPECT_EQ(g_term60Def.zones.get()[0].title, 2620);
    EXPECT_EQ(g_term60Def.icons.get()[0].sprite, -100);
    static const LevelHooks HOOKS = {60, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, line, hookCall, nullptr, nullptr, nullptr};
    levelHooksOverride(&HOOKS);
    termSetDefinition(&g_term60Def);
    termRestoreDef(&g_term60Def);
    static PropRecord prop;
    prop.handle = 2u << 22 | 1;
    termBehaviourInstall(&prop, nullptr);
    TerminalState* s = termStateOf(&prop);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->page.get(), g_term60Def.pages.get()[0].get()) << "the install page, shown at once";
    EXPECT_EQ(s->typingDone, 1u);
    s->idleTicks = 0;
    gameTicks = 1;
    termPropInput(&prop, 1);
    EXPECT_EQ(s_asked, 2581) << "awake, the page asks for the hint line";
    s_hookCalls = 0;
    g_term60Def.click.get()(&prop, 2621);
    EXPECT_EQ(s_hookCalls, 1) << "the level's call, then the map viewer (no map objects here: nothing opens)";
    levelHooksOverride(nullptr);
    termSetDefinition(nullptr);
    propCallbackListsReset();
}

// ---- Levels 52, 63, 70, 77 and 80 ---------------------------------------------------------------------------------

// A level's definition installed on a terminal of its own, active, with the level's hooks.
class LevelTerminal : public ::testing::Test {
protected:
    void use(TerminalDef* def) {
        def_ = def;
        static const LevelHooks HOOKS = {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, line, hookCall, nullptr, nullptr, nullptr};
        levelHooksOverride(&HOOKS);
        termSetDefinition(def);
        termRestoreDef(def);
        termModeSlotsClear();
        std::memset(&prop_, 0, sizeof prop_);
        prop_.handle = 3u << 22 | 1;
        termBehaviourInstall(&prop_, nullptr);
        st = termStateOf(&prop_);
        ASSERT_NE(st, nullptr);
        termSetActive(&prop_, 0);
        for (u32 f = 0; f < 64; ++f) aiGlobalFlagClear(f);
        s_hookCalls = 0;
        gameTicks = frameStep = 1;
    }
    void TearDown() override {
        termModeSlotsClear();
        termSetActive(nullptr, 0);
        termSetDefinition(nullptr);
        levelHooksOverride(nullptr);
        propCallbackListsReset();
        for (u32 f = 0; f < 64; ++f) aiGlobalFlagClear(f);
    }
    TerminalPage* page(i32 i) const { return def_->pages.get()[i].get(); }
    void click(i32 label) { def_->click.get()(&prop_, label); }
    // A press of the button at (x, y) as the page sees it.
    void press(f32 x, f32 y) {
        st->cursorX = x, st->cursorY = y;
        const TerminalPage* p = st->page.get();
        if (p && p->update) p->update.get()(st, 3, nullptr, 1);
    }
    TerminalDef* def_ = nullptr;
    PropRecord prop_;
    TerminalState* st = nullptr;
};

TEST_F(LevelTerminal, Level80DocumentsScrollTheirTextAndAPressBesideTheBarLeaves) {
    use(&g_term80Def);
    EXPECT_EQ(g_term80Def.zoneCount, 3);
    EXPECT_EQ(g_term80Def.iconCount, 9);
    EXPECT_EQ(st->page.get(), page(0)) << "the desktop, shown at once";
    EXPECT_EQ(st->typingDone, 1u);
    EXPECT_EQ(page(0)->mask, 1u);
    const i32 folder = termZoneForLabel(5906);
    EXPECT_EQ(folder, 1) << "the folder's icon opens its window";
    for (i32 label : {5919, 5921, 5923, 5925}) {
        click(label);
        ASSERT_EQ(st->page.get(), page(2)) << label;
        press(230.0f, 100.0f);
        EXPECT_EQ(st->page.get(), page(2)) << "a press on the scroll bar keeps the document";
        press(100.0f, 100.0f);
        EXPECT_EQ(st->page.get(), page(0)) << "a press beside the bar returns to the desktop";
    }
    click(5907);
    EXPECT_EQ(s_hookCalls, 1) << "the level's switch handler";
    EXPECT_EQ(st->page.get(), page(1));
    EXPECT_EQ(page(1)->mask, 1u << 2) << "the message's window with the way back";
    click(4029);
    EXPECT_EQ(st->page.get(), page(0));
    click(4081);
    EXPECT_EQ(termModeSelect(0), &g_termMonitorMode);
    ASSERT_NE(termMonitorState(), nullptr);
    EXPECT_EQ(termMonitorState()->cameraCount, 3);
}

TEST_F(LevelTerminal, Level63CountsItsUsesAndRemarksOnlyWhenTheyMatchTheKeyedCount) {
    static i32 vars[8];
    static u8 types[8];
    std::memset(vars, 0, sizeof vars);
    lvVarsInit(vars, 8, types);
    use(&g_term63Def);
    EXPECT_EQ(st->page.get(), page(0)) << "the start page, its text shown at once";
    EXPECT_EQ(st->typingDone, 1u);
    ASSERT_NE(g_term63Def.useGate, nullptr);
    EXPECT_EQ(g_term63Def.useGate.get()(&prop_), 1);
    EXPECT_EQ(g_term63Def.useGate.get()(&prop_), 1);
    EXPECT_EQ(lvVarGetInt(5), 2) << "each use counts";
    // Without the open flag the door asks for a code from the eight of the level.
    click(4078);
    EXPECT_GE(lvVarGetInt(4), 4087);
    EXPECT_LE(lvVarGetInt(4), 4094);
    EXPECT_EQ(lvVarGetInt(3), 1);
    // The records: the first read sets the seen flag; a press beside the bar leaves them.
    click(3642);
    EXPECT_EQ(aiGlobalFlagTest(11), 1u);
    EXPECT_EQ(lvVarGetInt(2), 1);
    press(100.0f, 100.0f);
    EXPECT_EQ(st->page.get(), page(1)) << "back on the desktop";
    EXPECT_EQ(aiGlobalFlagTest(12), 1u);
    // The exit remark: nothing before the door was keyed; with the seen flag, flag 12 and 22.
    aiGlobalFlagClear(12);
    g_term63Def.exit.get()(1);
    EXPECT_EQ(aiGlobalFlagTest(22), 0u) << "the door was never keyed";
    lvVarSetInt(6, 2);
    g_term63Def.exit.get()(1);
    EXPECT_EQ(aiGlobalFlagTest(12), 1u);
    EXPECT_EQ(aiGlobalFlagTest(22), 1u);
    // The help menu's first entry relabels itself once the door is open and the flag is seen.
    aiGlobalFlagSet(23);
    TerminalIcon* help = termFindIconByLabel(3621);
    ASSERT_NE(help, nullptr);
    click(3621);
    EXPECT_EQ(help->label, 3621) << "the seen flag was already set: nothing changes";
    aiGlobalFlagClear(11);
    click(3621);
    EXPECT_EQ(help->label, 3622);
    EXPECT_EQ(aiGlobalFlagTest(11), 1u);
    lvVarsInit(nullptr, 0, nullptr);
}

TEST_F(LevelTerminal, Level70ScreensByTagAndTheSwitchPanelNamesWhatItsButtonsDo) {
    static i32 vars[20];
    static u8 types[20];
    std::memset(vars, 0, sizeof vars);
    lvVarsInit(vars, 20, types);
    // The end sequence's screen: its own page at once; it never sleeps and shows no cursor.
    static const u32 END_PLACEMENT[10] = {termTag("ENDC")};
    use(&g_term70Def);
    static PropRecord endScreen;
    endScreen.handle = 4u << 22 | 1;
    termBehaviourInstall(&endScreen, END_PLACEMENT);
    TerminalState* end = termStateOf(&endScreen);
    ASSERT_NE(end, nullptr);
    end->placement = END_PLACEMENT;
    g_term70Def.install.get()(end, nullptr);
    EXPECT_EQ(end->page.get(), page(2));
    end->idleTicks = 500;
    page(2)->update.get()(end, 0, nullptr, 1);
    EXPECT_EQ(end->idleTicks, 0);
    i32 cursor = 407;
    page(2)->draw.get()(end, &cursor);
    EXPECT_EQ(cursor, -1);
    // Any other terminal asks for the code; its first update has the player remark once.
    EXPECT_EQ(st->page.get(), page(3));
    page(3)->update.get()(st, 0, nullptr, 1);
    EXPECT_EQ(lvVarGetInt(12), 1);
    // The panel: the level's own button goes to the level and turns to its other label.
    click(3795);
    EXPECT_EQ(st->page.get(), page(1));
    click(3806);
    EXPECT_EQ(s_hookCalls, 1);
    ASSERT_NE(termFindIconByLabel(3805), nullptr);
    click(3805);
    EXPECT_EQ(s_hookCalls, 2);
    EXPECT_NE(termFindIconByLabel(3806), nullptr);
    // Without the switches on, the buttons offer to switch them.
    termSetSwitchLabels();
    EXPECT_NE(termFindIconByLabel(3802), nullptr);
    EXPECT_NE(termFindIconByLabel(3804), nullptr);
    click(3808);
    EXPECT_EQ(st->page.get(), page(0));
    // The level opens the laptop's desktop at once.
    static const u32 LAPTOP_PLACEMENT[10] = {termTag("lap1")};
    st->placement = LAPTOP_PLACEMENT;
    termOpenPage(st, page(1), nullptr, nullptr, 1);
    st->idleTicks = 2000;
    termShowLaptopDesktop();
    EXPECT_EQ(st->page.get(), page(0));
    EXPECT_EQ(st->idleTicks, 0);
    lvVarsInit(nullptr, 0, nullptr);
}

TEST_F(LevelTerminal, Level77BootsLineByLineAndTheArcadeTitleRunsItsThreePhases) {
    // An office computer: blank until the level boots it; the boot ends on its home page.
    static const u32 PC2[10] = {termTag("PC_2")};
    use(&g_term77Def);
    st->placement = PC2;
    EXPECT_EQ(st->page.get(), &g_termBlankPage);
    term77Boot(&prop_);
    ASSERT_EQ(st->page.get(), page(3));
    EXPECT_EQ(term77BootState().line, 4481);
    i32 ticks = 0;
    while (st->page.get() == page(3) && ticks < 2000) {
        page(3)->update.get()(st, 0, nullptr, 1);
        ++ticks;
    }
    EXPECT_EQ(st->page.get(), page(1)) << "PC_2's own desktop";
    EXPECT_GE(ticks, 11 * 15);
    EXPECT_LE(ticks, 11 * 54);
    // Its folder's documents scroll; a press beside the bar goes home again.
    click(4499);
    EXPECT_EQ(st->page.get(), page(5));
    press(100.0f, 100.0f);
    EXPECT_EQ(st->page.get(), page(1));
    // The arcade: the title slides in, drops and settles, rests, and starts again.
    static const u32 ARCA[10] = {termTag("ARCA")};
    st->placement = ARCA;
    g_term77Def.install.get()(st, nullptr);
    ASSERT_EQ(st->page.get(), page(4));
    gameTicks = 1;
    i32 phaseStart[3] = {-1, -1, -1};
    i32 restarted = -1;
    for (i32 t = 1; t < 1500 && restarted < 0; ++t) {
        const i32 before = term77TitleState().phase;
        page(4)->draw.get()(st, nullptr);
        const i32 now = term77TitleState().phase;
        if (now != before && phaseStart[now] < 0) phaseStart[now] = t;
        if (now == 0 && before == 2) restarted = t;
    }
    EXPECT_EQ(phaseStart[1], 272) << "(276 + 1536) / 6.67 ticks of sliding";
    EXPECT_GT(phaseStart[2], phaseStart[1]);
    ASSERT_GT(restarted, 0);
    EXPECT_NEAR(restarted - phaseStart[2], 154, 1) << "128 / 0.8333 ticks of rest";
    EXPECT_EQ(term77TitleState().x, 276.0f);
    // A press starts the game in the current slot.
    page(4)->update.get()(st, 3, nullptr, 1);
    EXPECT_EQ(termModeSelect(0), &g_termShooterMode);
}

TEST_F(LevelTerminal, Level52CodesCycleAndDoorCommandsKeepToTheirOwnTerminals) {
    static i32 vars[12];
    static u8 types[12];
    std::memset(vars, 0, sizeof vars);
    lvVarsInit(vars, 12, types);
    static const u32 WEST[10] = {termTag("WesC")};
    use(&g_term52Def);
    st->placement = WEST;
    EXPECT_EQ(st->page.get(), page(4)) << "the login, at once";
    press(128.0f, 128.0f);
    ASSERT_EQ(st->page.get(), page(5)) << "a press asks for the code";
    // Typed to its end, a wrong code shows the message and expects the next of the eight.
    const auto typeCode = [&] {
        st->typingDone = 1;
        for (i32 i = 0; i < 5000 && st->page.get() == page(5); ++i) page(5)->update.get()(st, 0, nullptr, 1);
    };
    lvVarSetInt(9, 7);
    typeCode();
    EXPECT_EQ(st->page.get(), page(6));
    EXPECT_EQ(lvVarGetInt(9), 0) << "(7 + 1) & 7";
    EXPECT_EQ(aiGlobalFlagTest(13), 1u);
    click(4029);
    EXPECT_EQ(st->page.get(), page(4)) << "from the message: the login again";
    lvVarSetInt(9, -1);
    press(128.0f, 128.0f);
    typeCode();
    EXPECT_EQ(st->page.get(), page(1)) << "the west wing's desktop";
    // The game's window: closed to a player without the pass.
    ASSERT_NE(g_term52Def.zones.get()[11].enable, nullptr);
    EXPECT_EQ(g_term52Def.zones.get()[11].enable.get()(), 0);
    // The library's doors answer the library's terminal only.
    click(4031);
    EXPECT_EQ(st->page.get(), page(6));
    EXPECT_NE(termFindIconByLabel(4031), nullptr) << "refused: the label stays";
    static const u32 LIBRARY[10] = {termTag("LibC")};
    st->placement = LIBRARY;
    click(4031);
    EXPECT_NE(termFindIconByLabel(4032), nullptr) << "unlocked: the button now locks";
    EXPECT_EQ(aiGlobalFlagTest(27), 1u);
    click(4032);
    EXPECT_NE(termFindIconByLabel(4031), nullptr);
    // The finish door: open for five seconds, then the door menu is back.
    static const u32 SERVER[10] = {termTag("SRPC")};
    st->placement = SERVER;
    click(4033);
    ASSERT_EQ(st->page.get(), page(8));
    EXPECT_EQ(st->entryProgress, 5.0f);
    page(8)->update.get()(st, 0, nullptr, 240);
    EXPECT_EQ(st->page.get(), page(8));
    page(8)->update.get()(st, 0, nullptr, 60);
    EXPECT_EQ(st->page.get(), page(7));
    // The report counts once it has been read to its end.
    click(4079);
    ASSERT_EQ(st->page.get(), page(9));
    page(9)->update.get()(st, 0, nullptr, 1);
    EXPECT_EQ(aiGlobalFlagTest(6), 0u);
    st->typingDone = 1;
    page(9)->update.get()(st, 0, nullptr, 1);
    EXPECT_EQ(aiGlobalFlagTest(6), 1u);
    lvVarsInit(nullptr, 0, nullptr);
}

}  // namespace

namespace {

// The levels whose terminals come before their code: the descriptor the terminals read names
// each level's definition (level 77's static one here; the others' come from their images).
TEST(LevelTerminalDefinitions, TheDescriptorNamesTheLevelsDefinition) {
    lvDescriptorInvalidate();
    const LevelDescriptor* d = lvGetDescriptor(77);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->terminalSet.get(), static_cast<void*>(&g_term77Def));
    struct Case { i32 level; const TerminalDef* def; };
    const Case cases[] = {{52, &g_term52Def}, {63, &g_term63Def}, {70, &g_term70Def}, {80, &g_term80Def}, {10, nullptr}, {60, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(levelTerminalSet(c.level), static_cast<const void*>(c.def)) << c.level;
    lvDescriptorInvalidate();
}

}  // namespace
