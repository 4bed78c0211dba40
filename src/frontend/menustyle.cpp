/*
 * Keeps four linked lists of style records and works out which layout, colour set and frame are
 * current. A define call appends a record and makes it the target of the setters that follow,
 * until menuStyleEndDefinitions clears the targets. Selecting a set or a level looks up the ids
 * stored in that set and caches the records found. menuStyleDefaults must run before other
 * definitions and lookups, because it empties the lists and creates record -1, which serves as the
 * fallback for undefined ids.
 */
#include "frontend/menustyle.h"

#include "core/mem.h"
#include "frontend/widget.h"
#include "platform/win32_log.h"

#include <cstring>

namespace {

// A singly linked list in order of definition. T must have an id and a next member. defining is
// the record the setters write to, null when no definition is open.
template <class T> struct StyleList {
    T* head;
    T* tail;
    T* defining;
    i32 lastMissing;   // the last undefined id logged, so a screen asking each frame logs once
    const char* name;
};

StyleList<MenuStyleSet> s_sets = {nullptr, nullptr, nullptr, 0, "style set"};
StyleList<MenuLayoutStyle> s_layouts = {nullptr, nullptr, nullptr, 0, "layout style"};
StyleList<MenuColourSet> s_colours = {nullptr, nullptr, nullptr, 0, "colour set"};
StyleList<MenuFrameStyle> s_frames = {nullptr, nullptr, nullptr, 0, "frame style"};

// The three derived records follow from the set and level through deriveCurrent, but the
// menuStyleSelectLayout, Colours and Frame calls can replace them one at a time.
MenuStyleSet* s_currentSet;
i32 s_currentLevel;
MenuLayoutStyle* s_currentLayout;
MenuColourSet* s_currentColours;
MenuFrameStyle* s_currentFrame;

// Drops the records without freeing them, as they live in level memory. The large lastMissing
// value stands for no id logged yet, so that a first miss on an ordinary id is reported.
template <class T> void listClear(StyleList<T>& l) {
    l.head = l.tail = l.defining = nullptr;
    l.lastMissing = 0x7FFFFFFF;
}

// The first match from the head wins, so defining an id a second time does not replace the earlier
// record for lookups. The result is null only when record -1 is absent as well.
template <class T> T* listFind(StyleList<T>& l, i32 id) {
    for (T* r = l.head; r; r = r->next)
        if (r->id == id) return r;
    T* fallback = nullptr;
    for (T* r = l.head; r; r = r->next)
        if (r->id == MENU_STYLE_DEFAULT) {
            fallback = r;
            break;
        }
    // Only a repeat of the last missing id is silent: asking for 7, 7, 9, 7 logs three times.
    if (l.lastMissing != id) {
        logPrintf("menuStyle: %s %d is not defined, using %d\n", l.name, id, MENU_STYLE_DEFAULT);
        l.lastMissing = id;
    }
    return fallback;
}

template <class T> T* listDefine(StyleList<T>& l, i32 id, i32 base) {
    T* r = static_cast<T*>(memAlloc(sizeof(T), MEM_LEVEL));
    std::memset(r, 0, sizeof(T));
    // Negative ids start zeroed instead of copied. This lets record -1 be defined with base -1
    // while its list is still empty. An undefined base falls back to record -1.
    if (id >= 0) {
        if (const T* from = listFind(l, base)) *r = *from;
    }
    // The copy above also brought the id and next pointer of the base, so both must be set after
    // it. Leaving next as copied would link the new tail back into the middle of the list.
    r->id = id;
    r->next = nullptr;
    if (l.tail) l.tail->next = r;
    else l.head = r;
    l.tail = r;
    l.defining = r;
    return r;
}

// Limits a level to 0 to 7: -2 gives 0 and 9 gives 7.
i32 clampLevel(i32 level) { return level < 0 ? 0 : level >= MENU_STYLE_LEVELS ? MENU_STYLE_LEVELS - 1 : level; }

// Looks all three records up again, which discards an individually selected layout, colour set or
// frame. With no current set they stay as they are.
void deriveCurrent() {
    if (!s_currentSet) return;
    const i32 l = clampLevel(s_currentLevel);
    s_currentLayout = listFind(s_layouts, s_currentSet->layoutIds[l]);
    s_currentColours = listFind(s_colours, s_currentSet->colourIds[l]);
    s_currentFrame = listFind(s_frames, s_currentSet->frameId);
}

MenuLayoutStyle* layoutDef() { return s_layouts.defining; }
MenuColourSet* colourDef() { return s_colours.defining; }

}  // namespace

