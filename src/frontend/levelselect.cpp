/*
 * Runs the level carousel, the start and difficulty questions that follow a pick, and the list of
 * unlocked cutscenes. carouselContents turns the profile's completed mask into two lists: indices
 * to scroll through and entries to draw. carouselDraw also advances the scroll, so the selection
 * moves on only while the carousel is being drawn. A pick stores its level and start in g_frontend
 * and opens a question; answering the difficulty sets the state that starts the game.
 * carouselReset has to run before the sample level can be listed.
 */
#include "frontend/levelselect.h"

#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/packfile.h"
#include "core/time.h"
#include "frontend/frontend.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"
#include "levels/levels.h"
#include "lv/lvdesc.h"

#include <cmath>

// Each row holds a level, its name's text number and its sprite. Rows are found by level, so their
// order does not matter.
const CarouselPicture CAROUSEL_PICTURE_TABLE[CAROUSEL_PICTURES] = {
    {52, 294, 330}, {60, 289, 333}, {61, 290, 337}, {62, 291, 342}, {63, 297, 336}, {66, 299, 335},
    {67, 295, 340}, {68, 298, 339}, {70, 301, 334}, {71, 302, 338}, {72, 303, 331}, {75, 307, 332},
    {76, 305, 343}, {77, 306, 341}, {78, 304, 346}, {80, 292, 344}, {81, 293, 345},
};

// Flow row and name text, in the order the list shows them. The flow row also selects the unlock
// bit, so it must stay paired with its name.
const CutsceneListRow CUTSCENE_LIST_ORDER[CUTSCENE_LIST_ROWS] = {
    {0, 244},  {1, 254},  {20, 265}, {21, 274}, {2, 245},  {3, 255},  {22, 266}, {23, 275}, {4, 246},  {5, 256},
    {6, 247},  {7, 257},  {8, 248},  {9, 258},  {24, 267}, {25, 276}, {10, 249}, {11, 259}, {12, 250}, {13, 260},
    {26, 268}, {27, 277}, {14, 251}, {15, 261}, {16, 252}, {17, 262}, {28, 269}, {29, 278}, {32, 271}, {33, 280},
    {18, 253}, {19, 263}, {34, 272}, {35, 281}, {37, 282}, {38, 283}, {39, 284}, {40, 285}, {41, 286}, {36, 287},
};

