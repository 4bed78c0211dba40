// Terminal modes: the two mode slots (world terminals and the information device) that take a
// screen over, and the camera monitor, which shows a security camera's picture through the
// remote view and lets the player cycle, switch, zoom and steer the cameras.
#include "hud/terminals/termint.h"

#include "core/lang.h"

#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/save.h"
#include "hud/pda.h"
#include "lv/lvservices.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "props/watcher.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The mode pointer takes the first 4 bytes and the rest is scratch space on which the running mode
// lays its own struct. The assert holds the slot to its fixed size.
struct ModeSlot {
    Ptr32<const TerminalMode> mode;
    u8 state[TERM_MODE_SLOT_BYTES - 4];
};
static_assert(sizeof(ModeSlot) == TERM_MODE_SLOT_BYTES);

ModeSlot s_slots[TERM_MODE_SLOTS];
// The slot whose state the callbacks work on. They are not told their slot, so it must be right
// before one of them looks for its state.
i32 s_current;

ModeSlot* slotOf(i32 slot) { return slot >= 0 && slot < TERM_MODE_SLOTS ? &s_slots[slot] : nullptr; }

// The mode list that the information device's preload initialises: the vertical shooter, then
// the open-space shooter.
const TerminalMode* const MODE_LIST[] = {&g_termVerticalShooterMode, &g_termShooterMode};

}  // namespace

u32 termModeOpen(const TerminalMode* mode, i32 slot) {
    ModeSlot* s = slotOf(slot);
    TerminalState* state = termStateOf(g_term.active);
    if (!s || !state) return 0;
    // Wipes whatever the slot held, so a caller must fill in its own state after this returns. The
    // open callback runs on zeroed bytes.
    std::memset(s, 0, sizeof *s);
    s->mode = mode;
    termStartOpenAnim(state);
    // The current slot is not changed here. An open callback that reads its state, as termMapOpen
    // does, relies on the caller having selected the slot.
    if (mode && mode->open) mode->open.get()(state);
    if (mode && mode->pdaBits) pdaSetFeature(mode->pdaBits);
    return 1;
}

void termModeClose(u32 repeat, i32 slot) {
    ModeSlot* s = slotOf(slot);
    if (!s || !s->mode) return;
    const TerminalMode* mode = s->mode.get();
    // A mode without a step has nothing to wind down, so one call empties the slot.
    if (!mode->step) {
        if (!repeat) termBeep();
        s->mode = nullptr;
        return;
    }
    if (!repeat) {
        termBeep();
        // A step returning nonzero has backed out of one level and keeps the mode running; 0 means
        // it is finished and the slot is emptied.
        if (!mode->step.get()()) s->mode = nullptr;
        return;
    }
    // A repeated close runs through the remaining steps in one go and without a beep. A step must
    // therefore come to return 0 at some point, or this loop does not end.
    while (mode->step.get()()) {}
    s->mode = nullptr;
}

u32 termModeIsOpen(i32 slot) {
    const ModeSlot* s = slotOf(slot);
    return s && s->mode ? 1 : 0;
}

// Null means an empty slot or a bad index. An empty slot still becomes the current one, while a
// bad index changes nothing.
const TerminalMode* termModeSelect(i32 slot) {
    ModeSlot* s = slotOf(slot);
    if (!s) return nullptr;
    s_current = slot;
    return s->mode.get();
}

i32 termModeCurrentSlot() { return s_current; }

u8* termModeSlotState(i32 slot) {
    ModeSlot* s = slotOf(slot);
    return s ? s->state : nullptr;
}

u32 termModeInput(TerminalState* state, i32 event, i32 ticks, i32 slot) {
    ModeSlot* s = slotOf(slot);
    if (!s || !s->mode || !state) return 0;
    state->idleTicks = 0;
    // The terminal is no longer the active one, so the slot is given up. The input still counts as
    // handled.
    if (g_term.active != state->owner.get()) {
        s->mode = nullptr;
        return 1;
    }
    // Set before the callback, which finds its state through it.
    s_current = slot;
    if (s->mode->update) s->mode->update.get()(state, event, ticks);
    return 1;
}

u32 termModeDraw(TerminalState* state, i32* cursorSprite, i32 slot) {
    ModeSlot* s = slotOf(slot);
    if (!s || !s->mode || !state || g_term.active != state->owner.get()) return 0;
    s_current = slot;
    if (s->mode->draw) s->mode->draw.get()(state);
    // Hands the mode's own cursor sprite back to the caller; it is written only when the mode was
    // drawn.
    if (cursorSprite) *cursorSprite = s->mode->cursorSprite;
    return 1;
}