// ---- Defaults ------------------------------------------------------------------------------

void menuStyleDefaultFrameHook(Widget*) {}

void menuStyleDefaults() {
    listClear(s_sets);
    listClear(s_layouts);
    listClear(s_colours);
    listClear(s_frames);
    // The current pointers still refer to records of the emptied lists, so they are cleared along
    // with them.
    s_currentSet = nullptr;
    s_currentLayout = nullptr;
    s_currentColours = nullptr;
    s_currentFrame = nullptr;
    s_currentLevel = 0;

    menuStyleDefineLayout(MENU_STYLE_DEFAULT, MENU_STYLE_DEFAULT);
    // With the scroll bar bit this makes 0x870, which also holds the second select key, the scroll
    // arrows and no action repeat.
    menuStyleSetFlags(0x830 | MLS_SCROLL_BAR);
    menuStyleSetAlign(0, 1);
    menuStyleSetMargins(1.5f, 1.5f);
    menuStyleSetSpacer(2.0f, 2.0f);
    menuStyleSetCorners(0.0f, 0.0f);
    menuStyleSetTimes(0.2f, 0.2f, 0.2f, 1.0f);
    menuStyleSetFonts(25, 24, 21);
    menuStyleSetScrolling(0.2f, 0.9f, 0.9f, 0.0f, 0.0f);
    menuStyleSetScrollBar(1, -2.5f, 0.0f, nullptr);
    menuStyleSetBackground(menuStyleDefaultBackground);
    menuStyleSetFrameHook(menuStyleDefaultFrameHook);
    menuStyleSetInsets(0.0f, 0.0f, 0.0f, 0.0f);

    menuStyleDefineFrame(MENU_STYLE_DEFAULT, MENU_STYLE_DEFAULT);
    menuStyleSetFrameInsets(2.0f, 2.0f, 2.0f, 2.0f);

    menuStyleDefineColours(MENU_STYLE_DEFAULT, MENU_STYLE_DEFAULT);
    // Normal and focused text get the same colours, so in this set the text colour does not mark
    // the focus.
    menuStyleSetTextPair(0, 0x7f7f7f7f, 0x7f);
    menuStyleSetTextPair(1, 0x7f7f7f7f, 0x7f);
    menuStyleSetTextPair(2, 0x7f, 0x7f);
    menuStyleSetTextPair(3, 0x1818187f, 0x7f);
    menuStyleSetTextPair(4, 0x3030307f, 0x7f);
    menuStyleSetBarColour(0, 0x0c11147f);
    menuStyleSetBarColour(1, 0x20262a7f);
    menuStyleSetBarColour(2, 0x20262a7f);
    menuStyleSetBarColour(3, 0x20262a7f);
    menuStyleSetWidgetColour(0, 0x20262a40);
    menuStyleSetWidgetColour(1, 0x20262a40);
    // Entries 3 and 4 are not set and stay 0 from the zeroed record.
    menuStyleSetWidgetColour(2, 0x0c111440);
    menuStyleSetScrollColours(0x7f7f7f7f, 0x7f7f7f7f, 0x7f7f7f7f, 0x7f7f7f7f, 0x0c11147f, 1.0f);
    menuStyleSetItemBarColours(0x20262a60, 0, 0);

    menuStyleDefineSet(MENU_STYLE_DEFAULT, MENU_STYLE_DEFAULT);
    // The new set is zeroed, and 0 would mean layout 0 at each level, so the ids have to be
    // written as -1.
    menuStyleSetLayoutId(-1, MENU_STYLE_DEFAULT);
    menuStyleSetColourId(-1, MENU_STYLE_DEFAULT);
    menuStyleSetFrameId(MENU_STYLE_DEFAULT);
    menuStyleEndDefinitions();

    s_currentLevel = 0;
    // Selecting needs the layout, colour and frame records to be in their lists already, as the
    // lookups happen at once.
    menuStyleSelectSet(MENU_STYLE_DEFAULT);

    menuStyleDefineLayout(MENU_STYLE_TERMINAL, MENU_STYLE_DEFAULT);
    menuStyleSetFonts(30, 30, 30);
    // As a copy of set -1 this also takes over its frame id.
    menuStyleDefineSet(MENU_STYLE_TERMINAL, MENU_STYLE_DEFAULT);
    menuStyleSetLayoutId(-1, MENU_STYLE_TERMINAL);
    menuStyleSetColourId(-1, MENU_STYLE_DEFAULT);
    menuStyleEndDefinitions();
    menuStyleSelectSet(MENU_STYLE_DEFAULT);
}

