// Terminals as world objects: the level's definition, the behaviour the props module installs,
// use and arrival, leaving, the pool of screen textures, each terminal's update and paint, the
// screen frame, the level hooks and the checkpoint.
#include "hud/terminals/termint.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/font.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "game/save.h"
#include "hud/terminal.h"
#include "hud/terminalprop.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "player/player.h"
#include "player/playerstation.h"
#include "props/motion.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// A texture entry of -1 marks an empty slot, so termScreenTextureCount gives 0 and
// termTakeScreenTexture hands out -1 until termResetAfter has created the textures.
TermGlobals g_term = {nullptr, nullptr, nullptr, 0, 0, -1, {-1, -1, -1, -1}, {0, 0, 0, 0}, nullptr, 0, 0,
                      TERM_NO_HOLD, -1, nullptr, 0, -1000, 0};

namespace {

constexpr i32 TERM_MAX_TEXTURES = 4;
constexpr i32 DEF_INFO_DEVICE = 848;
constexpr i32 CONTROLS_STANCE_WORD = 66;  // of the player's settings block
constexpr i32 DEF_ENDC_SCREEN = 408;
constexpr i32 DEF_FAR_STAND = 695;
constexpr i32 DEF_NO_HINT = 827;
constexpr i32 DEF_SIDE_A = 862;
constexpr i32 DEF_SIDE_B = 918;
constexpr i32 SPRITE_SCAN_LINES = 39;
constexpr i32 SPRITE_BUSY = 408;
constexpr i32 SPRITE_NO_DROP = 409;
constexpr u32 PROP_FLAG_DAMAGEABLE = 0x10;
constexpr u32 PROP_FLAG_TERMINAL = 0x4;
constexpr u32 PROP_FLAG2_TERMINAL = 0x2000000;

// The terminal records of the level's objects, handed out as the objects install.
TerminalState s_states[64];
// Entries below this count are handed out. Setting it to 0 in termResetBefore is all that frees
// the pool: termStateOf then rejects pointers left over from the previous objects.
i32 s_statesUsed;

// A prop that already has an extension keeps it, uncleared. Otherwise the next pool entry is
// zeroed and attached. Once all 64 are taken the result is null, and termBehaviourInstall then
// leaves the prop without callbacks.
TerminalState* allocState(PropRecord* prop) {
    if (prop->ext) return static_cast<TerminalState*>(prop->ext.get());
    if (s_statesUsed >= static_cast<i32>(sizeof s_states / sizeof s_states[0])) return nullptr;
    TerminalState* s = &s_states[s_statesUsed++];
    std::memset(s, 0, sizeof *s);
    prop->ext = s;
    return s;
}

constexpr u32 TERM_USER_IGNORES = 0xFFBFFFFFu;  // every noticeable event but 0x400000

// The character's ignored-event mask: the noticeable-event kinds the event service does not
// deliver to it.
void setIgnoredEvents(u32 userHandle, u32 mask) {
    PropRecord* p = userHandle ? propFindByHandle(userHandle) : nullptr;
    if (ChrRecord* c = chrRecordOf(p)) c->word2708 = mask;
}

CameraRecord* activeView() {
    PlayerRecord* p = playerGetActive();
    return p ? playerGetView(p) : nullptr;
}

// The cursor position lies 2 units inside the top left corner of a 16-unit sprite: at (100, 50)
// the sprite covers 98 to 114 across and 48 to 64 down. Sprite -1 draws nothing, which is how the
// saver hides the cursor.
void drawCursor(i32 sprite, const TerminalState* s, const TerminalStyle* st) {
    if (sprite == -1) return;
    guiDrawSpriteRect(s->cursorX - 2.0f, s->cursorY - 2.0f, s->cursorX + 14.0f, s->cursorY + 14.0f, sprite,
                      st ? st->iconColour : 0x7F7F7F80u);
}

}  // namespace

// ---- Small shared pieces ---------------------------------------------------------------------

i32 termTicks() { return g_term.uiClock ? frameStep : gameTicks; }
i32 termLevelClock() { return static_cast<i32>(gameLevelTicks); }
void termKeepActive(PropRecord* prop) {
    if (prop) prop->frameFlags |= PROP_FRAME_KEEP_ACTIVE;
}
// Reverses the four bytes, which moves an alpha held in the top byte to the bottom: 0x14808080
// becomes 0x80808014. Applying it twice gives the first value back.
u32 termByteSwap(u32 c) { return (c >> 24) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u) | (c << 24); }
// Alpha is the lowest byte and is clamped before it is merged, so 300 becomes 255 and -5 becomes 0
// instead of spilling into the colour bytes.
u32 termWithAlpha(u32 colour, i32 alpha) {
    return (colour & 0xFFFFFF00u) | static_cast<u32>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}