// Dropping the pointers is enough, since termModeOpen zeroes the state bytes before they are used
// again.
void termModeSlotsClear() {
    for (ModeSlot& s : s_slots) s.mode = nullptr;
}

void termModePreload(const TerminalMode* mode) {
    if (mode && mode->init) mode->init.get()();
}

void termModesInit() {
    for (const TerminalMode* m : MODE_LIST) termModePreload(m);
}

// The running mode of the world slot is kept by the map viewer's own handles; the slot words
// themselves are not saved (a restored level starts with no mode running).
void termModeSave(SaveContext* ctx) { termMapSave(ctx); }

// ---- The camera monitor ---------------------------------------------------------------------------

namespace {

// Indexed by termMonitorSound: 0 for a camera that is on, 1 for one that is off, and 2 for
// silence.
constexpr i32 MONITOR_SOUNDS[3] = {376, 375, -1};
// Left edges of the five buttons. Each is 32 wide with a gap of 3, and termMonitorModeDraw centres
// the sprites 16 further right, at 30, 65 and so on.
constexpr i32 BUTTON_X0[5] = {14, 49, 84, 119, 154};
// A row holds the camera's tag, the text of its name and up to three background blocks, with -1
// ending a shorter block list. A tag of -1 ends the table.
constexpr i32 CAMERA_ROW_WORDS = 5;
constexpr u32 CAM_SETUP_THROUGH_OBJECT = 5;  // the built-in set-up that looks through an object
const TermMonitorDesc* s_monitorDesc;

TermMonitorState* monitorIn(i32 slot) {
    u8* bytes = termModeSlotState(slot);
    return reinterpret_cast<TermMonitorState*>(bytes);
}

const i32* cameraRow(const TermMonitorState* m, i32 i) {
    return m && m->cameras ? m->cameras.get() + i * CAMERA_ROW_WORDS : nullptr;
}

// Hands a camera under manual control back by moving it from state 4 to 3. A watcher in another
// state is left alone, so this can be called before any switch of camera.
void releaseManual(TermMonitorState* m) {
    if (m->watcher && propWatcherGetState(m->watcher.get()) == 4) propWatcherSetState(m->watcher.get(), 3, 1);
}

// Draw hook for the remote view. Each mode setter returns the previous value, and these are put
// back so that the fill does not affect later drawing.
void alphaFill() {
    const i32 depth = dlSetDepthMode(0), blend = dlSetBlendMode(14), write = dlSetColourWriteMode(3);
    termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x0000007Fu);
    dlSetColourWriteMode(write);
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

void noiseRect(i32 sprite, u32 colour) {
    // Tiles cut at random from the noise texture.
    const f32 tile = 64.0f;
    // Tiles start up to 31 units early and are 96 wide, so a tile at x reaches at least x + 65.
    // Neighbours 64 apart thus overlap and leave no gap, whatever the random offset.
    for (f32 y = 0.0f; y < 256.0f; y += tile)
        for (f32 x = 0.0f; x < 256.0f; x += tile) {
            const f32 ox = static_cast<f32>(randFxNext() & 31), oy = static_cast<f32>(randFxNext() & 31);
            guiDrawSpriteRect(x - ox, y - oy, x - ox + tile + 32.0f, y - oy + tile + 32.0f, sprite, colour);
        }
}

// General streaming stops while the monitor runs, because termMonitorStream asks for the camera's
// blocks itself. monitorStep is the counterpart that lets it go on.
void monitorOpen(TerminalState*) { bgStreamSetPaused(1); }

u32 monitorStep() {
    TermMonitorState* m = monitorIn(s_current);
    if (m) {
        termMonitorSound(2);
        releaseManual(m);
    }
    bgStreamSetPaused(0);
    camRemoteViewReset();
    // Returning 0 tells termModeClose that one call was enough.
    return 0;
}

}  // namespace

const TerminalMode g_termMonitorMode = {nullptr, monitorOpen, termMonitorModeUpdate, termMonitorModeDraw, monitorStep,
                                        -1, 0, 0};

TermMonitorState* termMonitorState() { return monitorIn(s_current); }

void termMonitorPreload(const TermMonitorDesc* desc) {
    s_monitorDesc = desc;
    if (!desc) return;
    for (i32 id : MONITOR_SOUNDS)
        if (id >= 0) soundForgetId(id);
    for (const auto& b : desc->buttons) guiLoadSprite(b[0]);
}

