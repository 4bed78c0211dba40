// The weapon and ammunition row: the carried count, an icon of the ammunition and the clip's
// cartridges one by one (full bright, spent dim) or the loaded count as a number, and the
// cartridges that jump off the clip picture when the gun fires. What a type shows is the
// display table below.
#include "hud/hud.h"
#include "hud/hudinventory.h"

#include "character/chrrecord.h"
#include "core/font.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <cstdio>

namespace {

constexpr u32 SETUP_FLAG_NO_AMMO_ROW = 0x100;  // the elements are skipped
constexpr u32 GREY = 0x7f7f7f00u;
constexpr u32 PULSE_RED = 0x7f2f2f00u;
constexpr f32 EJECT_LIFETIME = 0.4f;
constexpr f32 EJECT_DRIFT_Y = 8.0f;

// Sprite rows of the ammunition pictures.
constexpr i32 SPR_BIG = 47, SPR_PLASMA = 53, SPR_KNIFE = 67, SPR_INFINITY = 68;
constexpr i32 SPR_CLIP16 = 84, SPR_ARROWS = 85, SPR_PISTOLS = 86, SPR_SHELLS = 87, SPR_SNIPER = 88;

constexpr HudAmmoElement CARRIED = {HUD_AMMO_CARRIED, -1, -1, 0, 0, 1.0f, 0, 0};
constexpr HudAmmoElement GAP4 = {HUD_AMMO_GAP, -1, -1, 0, 0, 1.0f, 4, 0};
constexpr HudAmmoElement LOADED = {HUD_AMMO_LOADED, -1, -1, 0, 0, 1.0f, 0, 0};
constexpr HudAmmoElement icon(i32 sprite, f32 scale, i32 width) {
    return {HUD_AMMO_ICON, sprite, -1, 0, 0, scale, width, 0};
}
constexpr HudAmmoElement clipOf(i32 sprite, f32 scale, i32 perRow) {
    return {HUD_AMMO_CLIP, sprite, -1, 0, 0, scale, 0, perRow};
}

// By ammunition type; row 0 shows nothing. Unlisted elements end the row (kind 0).
const HudAmmoDisplay AMMO_DISPLAY[AMMO_TYPES] = {
    {},
    {{CARRIED, GAP4, clipOf(SPR_PISTOLS, 0.5f, 8)}},
    {{CARRIED, icon(SPR_BIG, 0.8f, 16), clipOf(SPR_CLIP16, 0.5f, 8)}},
    {{icon(SPR_INFINITY, 1.0f, 0)}},
    {{CARRIED, GAP4, clipOf(SPR_SNIPER, 0.6f, 8)}},
    {{CARRIED, icon(SPR_BIG, 0.8f, 16), LOADED}},
    {{CARRIED, GAP4, clipOf(SPR_SHELLS, 0.7f, 8)}},
    {{CARRIED, GAP4, clipOf(SPR_PISTOLS, 0.5f, 8)}},
    {{CARRIED, icon(SPR_BIG, 0.8f, 16), LOADED}},
    {{CARRIED, icon(SPR_BIG, 0.8f, 16), clipOf(SPR_CLIP16, 0.5f, 8)}},
    {{CARRIED, icon(SPR_PLASMA, 0.7f, 24), LOADED}},
    {{icon(SPR_INFINITY, 0.8f, 24), GAP4, clipOf(SPR_ARROWS, 0.8f, 4)}},
    {{CARRIED, icon(SPR_KNIFE, 0.8f, 0)}},
};

i32 trunc(f32 v) { return static_cast<i32>(v); }

i32 digits(i32 v, i32 most) {
    i32 n = 1;
    for (i32 x = v < 0 ? -v : v; x >= 10 && n < most; x /= 10) ++n;
    return n;
}

// The element's colour with its alpha scaled by a; 0 is grey.
u32 colourOf(u32 colour, f32 a, i32 greyAlpha) {
    if (colour == 0) return GREY | static_cast<u32>(trunc(a * static_cast<f32>(greyAlpha)));
    return (colour & 0xFFFFFF00u) | static_cast<u32>(trunc(static_cast<f32>(colour & 0xFF) * a));
}

// Everything one row needs about its place and the player.
struct RowContext {
    const ChrRecord* chr;
    const ChrGunHand* hand;
    i32 player, players, side;
    f32 f, a;                 // size factor, reticle value
    i32 x, y;                 // pen and centre line
    i32 firstCarriedWidth;    // the first row's carried count, -1 none
};

void drawNumber(const RowContext& c, i32 value, i32 cx, i32 w, i32 h, u32 colour, bool rightAligned) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const f32 x = rightAligned ? static_cast<f32>(cx + w / 2) - textWidth(text) : static_cast<f32>(cx - w / 2);
    const f32 y = static_cast<f32>(c.y - h / 2);
    textDraw(x, y, text, static_cast<u32>(trunc(c.a * 64.0f)));
    textDrawOutlined(x, y, text, colour, static_cast<u32>(trunc(c.a * 100.0f)));
}