void termPlayerSay(i32 line, f32 delay) {
    PlayerRecord* p = playerGetActive();
    if (p && p->chrProp) chrSay(-1, p->chrProp.get(), static_cast<u32>(line), 15.0f, 7, delay, nullptr, 0, 0, nullptr, -1, -1.0f);
}

Vector3 termPositionOf(const TerminalState* state) {
    const PropRecord* p = state ? state->owner.get() : nullptr;
    return p ? Vector3{p->position[0], p->position[1], p->position[2]} : Vector3{0.0f, 0.0f, 0.0f};
}
void termFillRect(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(-1);
    dlDrawRectF(x0, y0, x1, y1, colour);
}
void termLines(const i32 (*lines)[4], i32 count, u32 colour) {
    if (count <= 0) return;
    dlSetTexture(-1);
    const u32 c = dlRgbaToArgb(colour);
    // Two vertices per line are announced up front, so the batches below must add up to exactly
    // count lines: 40 lines go out as 16, 16 and 8, under one announcement of 80 vertices.
    dlBegin(4, 130, 2, 2 * count, -1);
    constexpr i32 AT_ONCE = 16;  // lines converted and written at a time
    for (i32 from = 0; from < count; from += AT_ONCE) {
        const i32 n = count - from < AT_ONCE ? count - from : AT_ONCE;
        f32 xy[4 * AT_ONCE];
        for (i32 i = 0; i < n; ++i) {
            const i32* l = lines[from + i];
            f32* o = xy + 4 * i;
            o[0] = static_cast<f32>(l[0]), o[1] = static_cast<f32>(l[1]);
            o[2] = static_cast<f32>(l[2]), o[3] = static_cast<f32>(l[3]);
        }
        dlVerticesScreenXY(2 * n, xy, 0.0f, c);
    }
    dlEnd();
}

// The extension pointer may belong to something other than a terminal, so it is accepted only when
// it equals the address of a handed-out pool entry. Callers treat null as "not a terminal" and
// return.
TerminalState* termStateOf(PropRecord* prop) {
    if (!prop || !prop->ext) return nullptr;
    for (i32 i = 0; i < s_statesUsed; ++i)
        if (&s_states[i] == prop->ext.get()) return &s_states[i];
    return nullptr;
}

namespace {
// The level places an object after its behaviour installed: the placement is taken from the
// object once it is there.
const u32* placementOf(TerminalState* state) {
    if (!state) return nullptr;
    if (!state->placement && state->owner && state->owner->placement)
        state->placement = static_cast<const u32*>(state->owner->placement.get());
    return state->placement.get();
}
}  // namespace

u32 termTagOf(const TerminalState* state) {
    // Reading the tag may fill in the state's cached placement pointer, hence the cast away from
    // const.
    const u32* p = placementOf(const_cast<TerminalState*>(state));
    return p ? p[0] : 0;
}

// The first match in install order wins. A state whose object has no placement yet reads as tag 0,
// so a search for 0 can return such a state.
TerminalState* termFindByTag(u32 tag) {
    for (i32 i = 0; i < s_statesUsed; ++i)
        if (termTagOf(&s_states[i]) == tag) return &s_states[i];
    return nullptr;
}

// ---- The module's calls ------------------------------------------------------------------------

void termSetScreenCount(i32 n) {
    // More than three would make five textures for four slots.
    g_term.screenCount = n < 0 ? 0 : (n > TERM_MAX_TEXTURES - 1 ? TERM_MAX_TEXTURES - 1 : n);
}

// The two forms ask opposite questions: null asks whether no terminal is in use, a state asks
// whether that one is.
u32 termIsActive(TerminalState* state) {
    if (!state) return g_term.active ? 0 : 1;
    return g_term.active && g_term.active->ext.get() == state ? 1 : 0;
}

PropRecord* termGetActive() { return g_term.active; }
u32 termButtonLatch() { return g_term.latch; }

TerminalDef* termSetDefinition(TerminalDef* def) {
    TerminalDef* old = g_term.def;
    g_term.def = def;
    return old;
}
TerminalDef* termGetDefinition() { return g_term.def; }

// Sets only the pointer and the clock choice. The station, the camera hold and the user's event
// mask are left alone, unlike the route through termActivate and termArrive.
void termSetActive(PropRecord* prop, u32 uiClock) {
    g_term.active = prop;
    g_term.uiClock = uiClock ? 1 : 0;
}
u32 termIsUiClock() { return g_term.uiClock; }

