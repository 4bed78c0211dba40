/*
 * Loads the interface's sprites and cursors for a level and draws its 2D pieces, such as bars,
 * arrows, frames, gradients and centred text. Sprite names are built in a per-level arena and
 * queued as preload requests. Later the requests are looked up by the same names and their texture
 * ids stored in the sprite rows, which the drawing functions read by row number. A level start
 * must therefore call guiResetBefore, guiPreload and guiReset in that order. The pulse, layout and
 * projection helpers do not depend on the textures.
 */
#include "core/gui.h"

#include "core/bootprogress.h"
#include "core/colour.h"
#include "core/font.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/view.h"
#include "platform/win32_dl.h"
#include "platform/win32_log.h"

#include <climits>
#include <cmath>
#include <cstdio>

i32 guiCursorTextures[GUI_CURSOR_COUNT];
// guiReset fills the first six entries; the others stay at -1, meaning no texture.
i32 guiButtonIcons[GUI_BUTTON_ICON_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
i32 guiPulse = 64;
i32 guiBlink = 64;
// Zero from guiResetBefore until guiReset has stored the ids of the new level.
i32 guiTexturesBound;
GuiLayout guiLayout = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
i32 guiUiSoundsOn = 1;

// The escapes match textPrefixButton's: select '2', back '1', then '4' and '3'.
const GuiButtonGlyph guiButtonGlyphs[GUI_BUTTON_GLYPH_COUNT] = {
    {0x80, "\x0b" "2"}, {0x20, "\x0b" "1"}, {0x10, "\x0b" "4"}, {0x40, "\x0b" "3"},
};

namespace {

// Font styles of the interface: below the front end, and from it on.
const i32 STYLES_LEVELS[GUI_STYLE_TABLE_SIZE] = {24, 22, 23, 25, 17, 18, 19, 20, 2, 5};
const i32 STYLES_FRONTEND[GUI_STYLE_TABLE_SIZE] = {30, 28, 29, 31, 26, 21, 27, 24, 22, 23};

constexpr u32 GAMESETUP_FLAG_NO_SPRITES = 1u << 21;  // level 101: the rows of bit 1 are not needed
constexpr u32 GAMESETUP_FLAG_BIT6 = 1u << 6;
constexpr i32 GAME_MODE_STORY = 2;

// The texture-options record handed to the loader for rows with the options flag.
i32 s_options[4] = {-1, 0, 3, 0};

char* s_arena;          // level memory
u32 s_arenaSize;
// Counts the terminators as well, so it is also the offset of the next free byte.
u32 s_arenaUsed;
// Zero selects GUI_NAME_ARENA_SIZE.
u32 s_testArenaSize;
bool s_arenaFullLogged;
// Cursor names have buffers of their own, so a full arena does not affect them.
char s_cursorNames[GUI_CURSOR_COUNT][GUI_CURSOR_NAME_SIZE];

i32 spriteTexture(i32 row) { return guiGetSpriteTexture(row); }

// Binds the row's texture and gives its allocated size in texels (16 x 16 without one).
void bindRow(i32 row, i32* w, i32* h) {
    const i32 t = spriteTexture(row);
    dlSetTexture(t);
    *w = t >= 0 ? dlGetTextureWidth(t) : 16;
    *h = t >= 0 ? dlGetTextureHeight(t) : 16;
}

// Texture coordinates are in sixteenths of a texel: 64 becomes 1024. The largest value that fits
// an i16 is 2047 texels.
i16 texel(i32 v) { return static_cast<i16>(v * 16); }

// RGBA to the console order (alpha, blue, green, red) of the per-corner writers.
u32 console(u32 rgba) { return __builtin_bswap32(rgba); }

// Alpha is the low byte of a colour. Only the low eight bits of the argument count, so 256 gives
// 0.
u32 withAlpha(u32 colour, u32 alpha) { return (colour & 0xFFFFFF00u) | (alpha & 0xFF); }

// Converting a NaN or an out-of-range float to an integer is undefined, so these cases are settled
// first. 2147483520 is the largest float below 2 to the 31st.
i32 saturate(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<i32>(v);
}

// Draws the part [a, b] of a piece spanning [p0, p1] on screen and [t0, t1] in texels.
void amountPiece(f32 p0, f32 p1, i32 t0, i32 t1, f32 a, f32 b, f32 y0, f32 y1, i32 v0, i32 v1, u32 colour) {
    if (a < p0) a = p0;
    if (b > p1) b = p1;
    // Nothing of the piece is left inside [a, b], or the piece has no width; leaving here also
    // keeps the next division from being by zero.
    if (b <= a || p1 <= p0) return;
    // Sixteenths of a texel per pixel, so a clipped piece shows the matching part of the texture.
    // A piece from 100 to 108 with texels 0 to 8, cut at 104, has span 16 and ends at u1 = 64, or
    // texel 4.
    const f32 span = static_cast<f32>(t1 - t0) * 16.0f / (p1 - p0);
    const i16 u0 = static_cast<i16>(t0 * 16 + (a - p0) * span);
    const i16 u1 = static_cast<i16>(t0 * 16 + (b - p0) * span);
    dlDrawVavRectF(a, y0, b, y1, u0, texel(v0), u1, texel(v1), colour);
}

}  // namespace

const i32* guiStyleTable = STYLES_LEVELS;

namespace {
const i32 UI_SOUNDS_LEVELS[GUI_UI_SOUND_COUNT] = {2903, 2906, 2904, 2905, 2893, 2890, 2884, 2894, 2887, 2891};
// A -1 makes guiPlayUiSound stay silent for that word.
const i32 UI_SOUNDS_FRONTEND[GUI_UI_SOUND_COUNT] = {2883, 2886, 2884, 2885, 2887, -1, -1, -1, -1, -1};
}  // namespace

const i32* guiUiSounds = UI_SOUNDS_LEVELS;

// Default hook that does nothing, so guiPlayUiSound can call through guiHooks before a player is
// installed.
static void guiNoSound(i32) {}
GuiHooks guiHooks = {guiNoSound};

// The range test has to come before the table lookup, as the word is used directly as an index.
void guiPlayUiSound(i32 word) {
    if (!guiUiSoundsOn || word < 0 || word >= GUI_UI_SOUND_COUNT || guiUiSounds[word] < 0) return;
    guiHooks.playSound(guiUiSounds[word]);
}

// ---- The sprite table ---------------------------------------------------------------------

i32 guiGetSpriteTexture(i32 row) {
    // An out-of-range row gives the same -1 as a row without a texture, so callers need one test
    // only.
    if (row < 0 || row >= GUI_SPRITE_COUNT) return -1;
    return guiSprites[row].textureId;
}

const char* guiGetSpriteName(i32 row) {
    if (row < 0 || row >= GUI_SPRITE_COUNT) return "";
    return guiSprites[row].name;
}

// Decides whether a row or cursor belongs to the current setup. The two exclusions come first and
// override the other bits. Levels 101 to 104 are then each settled by a single bit, and the
// remaining levels by a list of alternatives.
bool guiMaskApplies(u32 mask) {
    if (mask & GUI_MASK_NEVER) return false;
    if ((mask & GUI_MASK_GROUP_ONLY) && !(mask & GUI_MASK_GROUP)) return false;
    const GameSetup& setup = g_gameSetupCurrent;
    switch (setup.level) {
    case 101: return !(setup.flags & GAMESETUP_FLAG_NO_SPRITES) && (mask & GUI_MASK_FRONTEND);
    case 102: return mask & GUI_MASK_LEVEL102;
    case 103: return mask & GUI_MASK_BOOT;
    case 104: return mask & GUI_MASK_CREDITS;
    default: break;
    }
    // Levels outside 1 to 82 and 100 load nothing: level 90, for example, ends here whatever the
    // mask says.
    if (!((setup.level >= 1 && setup.level <= 82) || setup.level == 100)) return false;
    if (setup.level == 100 && (mask & GUI_MASK_LEVEL100)) return true;
    // The remaining bits are alternatives; one that fits is enough.
    if ((mask & GUI_MASK_NOT_STORY_GAME) && setup.gameMode != GAME_MODE_STORY) return true;
    if ((mask & GUI_MASK_SETUP_FLAG6) && (setup.flags & GAMESETUP_FLAG_BIT6)) return true;
    if (mask & GUI_MASK_ALWAYS) return true;
    return mask & GUI_MASK_STORY;
}

// Queues the textures of one row, a single file or one per frame. Needs the arena from
// guiResetBefore and must run before guiReset, which turns the queued name into a texture id.
void guiLoadSprite(i32 row) {
    // The loader gets a pointer to this shared, writable record, so its values are set afresh on
    // each call.
    s_options[0] = -1, s_options[1] = 0, s_options[2] = 3, s_options[3] = 0;
    if (row < 0 || row >= GUI_SPRITE_COUNT) return;
    UiSpriteRow& r = guiSprites[row];
    // A row selected more than once in a level is queued only the first time.
    if (r.queued) return;
    if (!s_arena) {
        if (!s_arenaFullLogged) logPrintf("guiLoadSprite: no name arena before the level reset (row %d)\n", row);
        s_arenaFullLogged = true;
        return;
    }
    r.textureId = -1;
    // Remembers the first frame's name; the row's texture id will be that of this frame.
    char* first = s_arena + s_arenaUsed;
    const u32 frames = r.frameCount ? r.frameCount : 1;
    // Frames are numbered from 1: three frames of a row named "a" give a1.raw, a2.raw and a3.raw.
    // A single frame gets no number.
    for (u32 k = 1; k <= frames; ++k) {
        char* at = s_arena + s_arenaUsed;
        const u32 room = s_arenaSize - s_arenaUsed;
        const int n = frames > 1 ? std::snprintf(at, room, "textures/misc/%s%u.raw", r.name.get(), k)
                                 : std::snprintf(at, room, "textures/misc/%s.raw", r.name.get());
        // snprintf returns the length the full name needs, without the terminator, so n equal to
        // room already means it was cut short.
        if (n < 0 || static_cast<u32>(n) >= room) {
            // Full: the row stays unqueued; the frames queued so far still load.
            if (room) *at = 0;
            if (!s_arenaFullLogged)
                logPrintf("guiLoadSprite: the sprite name arena (%u bytes) is full at row %d \"%s\"\n", s_arenaSize,
                          row, r.name.get());
            s_arenaFullLogged = true;
            return;
        }
        preloadAddTexture(at, r.optionsFlag ? s_options : nullptr);
        // The extra byte keeps the terminator: "textures/misc/a1.raw" has 20 characters and takes
        // 21 bytes.
        s_arenaUsed += static_cast<u32>(n) + 1;
    }
    // Set only once every frame is queued. It points into the arena, so it is good only until the
    // next guiResetBefore clears it.
    r.queued = first;
}

// Tests the given bits alone, without guiMaskApplies, so rows can be added that the current level
// would not select.
void guiLoadSpritesByMask(u32 mask) {
    for (i32 row = 0; row < GUI_SPRITE_COUNT; ++row)
        if (guiSprites[row].levelMask & mask) guiLoadSprite(row);
}

// ---- Level hooks --------------------------------------------------------------------------

void guiSetNameArenaSizeForTests(u32 bytes) { s_testArenaSize = bytes; }

// Starts a level by taking a new arena and forgetting the queued names and texture ids. It must
// precede any guiLoadSprite of that level, because the old arena was level memory too.
void guiResetBefore() {
    s_arenaSize = s_testArenaSize ? s_testArenaSize : GUI_NAME_ARENA_SIZE;
    s_arena = static_cast<char*>(memAlloc(s_arenaSize, MEM_LEVEL));
    s_arenaUsed = 0;
    s_arenaFullLogged = false;
    for (UiSpriteRow& r : guiSprites) {
        r.queued = nullptr;
        // The texture table is rebuilt for the new level: an old id would name another texture.
        r.textureId = -1;
    }
    guiTexturesBound = 0;
}

void guiPreload() {
    for (i32 row = 0; row < GUI_SPRITE_COUNT; ++row)
        if (guiMaskApplies(guiSprites[row].levelMask)) guiLoadSprite(row);
    for (i32 i = 0; i < GUI_CURSOR_COUNT; ++i) {
        // -1 marks a cursor the level does not use; guiReset skips it.
        guiCursorTextures[i] = -1;
        if (!guiMaskApplies(guiCursorMasks[i])) continue;
        std::snprintf(s_cursorNames[i], GUI_CURSOR_NAME_SIZE, "textures/misc/mm_cursor%d.raw", i + 1);
        preloadAddTexture(s_cursorNames[i], nullptr);
        // Any value from 0 up marks the cursor as requested; the real id replaces it in guiReset.
        guiCursorTextures[i] = 0;
    }
}

// Replaces the queued names with texture ids, so it must run once the preload requests have their
// results. A name without a request gives -1.
void guiReset() {
    for (UiSpriteRow& r : guiSprites) {
        if (!r.queued) continue;
        const PreloadRequest* req = preloadFindTexture(r.queued);
        r.textureId = req ? req->result : -1;
    }
    for (i32 i = 0; i < GUI_BUTTON_ICON_COUNT; ++i) guiButtonIcons[i] = -1;
    // Copied from the sprite rows, so this has to follow the loop that resolves them.
    for (i32 i = 0; i < 5; ++i) guiButtonIcons[i] = guiSprites[GUI_ROW_STDBUTTON1 + i].textureId;
    guiButtonIcons[5] = guiSprites[GUI_ROW_DPAD].textureId;
    for (i32 i = 0; i < GUI_CURSOR_COUNT; ++i) {
        if (guiCursorTextures[i] < 0) continue;
        const PreloadRequest* req = preloadFindTexture(s_cursorNames[i]);
        guiCursorTextures[i] = req ? req->result : -1;
    }
    guiStyleTable = g_gameSetupCurrent.level < 101 ? STYLES_LEVELS : STYLES_FRONTEND;
    guiUiSounds = g_gameSetupCurrent.level < 101 ? UI_SOUNDS_LEVELS : UI_SOUNDS_FRONTEND;
    guiTexturesBound = 1;
}

// Derives both values from the step counter alone, so everything drawn in the same step pulses
// together.
void guiUpdatePulse() {
    const u32 f = stepTotal & 0xFF;
    const u32 m = f % 128;
    // A triangle wave between 64 and 128 with a period of 128 steps: m = 0 gives 64, m = 64 gives
    // 128 and m = 96 gives 96.
    guiPulse = static_cast<i32>((m < 64 ? m : 128 - m) + 64);
    // Bit 5 changes every 32 steps, so the value is 64 for steps 0 to 31 and 128 for steps 32 to
    // 63.
    guiBlink = (f & 0x20) ? 128 : 64;
}

// ---- Layout and projection ----------------------------------------------------------------

void guiSetLayoutRect(f32 x0, f32 y0, f32 x1, f32 y1) {
    // Layout coordinates run from 0 to 100 across the rectangle: a width of 640 gives scaleX 6.4.
    // Width and height must not be zero, since the inverses divide by them.
    guiLayout.originX = x0;
    guiLayout.originY = y0;
    guiLayout.scaleX = (x1 - x0) * 0.01f;
    guiLayout.scaleY = (y1 - y0) * 0.01f;
    guiLayout.invScaleX = 1.0f / guiLayout.scaleX;
    guiLayout.invScaleY = 1.0f / guiLayout.scaleY;
}

// Returns a bit set: 1 for a point outside the screen, 2 for a negative depth or a missing matrix.
// Without a matrix the outputs are left untouched. Each output pointer may be null.
i32 guiProjectWith(const f32* m, const Vector3* p, i32* outX, i32* outY, f32* outDepth, i32 noClamp) {
    if (!m) return 2;
    // The point is multiplied as a row vector, so the translation sits in m[12] to m[14].
    const f32 X = p->x * m[0] + p->y * m[4] + p->z * m[8] + m[12];
    const f32 Y = p->x * m[1] + p->y * m[5] + p->z * m[9] + m[13];
    const f32 Z = p->x * m[2] + p->y * m[6] + p->z * m[10] + m[14];
    const f32 W = p->x * m[3] + p->y * m[7] + p->z * m[11] + m[15];
    f32 x = X / W, y = Y / W;
    const f32 depth = Z / W;
    i32 result = 0;
    if (std::fabs(x) > 1.0f || std::fabs(y) > 1.0f) {
        result = 1;
        if (!noClamp) {
            if (std::fabs(x) > 1.0f) x = x < 0.0f ? -1.0f : 1.0f;
            else y = y < 0.0f ? -1.0f : 1.0f;
        }
    }
    if (Z * std::fabs(1.0f / W) < 0.0f) result |= 2;
    // Maps -1 to 1 onto the full width: x = 0.5 with a half width of 320 gives 480. Unclamped
    // points can lie far outside the integer range, hence saturate.
    if (outX) *outX = saturate((x + 1.0f) * static_cast<f32>(g_viewCurrent->halfWidth));
    // y points up before this step and down on the screen, so y = 0.5 with a half height of 240
    // gives 120.
    if (outY) *outY = saturate((1.0f - y) * static_cast<f32>(g_viewCurrent->halfHeight));
    if (outDepth) *outDepth = depth;
    return result;
}

// Without a current camera or its matrix the result is 2 and the outputs keep their old values.
i32 guiProject(const Vector3* p, i32* x, i32* y, f32* depth, i32 noClamp) {
    ViewCamera cam;
    if (!viewCurrentCamera(&cam) || !cam.viewProjection) return 2;
    return guiProjectWith(cam.viewProjection->m, p, x, y, depth, noClamp);
}

i32 guiWorldToScreen(const Vector3* p, i32* x, i32* y) { return guiProject(p, x, y, nullptr, 0); }

// ---- 2D drawing ---------------------------------------------------------------------------

void guiDrawLoadingOverlay(f32 alpha) {
    // Both setters hand back the previous mode, which is restored at the end so that later drawing
    // is unaffected.
    const i32 blend = dlSetBlendMode(1);
    const i32 depth = dlSetDepthMode(1);
    // Black, with an alpha of 1 becoming 127. The mask keeps the value out of the colour bytes.
    dlDrawRect(0, 0, dlScreenWidth(), dlScreenHeight(), static_cast<u32>(saturate(alpha * 127.0f)) & 0xFF);
    bootProgressDrawBackdrop();
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}

void guiDrawAmountBar(f32 fraction, f32 x, f32 y, f32 width, f32 height, u32 a, u32 b, u32 c, i32 filledRight) {
    // The negated test also turns a NaN fraction into 0.
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    i32 tw, th;
    bindRow(GUI_ROW_AMOUNTBAR, &tw, &th);
    const f32 end = 8.0f;
    const f32 x1 = x + width, y1 = y + height;
    // The screen x where the filled part meets the rest. With x 100, width 200 and fraction 0.25
    // it is 150, or 250 when filled from the right.
    const f32 cut = filledRight ? x1 - fraction * width : x + fraction * width;
    const u32 mixed = colLerp(c, b, fraction);
    // End pieces of 8 pixels from the texture's first and last 8 columns, the middle stretched.
    const f32 pieces[3][2] = {{x, x + end}, {x + end, x1 - end}, {x1 - end, x1}};
    const i32 texels[3][2] = {{0, 8}, {8, tw - 8}, {tw - 8, tw}};
    // Each piece is drawn twice, once on either side of the cut, and amountPiece drops the half
    // that is empty. Texture rows 0 to 16 show the filled part and rows 16 to 32 the unfilled one.
    for (i32 k = 0; k < 3; ++k) {
        const f32 p0 = pieces[k][0], p1 = pieces[k][1];
        const i32 t0 = texels[k][0], t1 = texels[k][1];
        if (filledRight) {
            amountPiece(p0, p1, t0, t1, p0, cut, y, y1, 16, 32, a);
            amountPiece(p0, p1, t0, t1, cut, p1, y, y1, 0, 16, mixed);
        } else {
            amountPiece(p0, p1, t0, t1, p0, cut, y, y1, 0, 16, mixed);
            amountPiece(p0, p1, t0, t1, cut, p1, y, y1, 16, 32, a);
        }
    }
}

void guiDrawArrowPieceLeft(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(spriteTexture(GUI_ROW_BUTTONS));
    dlDrawVavRectF(x0, y0, x1, y1, texel(64), texel(32), texel(96), texel(64), colour);
}

void guiDrawArrowPieceRight(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(spriteTexture(GUI_ROW_BUTTONS));
    // The same cell as the left arrow with its u coordinates swapped, which mirrors it.
    dlDrawVavRectF(x0, y0, x1, y1, texel(96), texel(32), texel(64), texel(64), colour);
}

void guiDrawArrowPieceUp(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(spriteTexture(GUI_ROW_BUTTONS));
    dlDrawVavRectF(x0, y0, x1, y1, texel(96), texel(32), texel(128), texel(64), colour);
}

void guiDrawArrowPieceDown(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(spriteTexture(GUI_ROW_BUTTONS));
    // The up arrow's cell with v swapped, which turns it upside down.
    dlDrawVavRectF(x0, y0, x1, y1, texel(96), texel(64), texel(128), texel(32), colour);
}

void guiDrawSprite(f32 x, f32 y, i32 row, u32 colour) {
    const i32 t = spriteTexture(row);
    dlSetTexture(t);
    if (t < 0) return;  // no texture, so no natural size
    const i32 w = dlGetTextureWidth(t), h = dlGetTextureHeight(t);
    dlDrawVavRectF(x, y, x + static_cast<f32>(w), y + static_cast<f32>(h), 0, 0, texel(w), texel(h), colour);
}

void guiDrawGradientRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 alphaA, u32 alphaB) {
    // Strip order is top left, top right, bottom left, bottom right. alphaA goes to the left side
    // and alphaB to the right.
    const DlStripVertex v[4] = {{withAlpha(colour, alphaA), x0, y0},
                                {withAlpha(colour, alphaB), x1, y0},
                                {withAlpha(colour, alphaA), x0, y1},
                                {withAlpha(colour, alphaB), x1, y1}};
    dlDrawStrip2D(v, 4, 0);
}

void guiDrawFadeRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 alphaA, u32 alphaB) {
    // Here alphaA covers the top edge and alphaB the lower left corner, while the lower right
    // corner fades out completely.
    const DlStripVertex v[4] = {{withAlpha(colour, alphaA), x0, y0},
                                {withAlpha(colour, alphaA), x1, y0},
                                {withAlpha(colour, alphaB), x0, y1},
                                {withAlpha(colour, 0), x1, y1}};
    dlDrawStrip2D(v, 4, 0);
}

// Draws each line centred on the view, starting at y. A leading '~' gives that line the
// alternative colours, and a leading TEXT_HALF_LINE moves it down by half a line. Only one such
// mark is read per line.
void guiDrawTextLines(const char* s, f32 y, u32 altColour, u32 altOutline, u32 colour, u32 outline) {
    if (!s) return;
    const f32 lineHeight = textLineHeight();
    char line[TEXT_WRAP_SIZE];
    for (const char* p = s; *p;) {
        const char* eol = p;
        while (*eol && *eol != '\n') ++eol;
        const char* text = p;
        u32 c = colour, o = outline;
        if (*text == '~') {
            c = altColour, o = altOutline, ++text;
        } else if (*text == static_cast<char>(TEXT_HALF_LINE)) {
            y += lineHeight * 0.5f, ++text;
        }
        u32 n = static_cast<u32>(eol - text);
        // The rest of an overlong line is dropped, not wrapped, because p continues after the
        // newline.
        if (n >= TEXT_WRAP_SIZE) n = TEXT_WRAP_SIZE - 1;
        for (u32 i = 0; i < n; ++i) line[i] = text[i];
        line[n] = 0;
        textDrawOutlined(static_cast<f32>(g_viewCurrent->centreX) - textWidth(line) * 0.5f, y, line, c, o);
        y += lineHeight;
        // Stops on the terminator instead of stepping past it. Empty lines in between still
        // advance y.
        p = *eol ? eol + 1 : eol;
    }
}