i32 numberHeight(i32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return trunc(textHeight(text));
}

i16 sixteenths(i32 texels) { return static_cast<i16>(texels * 16); }

// One cartridge thrown off the first spent slot at (ex, ey) of the picture centred on cx.
void eject(const RowContext& c, i32 cx, i32 ex, i32 ey, i32 width, i32 height, i32 texture, i32 cartridge) {
    if (c.player < 0 || c.player >= HUD_PLAYERS) return;
    const Viewport& v = *g_viewCurrent;
    HudEjectedSprite& e = g_hudEjected[c.player][g_hudEjectedRing];
    g_hudEjectedRing = (g_hudEjectedRing + 1) % HUD_EJECTED_SLOTS;
    e.timer = e.lifetime = EJECT_LIFETIME;
    e.driftX = 0.07f * static_cast<f32>(ex - cx);
    e.driftY = EJECT_DRIFT_Y;
    e.x = ex - v.x0 - g_hudMargins.left;
    e.y = ey - v.y0 - g_hudMargins.top;
    e.width = width;
    e.height = height;
    e.texture = texture;
    e.cartridgeWidth = cartridge;
}

// The measures of a clip picture.
struct ClipPicture {
    i32 texture, texW, texH, cartridge;  // cartridge: texels of one in the strip
    HudClipLayout layout;
    f32 s;
    i32 w2, h;                           // half width and row height in pixels
};

ClipPicture clipPicture(const RowContext& c, const HudAmmoElement& e, i32 clip) {
    ClipPicture p{};
    p.texture = guiGetSpriteTexture(e.sprite);
    p.texW = p.texture >= 0 ? dlGetTextureWidth(p.texture) : 0;
    p.texH = p.texture >= 0 ? dlGetTextureHeight(p.texture) : 0;
    const i32 base = e.perRow > 0 ? e.perRow : 1;
    p.cartridge = p.texW / base;
    p.layout = hudClipLayout(clip, base, c.players);
    p.s = c.f * e.scale;
    const f32 across = static_cast<f32>(p.cartridge * p.layout.columns) * p.s;
    p.w2 = trunc(across * 0.5f);
    p.h = trunc(static_cast<f32>(p.texH) * p.s);
    return p;
}

// Texels `from` .. `to` of the repeated strip over x0 .. x1, one row high.
void strip(const ClipPicture& p, i32 x0, i32 x1, i32 rowCentre, i32 from, i32 to, u32 colour) {
    if (x1 <= x0 || to <= from) return;
    dlDrawVavRect(x0, rowCentre - p.h / 2, x1, rowCentre + p.h / 2, sixteenths(from), 0, sixteenths(to),
                  sixteenths(p.texH), colour);
}