void termExit(u32 arg) {
    PropRecord* active = g_term.active;
    if (!active) return;
    if (TerminalDef* d = g_term.def) {
        // On leaving, each zone with an enable hook loses its bit in the pages that have been
        // shown: with such a hook on zone 1 alone, mask 0b0111 becomes 0b0101. The unshown marker
        // is skipped because clearing bits in it would turn it into an ordinary mask.
        for (i32 i = 0; i < d->pageCount && d->pages; ++i) {
            TerminalPage* page = d->pages.get()[i].get();
            if (!page || page->mask == TERM_PAGE_UNSHOWN || page->mask == 0) continue;
            for (i32 z = 0; z < d->zoneCount && z < TERM_MAX_ZONES; ++z)
                if ((page->mask & (1u << z)) && d->zones.get()[z].enable) page->mask &= ~(1u << z);
        }
    }
    // Cleared before the mode closes and the exit hook runs, so both find no active terminal, and
    // a call of termExit from inside the hook returns at once.
    g_term.active = nullptr;
    PlayerRecord* player = playerGetActive();
    if (player) playerSetMovemode(player, 2);
    // With the ready stance set in the player's settings the follow camera goes back to where
    // it stood before the terminal framed it; room 0 is "none found" and leaves the room as it
    // is. Without a settings block (no profile) the word reads as 0.
    CameraRecord* view = player ? player->view.get() : nullptr;
    if (view && player->controlsBlock && player->controlsBlock.get()[CONTROLS_STANCE_WORD] == 1) {
        view->position = view->savedPosition;
        view->lookDirection = view->savedLook;
        if (view->savedRoom != 0) view->room = view->savedRoom;
    }
    termModeClose(1, 0);
    if (TerminalDef* d = g_term.def)
        if (d->exit) d->exit.get()(arg);
    // Mask 0 lets every event kind reach the user again. This has to come before the handle is
    // zeroed, or the character would stay deaf to events after leaving.
    setIgnoredEvents(g_term.user, 0);
    g_term.user = 0;
    // The hold is given back once and then marked as none, so a later exit cannot release the same
    // event a second time.
    if (g_term.cameraHold != TERM_NO_HOLD) {
        eventRelease(g_term.cameraHold);
        g_term.cameraHold = TERM_NO_HOLD;
    }
}

// Returns the hint text and fills whichever outputs are not null. An open mode replaces the
// terminal's text with its own, or with 654 when it has none, but the sprite stays the terminal's.
// Without an active terminal the result is 0 and the outputs are untouched.
i32 termGetHint(i32* sprite, i32* kind) {
    TerminalState* s = termStateOf(g_term.active);
    if (!s) return 0;
    if (sprite) *sprite = s->hintSprite;
    const TerminalMode* mode = termModeIsOpen(0) ? termModeSelect(0) : nullptr;
    if (!mode) {
        if (kind) *kind = 49;
        return s->hintText;
    }
    if (kind) *kind = 52;
    return mode->hint ? mode->hint : 654;
}

// ---- Behaviour -------------------------------------------------------------------------------------

void termBehaviourInstall(PropRecord* prop, const void* placement) {
    if (!prop) return;
    TerminalState* s = allocState(prop);
    if (!s) return;
    // This may still be null when the object has not been placed yet. placementOf then picks the
    // pointer up from the owner at a later call, which is why the owner is recorded below.
    if (!placement) placement = prop->placement.get();
    propSetCallback(prop, 8, termPropPaint);
    propSetCallback(prop, 4, termPropUpdate);
    // A prop that is already damageable keeps the damage handler it has; only the others get the
    // motion one.
    if (!(prop->flags & PROP_FLAG_DAMAGEABLE)) {
        prop->flags |= PROP_FLAG_DAMAGEABLE;
        propSetDamageHandler(prop, motionPropOnDamage);
    }
    prop->flags |= PROP_FLAG_TERMINAL;
    prop->placeFlags |= PROP_FLAG2_TERMINAL;
    s->placement = static_cast<const u32*>(placement);
    s->owner = prop;
    // The tag is read through the placement and owner, so both must be set first. A screen of this
    // definition tagged ENDC is painted and updated but gets no use callback, so the player cannot
    // start it.
    if (!(prop->def == DEF_ENDC_SCREEN && termTagOf(s) == termTag("ENDC"))) propSetCallback(prop, 0, termActivate);
    // Dividing by 2^32 scales the random number to the range 0 to 1, so each cursor starts
    // somewhere between 25 and 225 on the 256-unit screen.
    s->cursorX = 25.0f + 200.0f * (static_cast<f32>(randNext()) / 4294967296.0f);
    s->cursorY = 25.0f + 200.0f * (static_cast<f32>(randNext()) / 4294967296.0f);
    s->owner = prop;
    // One past the limit that termPropPaint tests, so a terminal whose style has a saver shows it
    // from the first paint.
    s->idleTicks = TERM_IDLE_SAVER + 1;
    s->entryText = -1;
    s->typingSound = -1;
    s->screenTexture = -1;
    s->box[0] = -1.0f;
    s->tooltipOffset = -20;
    // The level's hook runs after the defaults above and can replace them. The hint text and
    // sprite are assigned after it, so values it gives those two fields are overwritten.
    if (TerminalDef* d = g_term.def)
        if (d->install) {
            Vector3 at = termPositionOf(s);
            d->install.get()(s, &at);
        }
    propSetCallback(prop, 12, termPropSave);
    if (prop->def == DEF_NO_HINT) {
        s->hintText = 0, s->hintSprite = 0;
    } else if (prop->def == DEF_SIDE_B) {
        s->hintText = 4505, s->hintSprite = 51;
    } else {
        s->hintText = 652, s->hintSprite = 50;
    }
}