void guiDrawBoxOutline(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 fill) {
    if (fill) dlDrawRect(x0, y0, x1, y1, fill);
    // The one-pixel border lies inside the rectangle and is drawn after the fill so that it stays
    // visible.
    dlDrawRect(x0, y0, x1, y0 + 1, colour);
    dlDrawRect(x0, y1 - 1, x1, y1, colour);
    dlDrawRect(x0, y0, x0 + 1, y1, colour);
    dlDrawRect(x1 - 1, y0, x1, y1, colour);
}

void guiDrawFrame(f32 x0, f32 y0, f32 x1, f32 y1, u32 fill, u32 colour, i32 style) {
    if (fill) dlDrawRectF(x0, y0, x1, y1, fill);
    // Corners of 16 pixels from row 324, mirrored for the right and bottom ones; edges from
    // row 108, fading to half the colour's alpha downwards.
    const f32 k = 16.0f;
    // The per-corner writer takes the other byte order, so the alpha has to be halved before the
    // conversion: 0xFF becomes 0x7F.
    const u32 top = console(colour), bottom = console(withAlpha(colour, (colour & 0xFF) >> 1));
    i32 cw, ch, ew, eh;
    bindRow(GUI_ROW_EDGE_CORNER, &cw, &ch);
    const i16 cu = texel(cw), cv = texel(ch);
    const f32 z = 0.001f;
    dlDrawVavRect4ColF(x0, y0, x0 + k, y0 + k, z, 0, 0, cu, cv, top, top, top, top);
    dlDrawVavRect4ColF(x1 - k, y0, x1, y0 + k, z, cu, 0, 0, cv, top, top, top, top);
    dlDrawVavRect4ColF(x0, y1 - k, x0 + k, y1, z, 0, cv, cu, 0, bottom, bottom, bottom, bottom);
    dlDrawVavRect4ColF(x1 - k, y1 - k, x1, y1, z, cu, cv, 0, 0, bottom, bottom, bottom, bottom);
    bindRow(GUI_ROW_EDGE, &ew, &eh);
    const i16 eu = texel(ew), ev = texel(eh);
    dlDrawVavRect4ColF(x0 + k, y0, x1 - k, y0 + k, z, 0, 0, eu, ev, top, top, top, top);
    dlDrawVavRect4ColF(x0 + k, y1 - k, x1 - k, y1, z, 0, ev, eu, 0, bottom, bottom, bottom, bottom);
    // The side edges carry both colours and so join the full-strength top to the faded bottom.
    dlDrawVavRect4ColF(x0, y0 + k, x0 + k, y1 - k, z, 0, 0, eu, ev, top, top, bottom, bottom);
    dlDrawVavRect4ColF(x1 - k, y0 + k, x1, y1 - k, z, eu, 0, 0, ev, top, top, bottom, bottom);
    // Separators: under a title bar, and above a button row.
    if (style == 1 || style == 2)
        dlDrawVavRect4ColF(x0 + k, y0 + 24.0f, x1 - k, y0 + 24.0f + k * 0.5f, z, 0, 0, eu, ev, top, top, top, top);
    if (style == 2)
        dlDrawVavRect4ColF(x0 + k, y1 - 24.0f - k * 0.5f, x1 - k, y1 - 24.0f, z, 0, 0, eu, ev, bottom, bottom, bottom,
                           bottom);
}