namespace {

constexpr i32 LEVEL_LIMIT = 82;            // progression levels from here on are not story levels
constexpr f32 CAROUSEL_SPEED = 0.05f;      // progress per tick: a scroll takes a third of a second
constexpr i32 CAROUSEL_FONT = 24;
constexpr u32 QUESTION_PANEL_FLAGS = WP_HINTS;
constexpr u32 QUESTION_MESSAGE = 0x180c06;
constexpr u32 DIFFICULTY_ITEM = 0x180400, START_ITEM = 0x180c00;
constexpr f32 QUESTION_GAP = 2.5f;
constexpr u32 GALLERY_ITEM = 0x181040;
constexpr f32 GALLERY_ITEM_HEIGHT = 8.0f;

// Null for a level without a picture, which carouselContents then leaves out of the drawn entries.
const CarouselPicture* pictureOf(i32 level) {
    for (const CarouselPicture& p : CAROUSEL_PICTURE_TABLE)
        if (p.level == level) return &p;
    return nullptr;
}

// The sample level is listed after the story levels whenever the data set holds it: it has no
// progression row, so it is always open and its index is the one past the story rows.
static_assert(CAROUSEL_SAMPLE_INDEX == GAME_PROGRESS_ROWS);
constexpr CarouselPicture SAMPLE_PICTURE = {LEVEL_SAMPLE, 300, 333};
bool s_sampleListed;

i32 levelAtIndex(i32 index) { return index == CAROUSEL_SAMPLE_INDEX ? LEVEL_SAMPLE : gameProgressLevelAt(index); }

// In C++ % keeps the sign of the left side: for -1 and 5 it gives -1, and adding 5 turns that into
// 4.
i32 positiveModulo(i32 a, i32 n) { return ((a % n) + n) % n; }

// Rises smoothly from 0 at phase 0 to 1 at phase 1 and falls back to 0 at phase 2, so it serves
// both for the slide and for each picture's brightness.
f32 ease(f32 phase) { return (std::sin(phase * 3.14159265f - 3.14159265f * 0.5f) + 1.0f) * 0.5f; }

// The remembered harder answer of the chosen level: one bit per progression index.
u32 difficultyBit() {
    const i32 row = gameProgressRowIndex(g_frontend.chosenLevel);
    // A row outside 0..31 has no bit, as a shift that far is undefined. The zero mask makes
    // storing do nothing and leaves the first answer selected.
    return row >= 0 && row < 32 ? 1u << row : 0u;
}
void storeDifficulty(bool harder) {
    u32* settings = statsGetProfileSettings();
    if (harder) settings[PROFILE_OPT_DIFFICULTY] |= difficultyBit();
    else settings[PROFILE_OPT_DIFFICULTY] &= ~difficultyBit();
}

// Opens a panel that endQuestion must close, with the answers added in between. The message has id
// 0, which the select callbacks ignore.
void beginQuestion(i32 message, f32 width, WidgetFn select, WidgetFn back) {
    widgetBeginPanel(QUESTION_PANEL_FLAGS, nullptr, width, select, back);
    widgetSetItemPlacement(1, QUESTION_GAP, 1, 1);
    widgetAddItem(textGet(message), 0, QUESTION_MESSAGE, 2.0f, nullptr, nullptr);
}
void endQuestion() {
    widgetAddStyleSpacer();
    if (Widget* w = widgetBuilding()) widgetCentre(w);
    widgetEndPanel();
}

void difficultySelect(Widget* w) {
    const i32 id = w->selectedId;
    if (id != 1 && id != 2) return;
    g_frontend.difficultyAnswer = id == 2 ? 1u : 0u;
    // Stored for the next visit as well as set for this start, so the question reopens on the same
    // answer.
    storeDifficulty(id == 2);
    g_frontend.timer = 0.0f;
    g_frontend.state = FRONTEND_START_GAME;
    guiPlayUiSound(0);
}
void difficultyBack(Widget* w) {
    // Going back starts nothing but still remembers the marked answer.
    storeDifficulty(w->selectedId != 1);
    guiPlayUiSound(0);
    widgetBackFrom(w);
}
void difficultyBuild(Widget*) {
    beginQuestion(5173, 60.0f, difficultySelect, difficultyBack);
    widgetAddItem(textGet(1449), 1, DIFFICULTY_ITEM, 2.0f, nullptr, nullptr);
    widgetAddItem(textGet(1450), 2, DIFFICULTY_ITEM, 2.0f, nullptr, nullptr);
    // Runs after the answers are added, so that the item with id 2 exists to be selected.
    if (Widget* w = widgetBuilding(); w && (statsGetProfileSettings()[PROFILE_OPT_DIFFICULTY] & difficultyBit()))
        widgetSelectId(w, 2);
    endQuestion();
}

void startSelect(Widget* w) {
    const i32 id = w->selectedId;
    if (id != 1 && id != 3 && id != 6 && id != 7) return;
    // Ids are one above the start they stand for, so id 3 chooses start 2. That keeps id 0 free
    // for the message.
    g_frontend.chosenStart = id - 1;
    guiPlayUiSound(0);
    difficultyOpen();
}
void startBack(Widget* w) {
    guiPlayUiSound(0);
    widgetBackFrom(w);
}
void startBuild(Widget*) {
    beginQuestion(5172, 80.0f, startSelect, startBack);
    struct Item { i32 id, text; };
    for (const Item& it : {Item{1, 5165}, {3, 5167}, {6, 5170}, {7, 5171}})
        widgetAddItem(textGet(it.text), it.id, START_ITEM, 2.0f, nullptr, nullptr);
    endQuestion();
}

// The scroll set's index after (or before) the selection, wrapping round.
u32 scrollStep(bool next) {
    CarouselEntry entries[CAROUSEL_INDICES];
    i32 scroll[CAROUSEL_INDICES], n = 0;
    carouselContents(entries, scroll, &n);
    if (n == 0) return 0;
    // A selection missing from the scroll set is treated as standing at its first place.
    i32 at = 0;
    for (i32 i = 0; i < n; ++i)
        if (scroll[i] == static_cast<i32>(g_frontend.carouselSelection)) at = i;
    // With indices 0, 1 and 4 in the set, the step after 4 is 0 and the step before 0 is 4.
    return static_cast<u32>(scroll[positiveModulo(at + (next ? 1 : -1), n)]);
}

void scrollStart(u32 direction) {
    // The direction doubles as a busy mark: a request made during a scroll is dropped, not queued.
    if (g_frontend.carouselDirection != CAROUSEL_STILL) return;
    guiPlayUiSound(2);
    g_frontend.carouselDirection = direction;
    g_frontend.carouselProgress = 0.0f;
}

}  // namespace