void terminalPropInstall(PropRecord* prop, i32) { termBehaviourInstall(prop, nullptr); }

// Using a terminal only prepares it: the prop is kept as pending while the player is sent to the
// station, and it becomes active when termArrive is called back. A refusal by the use gate returns
// before anything has changed.
void termActivate(PropRecord* prop, i32 user) {
    if (!prop) return;
    if (TerminalDef* d = g_term.def)
        if (d->useGate && !d->useGate.get()(prop)) return;
    // The standing point lies this far in front of the screen, and the player faces back along the
    // same line. With yaw 0 the point is 1.1 further along z and the facing is 180 degrees; the
    // three definitions below are turned by 90, so theirs is 1.1 along x with a facing of 270.
    const f32 distance = prop->def == DEF_FAR_STAND ? 1.75f : 1.1f;
    f32 h = prop->yaw;
    if (prop->def == DEF_NO_HINT || prop->def == DEF_SIDE_A || prop->def == DEF_SIDE_B) h += 90.0f;
    g_term.user = static_cast<u32>(user);
    setIgnoredEvents(g_term.user, TERM_USER_IGNORES);
    g_term.pending = prop;
    g_term.latch = 1;
    const f32 r = h * 0.017453292f;
    const f32 point[3] = {prop->position[0] + std::sin(r) * distance, prop->position[1] - 1.0f,
                          prop->position[2] + std::cos(r) * distance};
    PlayerRecord* player = playerGetActive();
    playerEnterStation(0x200000, 4, point, h + 180.0f, nullptr, 0.0f, FLT_MAX, termArrive);
    if (player) player->stationMessage = 578;
}

// The hold filled in here is the one termExit releases. If a reset has cleared the pending prop in
// the meantime, the active terminal becomes null and the camera is left alone.
void termArrive(u32) {
    g_term.active = g_term.pending;
    if (g_term.active) camFocusOnProp(g_term.active, 0, &g_term.cameraHold);
}

void termMoveModeTick() {}

void termPropUpdate(PropRecord* prop, i32) {
    TerminalState* s = termStateOf(prop);
    if (!s) return;
    const i32 ticks = termTicks();
    const i32 font = textSetFont(TERM_FONT);
    // The countdown stops at 0: 5 ticks left less a step of 8 gives 0, not -3.
    s->openTicks = s->openTicks - ticks < 0 ? 0 : s->openTicks - ticks;
    termPropInput(prop, ticks);
    termHoverTick(prop, ticks);
    // The focus is renewed at each update while the terminal runs on level time. On the interface
    // clock the camera is not touched.
    if (prop == g_term.active && !g_term.uiClock) camFocusOnProp(prop, 0, &g_term.cameraHold);
    textSetFont(font);
    const TerminalPage* page = s->page.get();
    // Asked for again at each update, as long as the text is still being typed or the page wants
    // to stay painted.
    if ((page && (page->flags & TERM_PAGE_KEEP_PAINTED)) || !s->typingDone) termKeepActive(prop);
}