void guiDrawEdgeFrame(f32 x0, f32 y0, f32 x1, f32 y1, u32 fill, u32 colour) {
    if (fill) dlDrawRectF(x0, y0, x1, y1, fill);
    // Row 108 in a 3 x 3 grid: the corner and edge pieces go around the outside.
    i32 w, h;
    bindRow(GUI_ROW_EDGE, &w, &h);
    // Taking b and d from the far side keeps the outer columns and rows equal when the size is not
    // a multiple of 4: a width of 30 splits into 7, 16 and 7.
    const i32 a = w / 4, b = w - w / 4, c = h / 4, d = h - h / 4;
    const f32 k = 8.0f;
    // The pieces lie 8 pixels outside the rectangle, so the fill is not covered by them.
    dlDrawVavRectF(x0 - k, y0 - k, x0, y0, 0, 0, texel(a), texel(c), colour);
    dlDrawVavRectF(x0, y0 - k, x1, y0, texel(a), 0, texel(b), texel(c), colour);
    dlDrawVavRectF(x1, y0 - k, x1 + k, y0, texel(b), 0, texel(w), texel(c), colour);
    dlDrawVavRectF(x0 - k, y0, x0, y1, 0, texel(c), texel(a), texel(d), colour);
    dlDrawVavRectF(x1, y0, x1 + k, y1, texel(b), texel(c), texel(w), texel(d), colour);
    dlDrawVavRectF(x0 - k, y1, x0, y1 + k, 0, texel(d), texel(a), texel(h), colour);
    dlDrawVavRectF(x0, y1, x1, y1 + k, texel(a), texel(d), texel(b), texel(h), colour);
    dlDrawVavRectF(x1, y1, x1 + k, y1 + k, texel(b), texel(d), texel(w), texel(h), colour);
}

void guiDrawSpriteRect(f32 x0, f32 y0, f32 x1, f32 y1, i32 row, u32 colour) {
    guiDrawSpriteRect2(x0, y0, x1, y1, row, colour, colour);
}

// Stretches the whole texture over the rectangle and blends from top to bottom. Unlike
// guiDrawSprite it still draws when the row has no texture, using the 16 x 16 size from bindRow.
void guiDrawSpriteRect2(f32 x0, f32 y0, f32 x1, f32 y1, i32 row, u32 top, u32 bottom) {
    i32 w, h;
    bindRow(row, &w, &h);
    const u32 t = console(top), b = console(bottom);
    dlDrawVavRect4ColF(x0, y0, x1, y1, 0.001f, 0, 0, texel(w), texel(h), t, t, b, b);
}