u32 termMonitorOpen(const i32* cameras) {
    // A table that starts with its end mark has no camera to show, so the mode is not opened at
    // all.
    if (!cameras || cameras[0] == -1) return 0;
    const i32 slot = static_cast<i32>(termIsUiClock());
    if (!termModeOpen(&g_termMonitorMode, slot)) return 0;
    s_current = slot;
    TermMonitorState* m = monitorIn(slot);
    // The table is used in place, so it must outlive the mode. It is stored after termModeOpen,
    // which clears the state.
    m->cameras = cameras;
    i32 n = 0;
    while (cameras[n * CAMERA_ROW_WORDS] != -1) ++n;
    m->cameraCount = n;
    // After the wipe the handle is 0, which termMonitorSound would take for a playing sound. It
    // has to be -1 before the first select, which calls that function.
    m->sound = -1;
    termMonitorSelect(0);
    return 1;
}

void* termMonitorGetWatcher() {
    const i32 slot = static_cast<i32>(termIsUiClock());
    // Asking for the watcher also makes this clock's slot the current one.
    if (termModeSelect(slot) != &g_termMonitorMode) return nullptr;
    TermMonitorState* m = monitorIn(slot);
    return m ? m->watcher.get() : nullptr;
}

void termMonitorPan(void* watcher, f32* angleA, f32* angleB) {
    TermMonitorState* m = termMonitorState();
    if (!m || !watcher || m->watcher.get() != watcher) return;
    // The turn shrinks with the field of view, so steering stays fine when zoomed in: at 60 a
    // steer of 12 turns by 12, at 5 by 1.
    if (angleA) *angleA += m->fov / 60.0f * m->steerY;
    if (angleB) *angleB -= m->fov / 60.0f * m->steerX;
}

void termMonitorSelect(i32 index) {
    TermMonitorState* m = termMonitorState();
    if (!m || m->cameraCount <= 0) return;
    // Ends the old camera's picture. The view is then free, and termMonitorModeUpdate starts it
    // again for the new camera once its blocks are in.
    camRemoteViewReset();
    // Wraps by one table length, enough for the previous and next buttons: with 4 cameras, -1
    // becomes 3 and 4 becomes 0.
    if (index < 0) index += m->cameraCount;
    else if (index >= m->cameraCount) index -= m->cameraCount;
    m->camera = index;
    m->watcher = lvGetTaggedData(cameraRow(m, index)[0]);
    m->fov = 60.0f;
    // Anything from 1.0 up shows as no signal, so the picture stays hidden until this has run down
    // past 1.0.
    m->staticLevel = 1.1f;
    m->noise = 127.0f;
    m->blockStep = 0;
    m->loading = 1;
    m->noiseOffset = static_cast<f32>(randNext() & 0xFFFF) / 65536.0f * 256.0f;
    termMonitorSound(2);
}

void termMonitorSound(i32 index) {
    TermMonitorState* m = termMonitorState();
    if (!m || index < 0 || index > 2) return;
    // The old sound fades instead of being cut, and the handle is then dropped so that it is not
    // faded twice.
    if (m->sound >= 0) soundFadeOut(&m->sound, 1.0f, 0.4f, nullptr);
    m->sound = -1;
    if (MONITOR_SOUNDS[index] != -1) m->sound = soundPlay(MONITOR_SOUNDS[index]);
}

// Called once per update while loading is set; returns 1 when the camera's blocks are dealt with.
// Without a camera row it returns 1 at once, so the caller does not wait for nothing.
u32 termMonitorStream() {
    TermMonitorState* m = termMonitorState();
    const i32* row = cameraRow(m, m ? m->camera : 0);
    if (!row) return 1;
    // Touches the whole list on each call, so blocks fetched in earlier steps are marked as in use
    // while the later ones load.
    for (i32 k = 0; k < 3 && row[2 + k] != -1; ++k) bgStreamTouchBlock(row[2 + k]);
    if (bgStreamIsBusy()) return 0;
    if (m->blockStep >= 3 || row[2 + m->blockStep] == -1) {
        m->loading = 0;
        termMonitorSound(m->watcher && propWatcherIsOn(m->watcher.get()) ? 0 : 1);
        return 1;
    }
    const i32 block = row[2 + m->blockStep];
    // At most one block is requested per call, and the busy test above holds back the next. For
    // blocks 12, 15, -1 it asks for 12, then 15, and a third call that finds the streamer idle
    // finishes.
    if (!bgStreamIsBlockLoaded(block)) bgStreamLoadBlock(block, 0);
    ++m->blockStep;
    return 0;
}