void termPropPaint(PropRecord* prop, i32) {
    TerminalState* s = termStateOf(prop);
    if (!s) return;
    const TerminalDef* d = g_term.def;
    // The gate is tested before any drawing state is changed, so this early return has nothing to
    // put back.
    if (d && d->paintGate && !d->paintGate.get()(prop)) return;
    i32 scissor[4];
    dlGetScissor(&scissor[0], &scissor[1], &scissor[2], &scissor[3]);
    const i32 blend = dlGetBlendMode();
    const i32 depth = dlSetDepthMode(0);
    const TerminalStyle* st = termStyle();
    i32 cursor = st ? st->cursorSprite : -1;
    const i32 font = textSetFont(TERM_FONT);
    s->screenTexture = termTakeScreenTexture(prop);
    // A texture made the target brings its whole square as scissor rectangle. Without one the
    // rectangle is narrowed to the screen's square on the target drawn into so far.
    if (s->screenTexture < 0) dlSetScissor(0, 0, 255, 255);
    dlSetRenderTarget(s->screenTexture);
    // The target can refuse the texture. Drawing would then land on the previous target, so the
    // scissor is narrowed to keep it inside the 256-unit square.
    if (s->screenTexture >= 0 && dlGetRenderTarget() != s->screenTexture) dlSetScissor(0, 0, 255, 255);
    // Word 9 of the placement selects which texture of the model shows the screen. Without a
    // placement or a model the picture is still painted but not attached.
    if (const u32* placement = placementOf(s); placement && prop->model)
        obSetInstanceTexture(prop->model.get(), static_cast<i32>(placement[9]), s->screenTexture);
    dlSetColourWriteMode(2);
    dlSetBlendMode(1);
    termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x00000080u);
    dlSetColourWriteMode(1);
    const TerminalSaver* saver = st ? st->saver.get() : nullptr;
    // Past the idle limit the saver replaces the whole page, and the cursor is switched off with
    // it. A style without a saver goes on showing its page however long it is idle.
    if (saver && s->idleTicks > TERM_IDLE_SAVER) {
        if (saver->draw) saver->draw.get()();
        cursor = -1;
    } else {
        if (st && st->backgroundSprite >= 0) {
            // The grey level is copied into all three colour bytes: 0x40 gives 0x4040407F.
            const u32 g = st->backgroundGrey & 0xFFu;
            guiDrawSpriteRect(0.0f, 0.0f, 256.0f, 256.0f, st->backgroundSprite, g << 24 | g << 16 | g << 8 | 0x7Fu);
        }
        // Only the active terminal can have a mode drawn. When the mode reports that it drew, the
        // page, its text and its zones are left out for this paint.
        if (prop == g_term.active && termModeDraw(s, &cursor, static_cast<i32>(g_term.uiClock))) {
            termResetScissor();
        } else {
            const TerminalPage* page = s->page.get();
            termHoldBegin(!(page && page->draw));
            termDrawTextBox(s);
            if (page && page->draw) page->draw.get()(s, &cursor);
            termDrawZones(s);
            termHoldEnd();
            termResetScissor();
            // Drawn after the hold has ended and the scissor is reset, so the tooltip lies over
            // the zones and is not cut off at the edge of one.
            termTooltipDraw(s);
        }
    }
    termDrawScreenFrame(cursor, s, depth);
    textSetFont(font);
    // The view's own drawing goes on after the screens: its scissor and blend come back.
    dlSetScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    dlSetBlendMode(blend);
}

// Closes a screen begun by termPropPaint or termBeginScreenRender: draws what lies over the
// content, then gives back the render target, write mode and depth mode. With a null state, the
// cursor and scan lines are left out, but the shading, border and hand-back still happen.
void termDrawScreenFrame(i32 cursorSprite, TerminalState* s, i32 depthMode) {
    const TerminalStyle* st = termStyle();
    if (s) {
        // The dragged icon appears from 20 ticks on, so a quick click does not flash it. It is
        // drawn faintly under the cursor, with the no-drop sprite over it where termCanDrop
        // refuses.
        if (const TerminalIcon* icon = s->dragged.get(); icon && s->dragTicks >= 20) {
            termDrawSprite(s->cursorX, s->cursorY, icon->sprite, 0x28, 16.0f);
            if (!termCanDrop(s)) termDrawSprite(s->cursorX, s->cursorY, SPRITE_NO_DROP, 0x80, 16.0f);
        }
        drawCursor(cursorSprite, s, st);
        // Despite its name, this colour is laid over the page and the cursor, not behind them.
        // Zero leaves the step out.
        if (st && st->backgroundColour) {
            dlSetBlendMode(1);
            termFillRect(0.0f, 0.0f, 256.0f, 256.0f, st->backgroundColour);
        }
        const i32 texture = guiGetSpriteTexture(SPRITE_SCAN_LINES);
        const f32 th = static_cast<f32>(texture >= 0 ? dlGetTextureHeight(texture) : 4);
        // Each strip is twice as high as the texture: a height of 4 gives strips of 8 units. The
        // fallback to 4 keeps the height above zero, without which the division and the loop below
        // would break.
        const f32 strip = 2.0f * (th > 0.0f ? th : 4.0f);
        const i32 blend = dlSetBlendMode(11);
        // The lines flicker between alpha 5 and alpha 8 every 3 level ticks: ticks 0 to 2 use 8,
        // ticks 3 to 5 use 5. Since this follows the level clock, the flicker stops when that
        // clock stands still.
        const u32 colour = ((termLevelClock() / 3) & 1) ? 0x00000005u : 0x00000008u;
        // The strips go down the screen in one draw.
        const i32 strips = static_cast<i32>((255.0f - s->scanOffset) / strip) + 1;
        const i16 tw = static_cast<i16>((texture >= 0 ? dlGetTextureWidth(texture) : 16) * 16);
        const i16 tv = static_cast<i16>(th * 16.0f);
        dlBeginQuads(146, 2, strips * 4, texture);
        for (f32 y = s->scanOffset; y < 255.0f; y += strip) dlQuadVtx2D(0.0f, y, 256.0f, y + strip, 0, 0, tw, tv, colour);
        dlEnd();
        dlSetBlendMode(blend);
        // The lines drift upwards by the elapsed ticks and wrap by one strip. With strips of 8,
        // offset -7 less 2 ticks is -9, which becomes -1; the pattern repeats every strip, so no
        // jump is seen.
        s->scanOffset -= static_cast<f32>(termTicks());
        if (s->scanOffset <= -strip) s->scanOffset += strip;
    }
    dlSetBlendMode(1);
    dlSetTexture(-1);
    dlDrawRectGradF(0.0f, 0.0f, 256.0f, 256.0f, termByteSwap(0x14808080u), termByteSwap(0x14808080u),
                    termByteSwap(0x14000000u), termByteSwap(0x14000000u));
    static const i32 BORDER[4][4] = {{0, 0, 255, 0}, {0, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 255, 255}};
    termLines(BORDER, 4, 0x000000FFu);
    dlSetRenderTarget(-1);
    dlSetColourWriteMode(1);
    dlSetDepthMode(depthMode);
}