// The openers below use fixed positions: 0 is the difficulty question and 1 the start question.
const ScreenClass frontendNewGameScreens[3] = {
    {difficultyBuild, nullptr, nullptr, nullptr},
    {startBuild, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},   // a message that waits for a button: nothing opens it
};

// Both arrays need CAROUSEL_INDICES places. The return value counts entries and may be smaller
// than scrollCount; without a profile both are 0.
i32 carouselContents(CarouselEntry* entries, i32* scroll, i32* scrollCount) {
    *scrollCount = 0;
    if (!statsProfileInUse(0)) return 0;
    const u32 mask = frontendUnlockMask(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED]);
    i32 n = 0;
    for (i32 i = 0; i < CAROUSEL_INDICES; ++i) {
        // A level is listed once it or the one before it is completed: with bits 0 and 1 set,
        // indices 0, 1 and 2 appear. Testing i == 0 first avoids a shift by -1.
        const bool listed = i == 0 || ((mask >> i) & 1u) || ((mask >> (i - 1)) & 1u);
        if (!listed) continue;
        const i32 level = gameProgressLevelAt(i);
        if (level < 0 || level >= LEVEL_LIMIT) continue;
        scroll[(*scrollCount)++] = i;
        if (const CarouselPicture* p = pictureOf(level)) entries[n++] = {i, level, p->name, p->sprite};
    }
    if (s_sampleListed) {
        scroll[(*scrollCount)++] = CAROUSEL_SAMPLE_INDEX;
        entries[n++] = {CAROUSEL_SAMPLE_INDEX, LEVEL_SAMPLE, SAMPLE_PICTURE.name, SAMPLE_PICTURE.sprite};
    }
    return n;
}

void carouselReset() {
    char name[64];
    lvDescriptorImageName(LEVEL_SAMPLE, name, sizeof name);
    // The answer is kept until the next call, so the pack file is not asked on each draw.
    s_sampleListed = packfileGetSize(name) > 0;
}