void termMonitorModeUpdate(TerminalState* state, i32 event, i32 ticks) {
    TermMonitorState* m = termMonitorState();
    if (!m || !state) return;
    void* w = m->watcher.get();
    // Cleared on each update, so termMonitorPan turns the camera only while a drag is going on.
    m->steerX = m->steerY = 0.0f;
    m->hovered = -1;
    // The gaps between buttons hit nothing: x 46 to 48 lies between the first two.
    if (state->cursorY >= 210.0f && state->cursorY <= 242.0f)
        for (i32 i = 0; i < 5; ++i)
            if (state->cursorX >= BUTTON_X0[i] && state->cursorX < BUTTON_X0[i] + 32) m->hovered = i;
    f32 zoom = 0.0f;
    if (event == 2) {
        m->manualTicks = 0;
        if (m->held == 1) {
            // The cursor's distance from the grab point becomes the steering, and the cursor is
            // then put back. Grabbed at 100 and moved to 106, it steers by 6 and returns to 100.
            m->steerX = state->cursorX - m->grabX;
            m->steerY = state->cursorY - m->grabY;
            state->cursorX = m->grabX, state->cursorY = m->grabY;
        } else if (m->held == 2) {
            zoom = -0.75f;
        } else if (m->held == 3) {
            zoom = 0.75f;
        }
    } else if (event == 3) {
        m->held = 0;
        m->grabX = state->cursorX, m->grabY = state->cursorY;
        m->manualTicks = 0;
        switch (m->hovered) {
        case 0:
            releaseManual(m);
            termMonitorSelect(m->camera - 1);
            break;
        case 1:
            if (w && propWatcherIsOn(w)) {
                termMonitorSound(1);
                propWatcherSwitchOff(static_cast<PropRecord*>(propWatcherObject(w)));
            } else if (w) {
                termMonitorSound(0);
                propWatcherSwitchOn(static_cast<PropRecord*>(propWatcherObject(w)), 0);
            }
            break;
        case 2: m->held = 2; break;
        case 3: m->held = 3; break;
        case 4:
            releaseManual(m);
            termMonitorSelect(m->camera + 1);
            break;
        default:
            // The first press on the picture takes manual control, state 4. A further press, with
            // the camera already in that state, starts the drag.
            if (w && propWatcherGetState(w) == 3) propWatcherSetState(w, 4, 1);
            else if (w && propWatcherGetState(w) == 4) m->held = 1;
            break;
        }
        // The previous and next buttons may have chosen another camera, so the watcher is read
        // again.
        w = m->watcher.get();
    }
    const i32 st = w ? propWatcherGetState(w) : -1;
    if (st == 4) {
        // Control lapses after 300 updates without a press or hold, since both reset the count.
        if (++m->manualTicks > 300) propWatcherSetState(w, 3, 1);
    } else if (st != 3) {
        // Outside states 3 and 4 the zoom is overridden, and the view widens back to 60.
        zoom = 0.75f;
    }
    // At 0.75 per tick the way from 60 down to 5 takes about 74 ticks.
    m->fov += static_cast<f32>(gameTicks) * zoom;
    m->fov = m->fov < 5.0f ? 5.0f : (m->fov > 60.0f ? 60.0f : m->fov);
    state->idleTicks = 0;
    (void)ticks;
    if (!m->loading || termMonitorStream()) {
        m->loading = 0;
        PropRecord* object = w ? static_cast<PropRecord*>(propWatcherObject(w)) : nullptr;
        // A camera tag without an object shows no signal.
        if (object && camRemoteViewIsFree()) {
            // No corner picture of its own; applied again whenever it is started.
            CameraSetup* setup = camSetupAddress(CAM_SETUP_THROUGH_OBJECT);
            setup->flags |= CAMSETUP_NO_REMOTE_PICTURE | CAMSETUP_REAPPLY;
            camRemoteViewStart(setup, FLT_MAX, object);
            camRemoteViewSetDrawHook(alphaFill);
            camRemoteViewSetFlags(0, 0x4000);
        }
        if (object) {
            // From 1.1 the level falls below 1.0 after 5 ticks, when the picture appears, and
            // reaches 0 after 53.
            const f32 step = static_cast<f32>(gameTicks) / 48.0f;
            m->staticLevel = m->staticLevel > step ? m->staticLevel - step : 0.0f;
        } else {
            m->staticLevel = 1.1f;
        }
        m->time += static_cast<f32>(gameTicks) / 60.0f;
    } else {
        m->staticLevel = 1.1f;
    }
    if (s_monitorDesc && s_monitorDesc->hook && w) s_monitorDesc->hook.get()(w, m->staticLevel >= 1.0f ? 1 : 0);
    camRemoteViewSetFov(m->fov);
}