// Begins a screen for a caller that draws its own content. The returned depth mode must be handed
// to termDrawScreenFrame, which restores it. Write mode 2 stays set on return, so the caller has
// to choose the mode for its content, as termPropPaint does.
i32 termBeginScreenRender(PropRecord* prop, i32* texture, i32 slot) {
    const i32 t = termTakeScreenTexture(prop);
    if (texture) *texture = t;
    dlSetRenderTarget(t);
    if (prop && prop->model) obSetInstanceTexture(prop->model.get(), slot, t);
    dlSetScissor(0, 0, 255, 255);
    const i32 depth = dlSetDepthMode(0);
    dlSetColourWriteMode(2);
    dlSetBlendMode(1);
    return depth;
}

// ---- Screen textures ------------------------------------------------------------------------------

i32 termScreenTextureCount() {
    // Counts the filled slots up to the first empty one, so textures must be packed from slot 0:
    // {5, 6, -1, 7} counts as 2.
    i32 n = 0;
    while (n < TERM_MAX_TEXTURES && g_term.textures[n] >= 0) ++n;
    return n;
}
i32 termScreenTexture(i32 slot) { return slot >= 0 && slot < TERM_MAX_TEXTURES ? g_term.textures[slot] : -1; }

// Slot 0 goes to the nearest terminal, the others move on from the last slot used. With four
// textures and no nearest terminal among the callers, the slots run 1, 2, 3, 0 and then 1 again.
// With a single texture the slot is always 0.
i32 termTakeScreenTexture(PropRecord* prop) {
    const i32 count = termScreenTextureCount();
    if (count == 0) return -1;
    if (g_term.paints >= count) g_term.paints = 0, g_term.lastSlot = 0;
    i32 slot;
    if (prop == g_term.nearest || g_term.lastSlot >= count - 1) slot = 0;
    else slot = g_term.lastSlot + 1;
    g_term.lastSlot = static_cast<u8>(slot);
    // Remembered so that termFrameBegin can choose the next nearest terminal among those that were
    // painted.
    g_term.slotOwner[slot] = prop ? prop->handle : 0;
    ++g_term.paints;
    return g_term.textures[slot];
}

// Must run before the frame's paints: it restarts the slot order and picks the nearest terminal
// from the owners the last paints recorded. On the interface clock the active terminal takes that
// place whatever its distance. Without a view the earlier choice stays.
void termFrameBegin() {
    g_term.paints = 0;
    g_term.lastSlot = 0;
    if (g_term.uiClock && g_term.active) {
        g_term.nearest = g_term.active;
    } else if (const CameraRecord* view = activeView()) {
        PropRecord* best = nullptr;
        f32 bestD = 0.0f;
        for (u32& h : g_term.slotOwner) {
            if (!h) continue;
            PropRecord* p = propFindByHandle(h);
            if (!p) {
                h = 0;
                continue;
            }
            const f32 dx = p->position[0] + p->centreOffset[0] - view->position.x;
            const f32 dy = p->position[1] + p->centreOffset[1] - view->position.y;
            const f32 dz = p->position[2] + p->centreOffset[2] - view->position.z;
            // The squared distance is enough for comparing, so no root is taken. On a tie the
            // lower slot wins.
            const f32 d = dx * dx + dy * dy + dz * dz;
            if (!best || d < bestD) best = p, bestD = d;
        }
        g_term.nearest = best;
    }
    // Emptied only after the search above has read it, so a terminal that is not painted this
    // frame drops out of the next choice.
    for (u32& h : g_term.slotOwner) h = 0;
}