// ---- Selection -----------------------------------------------------------------------------

i32 menuStyleSelectSet(i32 id) {
    const i32 previous = s_currentSet ? s_currentSet->id : -1;
    if (MenuStyleSet* set = listFind(s_sets, id)) {
        s_currentSet = set;
        deriveCurrent();
    }
    return previous;
}

// Out-of-range levels are clamped before they are stored, so the value returned by a later call is
// in range.
i32 menuStyleSetLevel(i32 level) {
    const i32 previous = s_currentLevel;
    s_currentLevel = clampLevel(level);
    deriveCurrent();
    return previous;
}

MenuStyleSet* menuStyleCurrentSet() { return s_currentSet; }
MenuLayoutStyle* menuStyleCurrentLayout() { return s_currentLayout; }
MenuColourSet* menuStyleCurrentColours() { return s_currentColours; }
MenuFrameStyle* menuStyleCurrentFrame() { return s_currentFrame; }
i32 menuStyleCurrentLevel() { return s_currentLevel; }

// Replaces the current layout alone and leaves the set untouched. The choice lasts until the next
// menuStyleSelectSet or menuStyleSetLevel, which derive the layout anew.
i32 menuStyleSelectLayout(i32 id) {
    const i32 previous = s_currentLayout ? s_currentLayout->id : -1;
    if (MenuLayoutStyle* r = listFind(s_layouts, id)) s_currentLayout = r;
    return previous;
}

i32 menuStyleSelectColours(i32 id) {
    const i32 previous = s_currentColours ? s_currentColours->id : -1;
    if (MenuColourSet* r = listFind(s_colours, id)) s_currentColours = r;
    return previous;
}

i32 menuStyleSelectFrame(i32 id) {
    const i32 previous = s_currentFrame ? s_currentFrame->id : -1;
    if (MenuFrameStyle* r = listFind(s_frames, id)) s_currentFrame = r;
    return previous;
}

// A widget without a layout style counts as having no flags set.
u32 widgetStyleFlags(const Widget* w) { return w && w->layoutStyle ? w->layoutStyle->flags : 0; }

// Falls back to four zero words, so callers get a non-null pointer even without a widget or a set.
const void* menuStyleEffectTable(const Widget* w) {
    static const u32 BUILT_IN[4] = {};
    if (w && w->styleSet && w->styleSet->effectTable) return w->styleSet->effectTable;
    return BUILT_IN;
}

MenuStyleSet* menuStyleFindSet(i32 id) { return listFind(s_sets, id); }
MenuLayoutStyle* menuStyleFindLayout(i32 id) { return listFind(s_layouts, id); }
MenuColourSet* menuStyleFindColours(i32 id) { return listFind(s_colours, id); }
MenuFrameStyle* menuStyleFindFrame(i32 id) { return listFind(s_frames, id); }

// ---- Definition ----------------------------------------------------------------------------