// The loaded cartridges row by row from the lowest, the one thrown off when the gun fired,
// then the spent rest of the clip.
void drawClipPicture(const RowContext& c, const HudAmmoElement& e, const ClipPicture& p, i32 cx, i32 clip,
                     i32 loaded, bool ejects) {
    const i32 n = p.layout.columns, m = p.layout.across, r = p.layout.rows;
    if (n <= 0 || r <= 0 || p.texture < 0) return;
    // A gun changed under the hand or a script may leave more than a clip loaded.
    const i32 shown = loaded < 0 ? 0 : (loaded > clip ? clip : loaded);
    u32 full = colourOf(e.colour, c.a, 127);
    const u32 spent = colourOf(e.colour2, c.a, 31);
    if (loaded - 1 <= clip / 4) {
        const f32 w = (sineTableSin(static_cast<f32>(gameLevelTicks) * (6.2831853f / 30.0f)) + 1.0f) * 0.5f;
        u32 blended = static_cast<u32>(trunc(c.a * 127.0f));
        for (i32 shift = 8; shift <= 24; shift += 8) {
            const f32 mine = static_cast<f32>((full >> shift) & 0xFF), red = static_cast<f32>((PULSE_RED >> shift) & 0xFF);
            blended |= static_cast<u32>(trunc(mine * w + red * (1.0f - w))) << shift;
        }
        full = blended;
    }
    const i32 step = p.h + 1;
    const i32 lowest = c.y + (r / 2) * step - (r % 2 == 0 ? p.h / 2 : 0);
    const i32 left = cx - p.w2, right = cx + p.w2;
    const bool fromLeft = c.side == 0;
    const i32 fullRows = shown / n, part = shown % n;
    dlSetTexture(p.texture);
    i32 row = 0;
    const i32 k = p.cartridge, end = p.layout.repeats * p.texW;  // the last n cartridges of the strip
    for (; row < fullRows; ++row) strip(p, left, right, lowest - row * step, (m - n) * k, end, full);
    const i32 partWidth = trunc(static_cast<f32>(part * p.cartridge) * p.s);
    if (part > 0) {
        if (fromLeft) strip(p, left, left + partWidth, lowest - row * step, (m - part) * k, m * k, full);
        else strip(p, right - partWidth, right, lowest - row * step, (m - part) * k, m * k, full);
    }
    if (ejects && shown < clip) {
        const i32 along = trunc((static_cast<f32>(part) + 0.5f) * static_cast<f32>(p.cartridge) * p.s);
        const i32 ex = fromLeft ? left + along : right - along;
        eject(c, cx, ex, lowest - row * step, trunc(static_cast<f32>(p.cartridge) * p.s), 2 * (p.h / 2), p.texture,
              p.cartridge);
    }
    if (part > 0) {
        if (fromLeft) strip(p, left + partWidth, right, lowest - row * step, (m - n) * k, (m - part) * k, spent);
        else strip(p, left, right - partWidth, lowest - row * step, (m - n) * k, (m - part) * k, spent);
        ++row;
    }
    for (; row < r; ++row) strip(p, left, right, lowest - row * step, (m - n) * k, end, spent);
}