void carouselDraw(Widget* w, WidgetItem*, const f32* rect) {
    CarouselEntry entries[CAROUSEL_INDICES];
    i32 scroll[CAROUSEL_INDICES], scrollCount = 0;
    const i32 n = carouselContents(entries, scroll, &scrollCount);
    if (n == 0) return;
    FrontendState& f = g_frontend;
    i32 selected = -1;
    for (i32 i = 0; i < n; ++i)
        if (entries[i].index == static_cast<i32>(f.carouselSelection)) selected = i;
    // A selection with no entry, such as one left from another profile, falls back to index 0 and
    // stops any scroll.
    if (selected < 0) {
        f.carouselSelection = 0;
        f.carouselDirection = CAROUSEL_STILL;
        f.carouselProgress = 0.0f;
        selected = 0;
    }
    const f32 half = (rect[2] - rect[0]) * 0.5f, centre = (rect[0] + rect[2]) * 0.5f;
    // Each picture is half the rectangle wide. At rest the second of the four sits in the centre,
    // and phases 0.5, 1, 1.5 and 2 give brightness 0.5, 1, 0.5 and 0, so the fourth is invisible.
    f32 x = centre - 1.5f * half, phase = 0.5f;
    i32 first = selected - 1;
    if (f.carouselDirection != CAROUSEL_STILL) {
        const f32 e = ease(std::fmin(f.carouselProgress, 1.0f));
        if (f.carouselDirection == CAROUSEL_NEXT) {
            // Slides left by one picture while the first fades out and the fourth fades in. At e =
            // 1 the next picture stands where the selected one rests, so the switch does not jump.
            x = centre - 1.5f * half - e * half;
            phase = 0.5f - e * 0.5f;
        } else {
            // Starts one picture further left with the entry two before the selection, invisible
            // at first, then slides right into the resting layout.
            x = centre - 2.5f * half + e * half;
            first = selected - 2;
            phase = e * 0.5f;
        }
        // Progress moves after this frame's position is fixed, so the last frame of a scroll still
        // draws around the old selection.
        f.carouselProgress += frameStepF * CAROUSEL_SPEED;
        if (f.carouselProgress >= 1.0f) {
            f.carouselSelection = scrollStep(f.carouselDirection == CAROUSEL_NEXT);
            f.carouselDirection = CAROUSEL_STILL;
            f.carouselProgress = 0.0f;
        }
    }
    const f32 top = rect[1] + 5.0f * guiLayout.scaleY + guiLayout.originY;
    const i32 font = textSetFont(CAROUSEL_FONT);
    for (i32 k = 0; k < 4; ++k) {
        // Wraps in both directions, since first can be as low as -2. With fewer than four entries
        // the same picture is drawn more than once.
        const CarouselEntry& e = entries[positiveModulo(first + k, n)];
        const f32 a = ease(phase) * w->fade;
        const u32 alpha = static_cast<u32>(a * 127.0f);
        guiDrawSpriteRect(x, top, x + half, rect[3], e.sprite, 0x7f7f7f00u | alpha);
        // Names appear only above half brightness: 0.75 gives 0.5 and 0.5 gives 0, so at rest only
        // the centre picture is named.
        const f32 nameAlpha = std::fmax(2.0f * a - 1.0f, 0.0f);
        if (nameAlpha > 0.0f) {
            const char* name = textGet(e.name);
            const u32 na = static_cast<u32>(nameAlpha * 127.0f);
            textDrawShadowed(x + 2.5f * guiLayout.scaleX + guiLayout.originX, top - textHeight(name), name,
                             0x7f7f7f00u | na, na);
        }
        x += half;
        phase += 0.5f;
    }
    textSetFont(font);
}

void carouselScrollPrevious() { scrollStart(CAROUSEL_PREVIOUS); }
void carouselScrollNext() { scrollStart(CAROUSEL_NEXT); }

void carouselPick() {
    CarouselEntry entries[CAROUSEL_INDICES];
    i32 scroll[CAROUSEL_INDICES], scrollCount = 0;
    if (carouselContents(entries, scroll, &scrollCount) == 0) return;
    g_frontend.chosenLevel = levelAtIndex(static_cast<i32>(g_frontend.carouselSelection));
    // Start 0 is the default; startSelect replaces it when the start question is asked.
    g_frontend.chosenStart = 0;
    if (g_frontend.chosenLevel == LEVEL_START_CHOICE) startChoiceOpen();
    else difficultyOpen();
}

void startChoiceOpen() {
    const i32 row = gameProgressRowIndex(LEVEL_START_CHOICE);
    // The start question is asked only once this level's own bit is set in the completed mask;
    // until then the level begins at start 0.
    const bool done = statsProfileInUse(0) && row < 32 &&
                      ((frontendUnlockMask(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED]) >> row) & 1u);
    if (!done) {
        g_frontend.chosenStart = 0;
        difficultyOpen();
        return;
    }
    widgetOpenScreen(frontendGetRoot(), &frontendNewGameScreens[1]);
}

void difficultyOpen() { widgetOpenScreen(frontendGetRoot(), &frontendNewGameScreens[0]); }

void cutsceneListBuild() {
    if (!statsProfileInUse(0)) return;
    const u32* progress = g_profiles[0].stats.progress;
    // The OR with 1 keeps flow row 0 unlocked whatever the profile holds.
    const u32 a = frontendUnlockMask(progress[PROFILE_MASK_CUTSCENES_LOW]) | 1u;
    const u32 b = frontendUnlockMask(progress[PROFILE_MASK_CUTSCENES_HIGH]);
    for (const CutsceneListRow& r : CUTSCENE_LIST_ORDER) {
        // Rows from 32 on use the second mask: row 34 is its bit 2.
        const bool unlocked = r.flowRow < 32 ? ((a >> r.flowRow) & 1u) : ((b >> (r.flowRow - 32)) & 1u);
        if (unlocked) widgetAddItem(textGet(r.name), r.flowRow, GALLERY_ITEM, GALLERY_ITEM_HEIGHT, nullptr, nullptr);
    }
}