// ---- Level hooks ----------------------------------------------------------------------------------

namespace {
TerminalDef* levelDef() {
    LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    return d ? static_cast<TerminalDef*>(d->terminalSet.get()) : nullptr;
}
}  // namespace

void termPreloadDef(TerminalDef* def) {
    if (!def) return;
    for (i32 i = 0; i < def->iconCount && def->icons; ++i)
        if (def->icons.get()[i].sprite >= 0) guiLoadSprite(def->icons.get()[i].sprite);
    const TerminalStyle* st = def->style.get();
    if (st) {
        soundForgetId(st->typingSound);
        if (st->backgroundSprite != -1) guiLoadSprite(st->backgroundSprite);
        if (st->highlightSprite != -1) guiLoadSprite(st->highlightSprite);
        if (st->saver && st->saver->preload) st->saver->preload.get()();
        guiLoadSprite(st->cursorSprite);
    }
    guiLoadSprite(SPRITE_BUSY);
    guiLoadSprite(SPRITE_NO_DROP);
    guiLoadSprite(SPRITE_SCAN_LINES);
}

void termPreload() {
    g_term.def = levelDef();
    termPreloadDef(g_term.def);
    for (i32 id = 2732; id <= 2734; ++id) soundForgetId(id);
    const TerminalStyle* st = termStyle();
    termMapPreload(g_term.def ? g_term.def->modeDescriptor.get() : nullptr);
    termMonitorPreload(st ? static_cast<const TermMonitorDesc*>(st->monitor.get()) : nullptr);
}

// A press and a release have different sounds. The result -1 stands for no click, and
// termPreloadObjectSounds passes it on like any other id.
i32 termClickSound(i32 definition, u32 down) {
    if (definition == DEF_INFO_DEVICE) return down ? 2735 : 2736;
    if (definition == DEF_SIDE_B) return -1;
    return down ? 2728 : 2729;
}

void termPreloadObjectSounds(i32 definition) {
    soundForgetId(termClickSound(definition, 0));
    soundForgetId(termClickSound(definition, 1));
}

// Play moves and relabels icons inside the level's own definition, so the starting values kept
// beside them are copied back. Without this, a restarted level would begin with the icons where
// the player left them.
void termRestoreDef(TerminalDef* def) {
    if (!def) return;
    const TerminalStyle* st = def->style.get();
    for (i32 i = 0; i < def->iconCount && def->icons; ++i) {
        TerminalIcon& ic = def->icons.get()[i];
        ic.zone = ic.zone0, ic.x = ic.x0, ic.y = ic.y0, ic.label = ic.label0;
        ic.glow = st ? st->normalGlow : 0;
    }
    if (st && st->saver) {
        termKitReset();
        if (st->saver->reset) st->saver->reset.get()();
    }
}

// Runs before the level's objects are made, since they draw their states from the pool emptied
// here. A screen count of -1 means not set, and termResetAfter reads it as 0, so
// termSetScreenCount takes effect when called between the two.
void termResetBefore() {
    g_term.screenCount = -1;
    s_statesUsed = 0;  // the level's terminal objects are made again
    g_term.def = levelDef();
    if (TerminalDef* d = g_term.def) {
        termRestoreDef(d);
        for (i32 i = 0; i < d->pageCount && d->pages; ++i)
            if (TerminalPage* p = d->pages.get()[i].get()) p->mask = TERM_PAGE_UNSHOWN;
    }
}

void termResetAfter() {
    g_term.saverGuard = -1000;
    termModeSlotsClear();
    termMapReset(g_term.def ? g_term.def->modeDescriptor.get() : nullptr);
    for (u32& h : g_term.slotOwner) h = 0;
    // Old ids have to go before new textures are made: termScreenTextureCount would otherwise
    // count a stale id in a slot that is not refilled.
    for (i32& t : g_term.textures) t = -1;
    g_term.active = g_term.pending = nullptr;
    g_term.user = 0;
    g_term.cameraHold = TERM_NO_HOLD;
    g_term.flashZone = -1, g_term.flashState = nullptr, g_term.flashTicks = 0;
    g_term.nearest = nullptr;
    g_term.paints = g_term.lastSlot = 0;
    g_term.latch = 0;
    g_term.uiClock = 0;
    // One texture more than the screen count: unset gives 1, and the largest count of 3 gives 4,
    // which fills every slot. A cutscene ignores the count and takes 1, or 2 in level 62.
    i32 n = (g_term.screenCount < 0 ? 0 : g_term.screenCount) + 1;
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) n = 1 + (g_gameRunningLevel == 62 ? 1 : 0);
    if (n > TERM_MAX_TEXTURES) n = TERM_MAX_TEXTURES;
    for (i32 i = 0; i < n; ++i) emCreateRenderTexture(TERM_SCREEN, TERM_SCREEN, &g_term.textures[i]);
}