// One row of the elements of type `type` with a clip of `clip` cartridges, from the pen on.
void drawRow(RowContext& c, i32 type, i32 clip, bool ejects, bool secondRow) {
    const HudAmmoDisplay* d = hudAmmoDisplay(type);
    const AmmoType* ammo = gunAmmoRow(type);
    if (!d || !ammo) return;
    const i32 reserve = static_cast<i32>(c.chr->ammo[type]);
    const i32 loaded = c.hand->loaded[type];
    for (const HudAmmoElement& e : d->element) {
        if (e.kind == HUD_AMMO_END) break;
        if (g_gameSetupCurrent.flags & SETUP_FLAG_NO_AMMO_ROW) continue;
        const f32 s = c.f * e.scale;
        const i32 texture = e.kind == HUD_AMMO_ICON ? guiGetSpriteTexture(e.sprite) : -1;
        ClipPicture pic{};
        if (e.kind == HUD_AMMO_CLIP) pic = clipPicture(c, e, clip);
        i32 w = 0, h = 0;
        switch (e.kind) {
        case HUD_AMMO_CARRIED:
            w = trunc(textWidth("0") * static_cast<f32>(digits(ammo->maxHeld, 4)));
            if (secondRow) w = c.firstCarriedWidth > 0 ? c.firstCarriedWidth : 0;
            else c.firstCarriedWidth = w;
            h = numberHeight(ammo->maxHeld);
            break;
        case HUD_AMMO_ICON:
            w = texture >= 0 ? trunc(static_cast<f32>(dlGetTextureWidth(texture)) * s) : 0;
            h = texture >= 0 ? trunc(static_cast<f32>(dlGetTextureHeight(texture)) * s) : 0;
            break;
        case HUD_AMMO_LOADED:
            w = trunc(textWidth("00"));
            h = numberHeight(ammo->maxHeld);
            break;
        case HUD_AMMO_CLIP:
            w = pic.layout.rows <= 1 || c.players < 3 ? trunc(static_cast<f32>(pic.cartridge * pic.layout.columns) * pic.s)
                                                      : trunc(textWidth("0") * static_cast<f32>(digits(clip, 9)));
            h = c.players >= 2 ? numberHeight(ammo->maxHeld) : trunc(static_cast<f32>(pic.texH) * c.f * 0.8f);
            break;
        default: break;
        }
        if (e.fixedWidth != 0 && !(secondRow && e.kind == HUD_AMMO_CARRIED)) w = trunc(static_cast<f32>(e.fixedWidth) * c.f);
        const i32 step = (w / 2 + 2) * (c.side == 0 ? 1 : -1);
        c.x += step;
        const u32 colour = colourOf(e.colour, c.a, 127);
        dlSetBlendMode(1);
        switch (e.kind) {
        case HUD_AMMO_CARRIED: drawNumber(c, reserve, c.x, w, h, colour, c.side == 0); break;
        case HUD_AMMO_LOADED: drawNumber(c, loaded, c.x, w, h, colour, c.side != 0); break;
        case HUD_AMMO_ICON:
            if (texture >= 0) {
                dlSetTexture(texture);
                dlDrawVavRect(c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2, 0, 0,
                              sixteenths(dlGetTextureWidth(texture)), sixteenths(dlGetTextureHeight(texture)),
                              (colour & 0xFFFFFF00u) | static_cast<u32>(trunc(c.a * 127.0f)));
            }
            break;
        case HUD_AMMO_CLIP:
            if (pic.layout.asNumber) drawNumber(c, loaded, c.x, w, h, colour, c.side == 0);
            else drawClipPicture(c, e, pic, c.x, clip, loaded, ejects);
            break;
        default: break;
        }
        c.x += step;
    }
}

// The current player's thrown-off cartridges: each drops, drifts outward, grows and fades
// within its lifetime.
void drawEjected(i32 player) {
    if (player < 0 || player >= HUD_PLAYERS) return;
    const Viewport& v = *g_viewCurrent;
    dlSetBlendMode(2);
    for (HudEjectedSprite& e : g_hudEjected[player]) {
        if (e.timer <= 0.0f) continue;
        const f32 life = e.lifetime > 0.0f ? e.lifetime : EJECT_LIFETIME;
        const f32 g = (life - e.timer) / life;
        const f32 cx = static_cast<f32>(trunc(g * e.driftX) + e.x + v.x0 + g_hudMargins.left);
        const f32 cy = static_cast<f32>(trunc(g * e.driftY) + e.y + v.y0 + g_hudMargins.top);
        const f32 grow = static_cast<f32>(trunc(g * 8.0f));
        const f32 hw = (static_cast<f32>(e.width) + grow) * 0.5f, hh = (static_cast<f32>(e.height) + grow) * 0.5f;
        dlSetTexture(e.texture);
        const i32 texH = e.texture >= 0 ? dlGetTextureHeight(e.texture) : 0;
        dlDrawVavRectF(cx - hw, cy - hh, cx + hw, cy + hh, 0, 0, sixteenths(e.cartridgeWidth), sixteenths(texH),
                       0x64646400u | static_cast<u32>(trunc((1.0f - g) * 80.0f)));
        e.timer -= gameTicksF / 60.0f;
    }
    dlSetBlendMode(1);
}

}  // namespace