MenuStyleSet* menuStyleDefineSet(i32 id, i32 base) { return listDefine(s_sets, id, base); }
MenuLayoutStyle* menuStyleDefineLayout(i32 id, i32 base) { return listDefine(s_layouts, id, base); }
MenuFrameStyle* menuStyleDefineFrame(i32 id, i32 base) { return listDefine(s_frames, id, base); }
MenuColourSet* menuStyleDefineColours(i32 id, i32 base) { return listDefine(s_colours, id, base); }
// Reopens an existing record for the setters. An undefined id opens record -1 instead, and changes
// then reach whatever uses the default. Records copied earlier from the edited one keep their old
// values.
void menuStyleEditLayout(i32 id) { s_layouts.defining = listFind(s_layouts, id); }
void menuStyleEditColours(i32 id) { s_colours.defining = listFind(s_colours, id); }

// After this the setters return without effect until another define or edit call.
void menuStyleEndDefinitions() {
    s_sets.defining = nullptr;
    s_layouts.defining = nullptr;
    s_colours.defining = nullptr;
    s_frames.defining = nullptr;
}

namespace {
// Level -1 fills all eight entries and 0 to 7 writes one. Other levels are ignored here, not
// clamped as in menuStyleSetLevel.
void setLevelIds(i32* ids, i32 level, i32 id) {
    if (level == -1) {
        for (i32 l = 0; l < MENU_STYLE_LEVELS; ++l) ids[l] = id;
    } else if (level >= 0 && level < MENU_STYLE_LEVELS) {
        ids[level] = id;
    }
}
}  // namespace

void menuStyleSetLayoutId(i32 level, i32 id) {
    if (MenuStyleSet* s = s_sets.defining) setLevelIds(s->layoutIds, level, id);
}

void menuStyleSetColourId(i32 level, i32 id) {
    if (MenuStyleSet* s = s_sets.defining) setLevelIds(s->colourIds, level, id);
}

void menuStyleSetFrameId(i32 id) {
    if (MenuStyleSet* s = s_sets.defining) s->frameId = id;
}

// The macro declares l and returns from the enclosing function when no layout is being defined, so
// it suits void functions only. The body is a single macro argument: its statements are separated
// by semicolons, since a comma outside parentheses would split it.
#define LAYOUT_SET(body)                      \
    MenuLayoutStyle* l = layoutDef();         \
    if (!l) return;                           \
    body

// Replaces the whole word, including the scroll bar bit that menuStyleSetScrollBar adds, so the
// order of the two calls matters.
void menuStyleSetFlags(u32 flags) { LAYOUT_SET(l->flags = flags;) }
void menuStyleSetAlign(i32 align, u32 spare) { LAYOUT_SET(l->align = align; l->spare = spare;) }
void menuStyleSetInsets(f32 left, f32 top, f32 right, f32 bottom) {
    LAYOUT_SET(l->rowInset = left; l->topSpace = top; l->rowRightInset = right; l->bottomSpace = bottom;)
}
void menuStyleSetMargins(f32 left, f32 right) { LAYOUT_SET(l->marginLeft = left; l->marginRight = right;) }
void menuStyleSetCorners(f32 width, f32 height) { LAYOUT_SET(l->cornerWidth = width; l->cornerHeight = height;) }
void menuStyleSetSpacer(f32 height, f32 spare) { LAYOUT_SET(l->spacerHeight = height; l->spareValue = spare;) }
void menuStyleSetTimes(f32 delay, f32 openTime, f32 closeTime, f32 inputThreshold) {
    LAYOUT_SET(l->delay = delay; l->openTime = openTime; l->closeTime = closeTime;
               l->inputThreshold = inputThreshold;)
}
// Overwrites the value fonts as well; to give values other fonts, call menuStyleSetValueFonts
// afterwards.
void menuStyleSetFonts(i32 small, i32 item, i32 title) {
    LAYOUT_SET(l->fontSmall = small; l->fontItem = item; l->fontTitle = title;)
    menuStyleSetValueFonts(small, item, title);
}
void menuStyleSetValueFonts(i32 small, i32 item, i32 title) {
    LAYOUT_SET(l->valueFontSmall = small; l->valueFontItem = item; l->valueFontTitle = title;)
}
void menuStyleSetScrolling(f32 time, f32 speed, f32 step, f32 hotZone1, f32 hotZone2) {
    LAYOUT_SET(l->scrollTime = time; l->scrollSpeed = speed; l->scrollStep = step; l->hotZone1 = hotZone1;
               l->hotZone2 = hotZone2;)
}
void menuStyleSetScrollBar(i32 side, f32 offset1, f32 offset2, MenuWidgetFn draw) {
    LAYOUT_SET(l->flags |= MLS_SCROLL_BAR; l->barSide = side; l->barOffset1 = offset1; l->barOffset2 = offset2;
               l->scrollBarFn = draw;)
}
void menuStyleSetFrameHook(MenuWidgetFn fn) { LAYOUT_SET(l->frameFn = fn;) }
void menuStyleSetBackground(MenuWidgetFn fn) { LAYOUT_SET(l->backgroundFn = fn;) }
void menuStyleSetItemHook(MenuItemHookFn fn) { LAYOUT_SET(l->itemHookFn = fn;) }
void menuStyleSetPostDraw(MenuWidgetFn fn) { LAYOUT_SET(l->postDrawFn = fn;) }
void menuStyleSetTextureQuad(MenuTextureQuadFn fn) { LAYOUT_SET(l->textureQuadFn = fn;) }
void menuStyleSetSelectionBar(MenuSelectionBarFn fn) { LAYOUT_SET(l->selectionBarFn = fn;) }
// The pointer is stored untyped. With menuSceneDraw as the texture callback it must be a
// PropRecord, because that function casts it back.
void menuStyleSetModelHook(void* hook, i32 slot) { LAYOUT_SET(l->modelHook = hook; l->modelSlot = slot;) }
void menuStyleSetSpareWords(u32 spareWord, u32 spare0, u32 spare1) {
    LAYOUT_SET(l->spareWord = spareWord; l->spare2[0] = spare0; l->spare2[1] = spare1;)
}