void termMonitorModeDraw(TerminalState* state) {
    TermMonitorState* m = termMonitorState();
    if (!m || !state) return;
    const TermMonitorDesc* d = s_monitorDesc;
    termDrawZoneFrame(state, 8, 20, 248, 248, d ? d->title : 0, -1.0f);
    const i32 depth = dlSetDepthMode(0), blend = dlSetBlendMode(1);
    void* w = m->watcher.get();
    const i32 st = w ? propWatcherGetState(w) : -1;
    i32 stateText = 0;
    // Covers loading, a tag without a watcher and a watcher without an object; the first and last
    // keep the level at 1.1.
    if (m->staticLevel >= 1.0f || !w) {
        termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x00000080u);
        stateText = d ? d->noSignal : 0;
    } else {
        // Strength the noise settles at: 16 normally, 80 in state 0 and 110 in state 1.
        f32 target = 16.0f;
        if (st == 0) target = 80.0f;
        else if (st == 1) {
            target = 110.0f;
            if (m->noiseOffset >= 0.001f) m->noiseOffset *= std::pow(1.04f, static_cast<f32>(gameTicks));
            else m->noiseOffset = static_cast<f32>(randFxFloat());
            if (m->noiseOffset > 256.0f) m->noiseOffset -= 256.0f;
        } else {
            m->noiseOffset = 0.0f;
        }
        const f32 step = 2.5f * static_cast<f32>(gameTicks);
        // Moves by 2.5 per tick and lands exactly on the target when closer than one step, so it
        // does not swing around it. From 127 down to 16 takes 45 ticks.
        m->noise = std::fabs(target - m->noise) <= step ? target : m->noise + (target > m->noise ? step : -step);
        const i32 picture = camRemoteViewGetTexture();
        dlSetTexture(picture);
        dlDrawVavRectF(0.0f, 0.0f, 256.0f, 256.0f, 0, 0, 256 * 16, 256 * 16, 0x7F7F7F7Fu);
        termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x00000040u);
        dlSetBlendMode(2);
        // A second, fainter copy of the picture slides up to 2 units to either side, giving a
        // ghost image over the steady one.
        const f32 wobble = std::sin(m->time * 4.3982296f) * 2.0f;
        dlSetTexture(picture);
        dlDrawVavRectF(wobble, 0.0f, 256.0f + wobble, 256.0f, 0, 0, 256 * 16, 256 * 16, 0x40404040u);
        termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x7F7F7F08u);
        noiseRect(156, termWithAlpha(0x7F7F7F00u, static_cast<i32>(m->noise)));
        dlSetBlendMode(3);
        noiseRect(498, termWithAlpha(0x7F7F7F00u, static_cast<i32>(m->noise)));
        dlSetBlendMode(1);
        // Black laid over the picture, its alpha following the static level: 64 at a level of 0.5
        // and 0 once the static is gone, so the picture fades in.
        termFillRect(0.0f, 0.0f, 256.0f, 256.0f, termWithAlpha(0, static_cast<i32>(m->staticLevel * 128.0f)));
        stateText = d && st >= 0 && st <= 4 ? d->stateTexts[st] : 0;
    }
    if (d)
        for (i32 i = 0; i < 5; ++i) termDrawSprite(30.0f + 35.0f * i, 226.0f, d->buttons[i][0], 0x80, 16.0f);
    const i32 font = textSetFont(29);
    const i32* row = cameraRow(m, m->camera);
    if (row && row[1]) textDrawShadowed(12.0f, 24.0f, textGet(row[1]), 0x50505000u, 0x80);
    if (stateText) textDrawShadowed(12.0f, 38.0f, textGet(stateText), 0x50505000u, 0x80);
    if (d && m->hovered >= 0) textDrawShadowed(12.0f, 194.0f, textGet(d->buttons[m->hovered][1]), 0x50505000u, 0x80);
    // Font, depth, blend and scissor are handed back as the caller had them or reset, since other
    // terminal drawing follows with its own settings.
    textSetFont(font);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
    termResetScissor();
}