// The level framework's names for the hooks.
void terminalLevelReset() { termResetBefore(); }
void terminalSetupLevel() { termPreload(); }
void terminalStart() { termResetAfter(); }
void terminalUpdate() { termFrameBegin(); }

// ---- Checkpoint -------------------------------------------------------------------------------------

namespace {

// Pointers into the level's static records travel as indices: an icon by its index in the
// definition, a page by its index in the page list (-1 none, -2 the blank page).
i32 iconIndex(const TerminalIcon* icon) {
    const TerminalDef* d = g_term.def;
    if (!icon || !d || !d->icons) return -1;
    // The index is the distance from the start of the icon array, and the range check turns an
    // icon from elsewhere into -1.
    const i32 i = static_cast<i32>(icon - d->icons.get());
    return i >= 0 && i < d->iconCount ? i : -1;
}
TerminalIcon* iconAt(i32 i) {
    const TerminalDef* d = g_term.def;
    return d && d->icons && i >= 0 && i < d->iconCount ? &d->icons.get()[i] : nullptr;
}
i32 pageIndex(const TerminalPage* page) {
    if (!page) return -1;
    // The blank page is not in the definition's list, so it is tested before the search and gets a
    // number of its own.
    if (page == &g_termBlankPage) return -2;
    const TerminalDef* d = g_term.def;
    for (i32 i = 0; d && d->pages && i < d->pageCount; ++i)
        if (d->pages.get()[i].get() == page) return i;
    return -1;
}
// The reverse of pageIndex. An index outside the list gives null, so -1 comes back as no page.
TerminalPage* pageAt(i32 i) {
    if (i == -2) return &g_termBlankPage;
    const TerminalDef* d = g_term.def;
    return d && d->pages && i >= 0 && i < d->pageCount ? d->pages.get()[i].get() : nullptr;
}

}  // namespace

// The same calls serve saving and loading, so their order is the layout of the data: a field
// added, dropped or moved here shifts everything read after it.
void termPropSave(PropRecord* prop, i32) {
    TerminalState* s = termStateOf(prop);
    SaveContext* ctx = saveCallbackContext();
    if (!s || !ctx) return;
    saveField(ctx, &s->cursorX);
    saveField(ctx, &s->cursorY);
    saveField(ctx, &s->entryText);
    saveField(ctx, &s->idleTicks);
    i32 page = pageIndex(s->page.get());
    saveField(ctx, &page);
    ctx->cursor = saveSync(ctx, s->pageText, TERM_SAVED_TEXT_BYTES, s->pageText, TERM_SAVED_TEXT_BYTES);
    saveField(ctx, &s->entryShown);
    saveField(ctx, &s->entryProgress);
    saveField(ctx, &s->spare1);
    i32 hovered = iconIndex(s->hovered.get());
    saveField(ctx, &hovered);
    saveField(ctx, &s->spare2);
    // In mode 0, loading, the two local indices now hold the stored values and are turned back
    // into pointers. The text is cut off at its last byte in case the stored bytes have no
    // terminator.
    if (ctx->mode == 0) {
        s->page = pageAt(page);
        s->hovered = iconAt(hovered);
        s->pageText[sizeof s->pageText - 1] = '\0';
    }
}

// Writes or reads the icons, the mode and the page masks in a fixed order. The number of fields
// follows from the definition's icons, their kinds and its pages, so loading needs the same
// definition that was active when saving.
void termSave(SaveContext* ctx) {
    TerminalDef* d = g_term.def;
    if (!d || !ctx) return;
    for (i32 i = 0; i < d->iconCount && d->icons; ++i) {
        TerminalIcon& ic = d->icons.get()[i];
        // Icons of kind 0 and 1 keep their starting place and store only a label. Kind 3 can also
        // change zone, so it stores three values here where the others store two.
        if (ic.kind <= 1) continue;
        if (ic.kind == 3) saveField(ctx, &ic.zone);
        saveField(ctx, &ic.x);
        saveField(ctx, &ic.y);
    }
    // Labels are stored for all icons, in a second pass after the positions, so the two loops
    // cannot be merged without changing the layout.
    for (i32 i = 0; i < d->iconCount && d->icons; ++i) saveField(ctx, &d->icons.get()[i].label);
    termModeSave(ctx);
    for (i32 i = 0; i < d->pageCount && d->pages; ++i)
        if (TerminalPage* p = d->pages.get()[i].get()) saveField(ctx, &p->mask);
}
