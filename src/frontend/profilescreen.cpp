/*
 * Runs the profile screen as a state machine held in g_profileScreen, and the dialog for a failed
 * save of profile 0 from g_profileSaveError. The build lays out the panel for the current state,
 * the update adds frame time and advances the state, and clicks reach profileSelect. Entering the
 * ENTER state rereads the profile folders; the first update moves on to CHOOSE. From there a
 * listed profile is bound and read, or a new name is typed, bound and written, and success ends in
 * enterMainMenu. The screen's messages accept a confirmation only after the guard time, which
 * setState restarts.
 */
#include "frontend/profilescreen.h"

#include "core/ctrl.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "frontend/frontend.h"
#include "frontend/frontendinput.h"
#include "frontend/keyboard.h"
#include "frontend/options.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/stats.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "platform/win32_profile.h"

#include <strings.h>

#include <cstring>

ProfileListEntry g_profileList[PROFILE_LIST_MAX];
i32 g_profileListCount;
ProfileScreenState g_profileScreen = {PROFILE_STATE_ENTER, PROFILE_STATE_ENTER, 0, 0.0f, {}, {}};
ProfileSaveError g_profileSaveError;

namespace {

constexpr u32 PANEL_FLAGS = WP_REBUILD_EACH_FRAME | WP_NO_ARROWS;
constexpr f32 PANEL_WIDTH = 80.0f, PANEL_X = 10.0f, PANEL_Y = 17.3f;
constexpr u32 ITEM_LINE = 0x180004;      // a centred text line, not selectable
constexpr u32 ITEM_MESSAGE = 0xc44;      // wrapped message text in the list's area
constexpr u32 ITEM_LIST = 0x100840;      // a profile row in the list's area
constexpr u32 ITEM_MENU = 0x181400;
constexpr u32 CHOICE_VALUE_FLAGS = 0x100400;
constexpr f32 LINE_HEIGHT = 7.7f, ERROR_LINE_HEIGHT = 6.6f, LIST_HEIGHT = 4.46f, ITEM_HEIGHT = 2.0f;
// The area holds eight rows: 8 times LIST_HEIGHT, 4.46, is 35.68.
constexpr f32 SEPARATOR_HEIGHT = 2.0f, LIST_AREA_HEIGHT = 35.68f, LIST_TEXT_X = 5.8f;
constexpr i32 HEADER_FONT = 25, LINE_FONT = 24, LINE_FONT_OTHER_LANGUAGES = 21;
constexpr i32 FREE_BLOCK_BYTES = 16384, BLOCKS_NEEDED = 3;
constexpr i32 SPRITE_NEW_PROFILE = 309, SPRITE_PROFILE = 310;

// Item ids.
constexpr i32 ID_HEADER = -3, ID_LINE = -4, ID_LINE2 = -5, ID_NEW = -6, ID_QUIT = 8097;
// Profile rows use their list index, 0 to 29, as id, so the ids shown beside them lie outside that
// range. ID_MESSAGE can share 0 because no state shows a message and the list together.
constexpr i32 ID_MESSAGE = 0, ID_OVERWRITE = 6001, ID_OK = 6002, ID_GO_ON = 6003, ID_CANCEL = 6005;

// Texts.
constexpr i32 TEXT_SAVE_FAILED_HEADER = 820, TEXT_NAME_HEADER = 836, TEXT_NEW_PROFILE = 850, TEXT_CHOOSE = 856;
constexpr i32 TEXT_QUIT = 6345, TEXT_OK = 327, TEXT_CANCEL = 54, TEXT_LINE = 0;
constexpr i32 TEXT_LOAD_FAILED = 6505, TEXT_LOW_SPACE = 6507, TEXT_NAME_USED = 6508, TEXT_LIST_FULL = 6509;
constexpr i32 TEXT_SAVE_FAILED = 6510;

f32 frameSeconds() { return frameStepF * (1.0f / TIME_TICKS_PER_SECOND); }

u32 alphaOf(f32 fade, f32 scale) {
    const f32 a = fade * scale;
    return a > 0.0f ? static_cast<u32>(a) : 0u;
}

i32 lineFont() { return winLanguage != 0 ? LINE_FONT_OTHER_LANGUAGES : LINE_FONT; }

bool confirmPressed(u32 keys) {
    for (i32 pad = 0; pad < GUI_CONTEXT_COUNT; ++pad)
        if (ctrlButtonsPressed(pad) & keys) return true;
    return false;
}

// Every change of state goes through here, so the timer counts from zero in the new state, even
// when the state set is the current one.
void setState(i32 state) {
    g_profileScreen.state = state;
    g_profileScreen.stateSeconds = 0.0f;
}

bool guardPassed() { return g_profileScreen.stateSeconds >= PROFILE_CONFIRM_GUARD_SECONDS; }

void showMessage(i32 text, i32 returnState) {
    g_profileScreen.messageText = text;
    g_profileScreen.returnState = returnState;
    setState(PROFILE_STATE_MESSAGE);
}

// The blocks still wanted: 3 less the free 16 KB blocks, never below one, since a disk
// that reported itself full may show more space by now.
void showLowSpace() {
    // Division drops a partial block: 20000 free bytes are one block, so 2 are still wanted, and
    // 40000 are two, so 1 is. Comparing before the narrowing cast keeps a very large free space
    // from wrapping in i32.
    const u64 blocks = profileFreeSpace() / FREE_BLOCK_BYTES;
    const i32 wanted = blocks >= BLOCKS_NEEDED - 1 ? 1 : BLOCKS_NEEDED - static_cast<i32>(blocks);
    textFormat(g_profileScreen.message, sizeof g_profileScreen.message, textGet(TEXT_LOW_SPACE), "d", wanted);
    setState(PROFILE_STATE_LOW_SPACE);
}

// The main menu opens on a profile picked or made; the totals and the options follow it.
void enterMainMenu() {
    widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    statsRecomputeTotals(1);
    optionsApplyProfile();
}

void goOnUnsaved() {
    // The refused state makes frontendSaveProfile return 0 without writing, so later saves of this
    // profile do not bring up the error dialog.
    profileSetSaveState(0, PROFILE_SAVE_REFUSED, 0);
    enterMainMenu();
}

void saveAsNewProfile() {
    PlayerProfile* p = statsGetProfile(0);
    // The name saved under comes from the bound profile, so binding has to come first. With no
    // profile bound the create error stands in and ends in the general message. A full disk leads
    // to the low-space screen instead, where the player can go on with the profile unsaved.
    const i32 code = p ? saveFileWrite(SAVE_DEVICE, p->nameEntry->name, p, sizeof *p) : SAVE_ERROR_CREATE;
    if (code >= 0) {
        profileSetSaveState(0, PROFILE_SAVE_SAVED, 0);
        enterMainMenu();
    } else if (code == SAVE_ERROR_DISK_FULL) {
        showLowSpace();
    } else {
        showMessage(TEXT_SAVE_FAILED, PROFILE_STATE_ENTER);
    }
}

void createAndSave() {
    if (!statsBindProfile(0, g_profileScreen.name, nullptr)) {
        showMessage(TEXT_SAVE_FAILED, PROFILE_STATE_ENTER);
        return;
    }
    saveAsNewProfile();
}

// Ignores case, so a typed "name" matches a listed "NAME". It compares with the list as last
// filled, not with the disk.
bool nameListed(const char* name) {
    for (i32 i = 0; i < g_profileListCount; ++i)
        if (strcasecmp(g_profileList[i].name, name) == 0) return true;
    return false;
}

void loadListed(i32 i) {
    const ProfileListEntry& e = g_profileList[i];
    // Binding comes first because it supplies the memory the file is read into. Only a read of
    // exactly the profile's size counts; a short or failed one shows the message. The options are
    // applied in enterMainMenu, so that call must follow the read.
    PlayerProfile* p = statsBindProfile(0, e.name, nullptr);
    if (p && saveFileRead(e.folder, p, sizeof *p) == static_cast<i32>(sizeof *p)) {
        profileSetSaveState(0, PROFILE_SAVE_SAVED, 0);
        enterMainMenu();
        return;
    }
    showMessage(TEXT_LOAD_FAILED, PROFILE_STATE_ENTER);
}

// An information file is outside input: at most 63 bytes of it are taken, and a name the
// profile folders would not hold is not listed.
void listFolder(void*, const char* name) {
    if (g_profileListCount >= PROFILE_LIST_MAX) return;
    // The entry is filled in place and counts only once the last line raises the count, so a
    // folder rejected below leaves its slot to be overwritten by the next one.
    ProfileListEntry& e = g_profileList[g_profileListCount];
    u8 info[PROFILE_INFO_SIZE];
    if (!profileFolderPath(name, e.folder) || !profileInfoRead(e.folder, info)) return;
    std::memcpy(e.name, info, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = 0;
    if (std::strlen(e.name) > PROFILE_NAME_LIMIT || e.name[0] == 0) return;
    ++g_profileListCount;
}

void drawListIcon(Widget* w, WidgetItem* item, const f32* r) {
    const bool fresh = item->id == ID_NEW;
    const u32 alpha = alphaOf(w->fade, 160.0f);
    const i32 blend = dlSetBlendMode(fresh ? 1 : 2);
    guiDrawSpriteRect(r[0] + 8.0f, r[1] + 2.0f, r[0] + 24.0f, r[1] + 17.0f, fresh ? SPRITE_NEW_PROFILE : SPRITE_PROFILE,
                      (fresh ? 0x647f6400u : 0x7f7f7f00u) | alpha);
    dlSetBlendMode(blend);
}

WidgetItem* addLine(const char* text, i32 id, f32 height, i32 font) {
    WidgetItem* it = widgetAddItem(text, id, ITEM_LINE, height, nullptr, nullptr);
    if (it) it->font = font;   // before the item is laid out, so its text is measured in it
    return it;
}

void addListItem(const char* text, i32 id, bool iconRoom) {
    WidgetItem* it = widgetAddItem(text, id, ITEM_LIST, LIST_HEIGHT, nullptr, drawListIcon);
    if (it && iconRoom) it->textX = LIST_TEXT_X;
}

// The frame both rows share: the header, the list's area between two separators.
void frameBegin(WidgetFn select, const char* header) {
    widgetBeginPanel(PANEL_FLAGS, nullptr, PANEL_WIDTH, select, nullptr);
    addLine(header, ID_HEADER, LINE_HEIGHT, HEADER_FONT);
    widgetAddSeparator(SEPARATOR_HEIGHT);
    widgetBeginScrollFixed(LIST_AREA_HEIGHT, 0);
    widgetEndScrollArea();
    widgetAddSeparator(SEPARATOR_HEIGHT);
}

void frameEnd() {
    if (Widget* w = widgetBuilding()) {
        widgetLayout(w);
        widgetSetPosition(w, PANEL_X, PANEL_Y);
    }
    widgetEndPanel();
}

void profileSelect(Widget* w) {
    ProfileScreenState& s = g_profileScreen;
    // Drops clicks in the first half second of a state, so the click that led into a message
    // cannot also answer it.
    if (!guardPassed()) return;
    const i32 id = w->selectedId;
    if (s.state == PROFILE_STATE_CHOOSE) {
        if (WidgetItem* it = widgetSelectedItem(w); it && (it->flags & WI_GREYED)) {
            guiPlayUiSound(3);
        } else if (id == ID_QUIT) {
            widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[SCREEN_QUIT]);
        } else if (id == ID_NEW) {
            guiPlayUiSound(2);
            widgetResetScroll(w);
            // At 30 entries listFolder would leave a further profile out, so a full list refuses
            // before a name is asked for.
            if (g_profileListCount < PROFILE_LIST_MAX) setState(PROFILE_STATE_NAME_START);
            else showMessage(TEXT_LIST_FULL, PROFILE_STATE_ENTER);
        } else if (id >= 0 && id < g_profileListCount) {
            guiPlayUiSound(2);
            widgetResetScroll(w);
            loadListed(id);
        }
        return;
    }
    // Relies on the order of the state numbers: ENTER, NAME_START and NAME_ENTRY lie below MESSAGE
    // and take no clicks, while 6, 7 and 8 do.
    if (s.state < PROFILE_STATE_MESSAGE) return;
    switch (id) {
    case ID_OVERWRITE: createAndSave(); break;
    case ID_OK: setState(s.returnState); break;
    case ID_GO_ON: goOnUnsaved(); break;
    case ID_CANCEL: setState(PROFILE_STATE_ENTER); break;
    default: break;
    }
}

void openNameEntry(Widget* w) {
    ProfileScreenState& s = g_profileScreen;
    std::strcpy(s.name, PROFILE_DEFAULT_NAME);
    // Centres the keyboard across the panel: a panel 100 pixels wider than KEYBOARD_WIDTH gets it
    // 50 pixels in from its left edge.
    const i32 x = static_cast<i32>(w->pixel[0] + (w->pixel[2] - static_cast<f32>(KEYBOARD_WIDTH)) * 0.5f);
    const i32 y = static_cast<i32>(w->pixel[1] + guiLayout.scaleY * w->scrollTop);   // the field in the list's area
    keyboardOpen(0, s.name, PROFILE_NAME_LIMIT, 1, 140, x, y, KEYBOARD_MODE_FIELD);
    setState(PROFILE_STATE_NAME_ENTRY);
}

void nameEntryStep() {
    keyboardUpdate(0);
    const KeyboardRecord& k = keyboardRecords[0];
    if (k.accepted) {
        if (nameListed(g_profileScreen.name)) setState(PROFILE_STATE_NAME_USED);
        else createAndSave();
    } else if (k.cancelled) {
        setState(PROFILE_STATE_ENTER);
    }
}

}  // namespace