const HudAmmoDisplay* hudAmmoDisplay(i32 type) {
    return type >= 1 && type < AMMO_TYPES ? &AMMO_DISPLAY[type] : nullptr;
}

// For k = 0, 1, ...: m = B * 2^k cartridges fit across; the columns are the largest number
// not above m that divides the clip evenly, the rows what is left; stop at one row or at no
// more rows than a quarter of m. A base of 0 is taken as 1.
HudClipLayout hudClipLayout(i32 clip, i32 base, i32 players) {
    HudClipLayout l{};
    const i32 b = base > 0 ? base : 1;
    const i32 c = clip > 0 ? clip : 0;
    for (i32 k = 0; k < 24; ++k) {
        l.across = b << k;
        l.columns = 1;
        for (i32 n = l.across; n > 1; --n)
            if (c % n == 0) {
                l.columns = n;
                break;
            }
        l.repeats = 1 << k;
        l.rows = c / l.columns;
        if (l.rows <= 1 || l.rows <= l.across / 4) break;
    }
    l.asNumber = players >= 2 && l.rows > 1;
    return l;
}

namespace {

// The rows of a gun of ammunition types `type` and `type2` with clips of `clip` and `clip2`.
void drawDisplay(ChrRecord* chr, const PlayerGunHand* playerHand, const ChrGunHand* hand, i32 side, i32 type,
                 i32 clip, i32 type2, i32 clip2) {
    const HudPlayerState* s = hudStateOf(currentPlayer);
    if (!chr || !hand || !s || !g_viewCurrent || ingamemenuIsInventoryOpen()) return;
    const Viewport& v = *g_viewCurrent;
    const i32 players = g_gameRunningPlayers;
    RowContext c{};
    c.chr = chr;
    c.hand = hand;
    c.player = currentPlayer->playerNum;
    c.players = players;
    c.side = side;
    c.f = players <= 1 ? 1.0f : (players == 2 ? 0.8f : 0.7f);
    c.a = s->reticleValue;
    c.firstCarriedWidth = -1;
    const i32 rowHeight = players <= 2 ? 28 : 16;
    const i32 font = textSetFont(players <= 2 ? 7 : 1);
    const i32 startX = side == 0 ? v.x0 + g_hudMargins.left : v.x1 - g_hudMargins.right;
    c.x = startX;
    c.y = v.y1 - rowHeight / 2 - g_hudMargins.bottom;
    const bool fired = playerHand && playerHand->fired != 0;
    const i32 mode = playerHand ? playerHand->fireMode : 0;
    drawRow(c, type, clip, fired && mode == 0, false);
    if (side == 1) {
        c.x = startX;
        c.y -= rowHeight;
        drawRow(c, type2, clip2, fired && mode == 1, true);
    }
    drawEjected(c.player);
    textSetFont(font);
}

}  // namespace

void hudDrawWeaponDisplay(ChrRecord* chr, const PlayerGunHand* playerHand, const ChrGunHand* hand, i32 side) {
    const GunDef* gun = hand ? gunDef(hand->gun) : nullptr;
    drawDisplay(chr, playerHand, hand, side, gun ? gun->ammoType : 0, gun ? gun->magazine : 0,
                gun ? gun->ammoType2 : 0, gun ? gun->magazine2 : 0);
}

void hudDrawWeaponRowForTests(ChrRecord* chr, const PlayerGunHand* playerHand, const ChrGunHand* hand, i32 side,
                              i32 type, i32 clip) {
    drawDisplay(chr, playerHand, hand, side, type, clip, 0, 0);
}