#undef LAYOUT_SET

void menuStyleSetFrameInsets(f32 a, f32 b, f32 c, f32 d) {
    MenuFrameStyle* f = s_frames.defining;
    if (!f) return;
    f->insets[0] = a, f->insets[1] = b, f->insets[2] = c, f->insets[3] = d;
}

// n runs from 0 to 4; other indices are ignored, as in the bar and widget colour setters below.
void menuStyleSetTextPair(i32 n, u32 text, u32 outline) {
    MenuColourSet* c = colourDef();
    if (!c || n < 0 || n >= 5) return;
    c->text[n][0] = text;
    c->text[n][1] = outline;
}
void menuStyleSetBarColour(i32 n, u32 colour) {
    MenuColourSet* c = colourDef();
    if (c && n >= 0 && n < 5) c->bar[n] = colour;
}
void menuStyleSetWidgetColour(i32 n, u32 colour) {
    MenuColourSet* c = colourDef();
    if (c && n >= 0 && n < 5) c->widget[n] = colour;
}
// The third and fourth parameters are named d and e because c is the record here.
void menuStyleSetBackgroundColours(u32 a, u32 b, u32 d, u32 e) {
    MenuColourSet* c = colourDef();
    if (!c) return;
    c->background[0] = a, c->background[1] = b, c->background[2] = d, c->background[3] = e;
}
// Index 0 and 1 of each pair are the two bar sides, so start0 and end0 belong to the same track.
void menuStyleSetScrollColours(u32 start0, u32 start1, u32 end0, u32 end1, u32 arrow, f32 brighten) {
    MenuColourSet* c = colourDef();
    if (!c) return;
    c->trackStart[0] = start0, c->trackStart[1] = start1;
    c->trackEnd[0] = end0, c->trackEnd[1] = end1;
    c->arrow = arrow;
    c->brighten = brighten;
}
void menuStyleSetItemBarColours(u32 fill, u32 upper, u32 lower) {
    MenuColourSet* c = colourDef();
    if (!c) return;
    c->itemBarFill = fill, c->itemBarUpper = upper, c->itemBarLower = lower;
}
void menuStyleSetButtonColours(u32 upper, u32 lower, u32 spare) {
    MenuColourSet* c = colourDef();
    if (!c) return;
    c->buttonUpper = upper, c->buttonLower = lower, c->buttonSpare = spare;
}