i32 profileListFill() {
    g_profileListCount = 0;
    profileEnumerate(nullptr, listFolder);
    return g_profileListCount;
}

// ---- Row 30: the profile screen ---------------------------------------------------------------

void profileScreenBuild(Widget*) {
    const ProfileScreenState& s = g_profileScreen;
    const i32 state = s.state;
    const bool naming = state == PROFILE_STATE_NAME_START || state == PROFILE_STATE_NAME_ENTRY;
    const char* header = state == PROFILE_STATE_CHOOSE ? textGet(TEXT_CHOOSE) : naming ? textGet(TEXT_NAME_HEADER) : nullptr;
    frameBegin(profileSelect, header);
    addLine(state == PROFILE_STATE_CHOOSE || naming ? textGet(TEXT_LINE) : nullptr, ID_LINE, LINE_HEIGHT, lineFont());
    addLine(nullptr, ID_LINE2, LINE_HEIGHT, lineFont());
    switch (state) {
    // This build reads the folders in this state alone; as the update leaves it at its first call,
    // they are not read again on each rebuild of the panel.
    case PROFILE_STATE_ENTER:
        widgetSetChoiceValue(CHOICE_VALUE_FLAGS, ITEM_HEIGHT);
        profileListFill();
        addListItem(textGet(TEXT_NEW_PROFILE), ID_NEW, true);
        for (i32 i = 0; i < g_profileListCount; ++i) addListItem(g_profileList[i].name, i, false);
        if (Widget* w = widgetBuilding()) widgetSelectId(w, ID_NEW);
        break;
    case PROFILE_STATE_CHOOSE:
        widgetAddItem(textGet(TEXT_QUIT), ID_QUIT, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
        addListItem(textGet(TEXT_NEW_PROFILE), ID_NEW, true);
        for (i32 i = 0; i < g_profileListCount; ++i) addListItem(g_profileList[i].name, i, true);
        break;
    case PROFILE_STATE_MESSAGE:
        widgetAddItem(textGet(s.messageText), ID_MESSAGE, ITEM_MESSAGE, ITEM_HEIGHT, nullptr, nullptr);
        widgetAddItem(textGet(TEXT_OK), ID_OK, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
        break;
    case PROFILE_STATE_NAME_USED:
        widgetAddItem(textGet(TEXT_NAME_USED), ID_MESSAGE, ITEM_MESSAGE, ITEM_HEIGHT, nullptr, nullptr);
        // This OK carries ID_OVERWRITE, not ID_OK, so that it saves under the listed name instead
        // of going to the return state.
        widgetAddItem(textGet(TEXT_OK), ID_OVERWRITE, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
        widgetAddItem(textGet(TEXT_CANCEL), ID_CANCEL, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
        break;
    case PROFILE_STATE_LOW_SPACE:
        widgetAddItem(s.message, ID_MESSAGE, ITEM_MESSAGE, ITEM_HEIGHT, nullptr, nullptr);
        widgetAddItem(textGet(TEXT_OK), ID_GO_ON, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
        break;
    default: break;
    }
    frameEnd();
}

i32 profileScreenUpdate(Widget* w) {
    ProfileScreenState& s = g_profileScreen;
    s.stateSeconds += frameSeconds();
    switch (s.state) {
    case PROFILE_STATE_ENTER: setState(PROFILE_STATE_CHOOSE); break;
    case PROFILE_STATE_NAME_START: openNameEntry(w); break;
    case PROFILE_STATE_NAME_ENTRY: nameEntryStep(); break;
    case PROFILE_STATE_MESSAGE:
        // The buttons answer as well as a click on OK. Since setState zeroes the timer, a click
        // handled later in the same frame finds the guard closed and does nothing.
        if (guardPassed() && confirmPressed(PROFILE_CONFIRM_KEYS)) setState(s.returnState);
        break;
    case PROFILE_STATE_NAME_USED:
        if (!guardPassed()) break;
        if (confirmPressed(PROFILE_CONFIRM_KEYS)) createAndSave();
        else if (confirmPressed(PROFILE_CANCEL_KEYS)) setState(PROFILE_STATE_ENTER);
        break;
    case PROFILE_STATE_LOW_SPACE:
        if (guardPassed() && confirmPressed(PROFILE_CONFIRM_KEYS)) goOnUnsaved();
        break;
    default: break;
    }
    return 1;
}

void profileScreenDraw(Widget* w) {
    if (g_profileScreen.state != PROFILE_STATE_NAME_ENTRY) return;
    const i32 blend = dlSetBlendMode(2);
    keyboardDraw(0, 1, static_cast<i32>(alphaOf(w->fade, 127.0f)));
    dlSetBlendMode(blend);
}

void frontendOpenProfileScreen() {
    frontendInputSelect(0);
    // Consumes every button of pad 0, so that the press that led here does not act on the new
    // screen as well.
    ctrlConsumeButtons(0, ~0u);
    setState(PROFILE_STATE_ENTER);
    widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[SCREEN_PROFILE]);
}

void frontendEnterTitle() { frontendBeginTitle(); }

// ---- Saving profile 0 and row 29, its error dialog ------------------------------------------------

i32 frontendSaveProfile(FrontendContinuation continuation, Widget* root) {
    PlayerProfile* p = statsGetProfile(0);
    // Returning 0 leaves the continuation unrun, so a caller that depends on it has to carry on by
    // itself.
    if (!p || profileGetSaveState(0) == PROFILE_SAVE_REFUSED) return 0;
    const i32 code = saveFileWrite(SAVE_DEVICE, p->nameEntry->name, p, sizeof *p);
    if (code < 0) {
        // The continuation and root are kept for profileErrorUpdate, which finishes the job once
        // the dialog is confirmed; pending and the zeroed timer arm it.
        g_profileSaveError = {code, root, continuation, 1, 0.0f};
        widgetSwitchScreen(root, &frontendScreenTable[SCREEN_SAVE_ERROR], -1);
        return 1;
    }
    profileSetSaveState(0, PROFILE_SAVE_SAVED, 0);
    if (continuation) continuation();
    if (root && root == frontendGetRoot()) widgetBack(root);
    return 1;
}

void profileErrorBuild(Widget*) {
    // No select handler is given: the dialog is answered by the buttons that profileErrorUpdate
    // polls.
    frameBegin(nullptr, textGet(TEXT_SAVE_FAILED_HEADER));
    addLine(nullptr, ID_LINE, ERROR_LINE_HEIGHT, lineFont());
    widgetAddItem(textGet(TEXT_SAVE_FAILED), ID_MESSAGE, ITEM_MESSAGE, ITEM_HEIGHT, nullptr, nullptr);
    frameEnd();
}

i32 profileErrorUpdate(Widget* w) {
    ProfileSaveError& e = g_profileSaveError;
    w->controllerMask = 3;
    e.shownSeconds += frameSeconds();
    if (!e.pending || e.shownSeconds < PROFILE_CONFIRM_GUARD_SECONDS || !confirmPressed(PROFILE_CONFIRM_KEYS)) return 1;
    // Cleared before the continuation runs, so later updates while the dialog closes do not run it
    // a second time.
    e.pending = 0;
    if (e.continuation) e.continuation();
    if (e.root && e.root == frontendGetRoot()) widgetBack(e.root);
    return 1;
}
