// The power visuals of the player's view: each character's power status is sorted into at most
// 16 draw entries of nine categories, walking the characters from the last, and the categories
// are drawn in a fixed order; the healing spiral is drawn here, the other passes by their own
// modules.
#include "fx/psifxdraw.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "fx/psifxpasses.h"
#include "fx/psihitmarker.h"
#include "fx/psistatus.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cmath>

namespace {
constexpr f32 GLOW_SHOWN = 0.001f;
constexpr u32 PROP_FLAG_VISIBLE = 0x1;
constexpr u32 KIND_GHOST = 0x2000000;
constexpr i32 DEPTH_TEST_WRITE = 4, DEPTH_TEST_NO_WRITE = 2, BLEND_ALPHA = 1, BLEND_ADD = 2;

// The prop and status pointers are borrowed from the character records. They stay readable through
// fxPsiDrawEntry after a draw, until the next fxPsiDraw empties the table.
PsiDrawEntry s_entries[FX_PSI_DRAW_ENTRIES];
i32 s_entryCount;
// Kept in step with s_entries: both are emptied together and raised together in addEntry, so the
// counts sum to s_entryCount.
i32 s_categoryCount[FX_PSI_DRAW_CATEGORIES];

// A dropped candidate is not counted in its category either. The category indexes the count array
// unchecked, so it must be one of the PSIDRAW values 0 to 8.
void addEntry(PropRecord* prop, PsiFxStatus* st, i32 category) {
    if (s_entryCount >= FX_PSI_DRAW_ENTRIES) return;  // beyond 16 the candidates are dropped
    s_entries[s_entryCount++] = {prop, st, category};
    ++s_categoryCount[category];
}

bool visible(const PropRecord* o) { return o && (o->flags & PROP_FLAG_VISIBLE); }
bool ownerIsPrimary(const PsiFxStatus* st) { return st->owner && st->owner->slot == 0; }

// Step 3.4: the categories a character's status matches, in the order they are tested.
void addByKind(ChrRecord* c, PropRecord* o, PsiFxStatus* st, const PlayerRecord* p) {
    // The owner is tested first, so a status without an owner counts as not belonging to another.
    const bool other = st->owner && fxPsiOwnerIsOther(st);
    const bool primaryFirstPerson = p && (p->flags & PLAYER_FLAG_FIRST_PERSON_AIM);
    // Tested whatever the status kind is. It needs PSIFX_SCRIPT set while the projection case
    // below needs it clear, so one status cannot give both entries.
    if (other && (st->flags & PSIFX_SCRIPT) && st->level > 0.0f) addEntry(o, st, PSIDRAW_HELD_PROJECTION);
    if (visible(o) && c->kind == KIND_GHOST) addEntry(o, st, PSIDRAW_GHOST);
    // One kind gives at most one entry here, so with a glow, a held projection and a ghost a
    // character takes at most four of the 16 places.
    switch (st->kind) {
    case PSIFX_KIND_CHARM:
        // While the primary player aims in first person, a charm shows only if its owner is
        // another.
        if (st->intensity > 0.0f && (other || !primaryFirstPerson)) addEntry(o, st, PSIDRAW_CHARM);
        break;
    case PSIFX_KIND_HEALING:
        if (st->intensity > 0.0f) addEntry(o, st, PSIDRAW_HEALING);
        break;
    case PSIFX_KIND_PROJECTION:
        if (st->intensity > 0.0f && other && !(st->flags & PSIFX_SCRIPT) && st->level > 0.0f)
            addEntry(o, st, PSIDRAW_PROJECTION);
        break;
    case PSIFX_KIND_ATTACK:
        // The primary player's own charge is left out while that player aims in first person; the
        // blast below has no such test.
        if (st->stage != 0 && (!p || !ownerIsPrimary(st) || !primaryFirstPerson)) addEntry(o, st, PSIDRAW_ATTACK);
        break;
    case PSIFX_KIND_BLAST:
        if (st->stage != 0) addEntry(o, st, PSIDRAW_BLAST);
        break;
    default:
        break;
    }
}

void gather(const PlayerRecord* p) {
    s_entryCount = 0;
    for (i32& n : s_categoryCount) n = 0;
    ChrRecord* list = chrRecords();
    // Without a list the count is taken as 0, so i starts at -1 and the loop does not run. Walking
    // down from the last record means that the highest indices get the places first when more than
    // 16 entries match.
    for (i32 i = (list ? chrRecordCount() : 0) - 1; i >= 0; --i) {
        ChrRecord* c = &list[i];
        PropRecord* o = c->obj.get();
        if (!o) continue;
        PsiFxStatus* st = fxPsiStatusOf(c);
        const bool charged = st->kind == PSIFX_KIND_ATTACK || st->kind == PSIFX_KIND_BLAST;
        // One branch at most runs, so a status has its focus updated at most once per gather,
        // before any pass reads it. A charged attack or blast gets the update in every branch,
        // even when its owner's glow is not drawn.
        if (!st->owner) {
            if (charged) fxPsiUpdateFocus(st);
        } else if (ownerIsPrimary(st)) {
            fxPsiUpdateFocus(st);
            addEntry(o, st, PSIDRAW_PLAYER_GLOW);
        } else if (fxPsiOwnerIsOther(st) && visible(o) && st->glow > GLOW_SHOWN) {
            fxPsiUpdateFocus(st);
            addEntry(o, st, PSIDRAW_CHR_GLOW);
        } else if (charged) {
            fxPsiUpdateFocus(st);
        }
        // Runs for each character that has an object, whatever the glow branches decided, so glow
        // entries precede the same character's other entries.
        addByKind(c, o, st, p);
    }
}

// The primary player's own status, for the sparkles and the highlights.
PsiFxStatus* primaryStatus(const PlayerRecord* p) { return p ? fxPsiStatusOfProp(p->chrProp.get()) : nullptr; }

// ---- The healing spiral ---------------------------------------------------------------------------

constexpr i32 HEAL_STRANDS = 512, HEAL_RING = 32;
constexpr i32 HEAL_TEXTURE = 163;  // "laser"
constexpr u32 HEAL_OUTER_RGB = 0x40607f, HEAL_INNER_RGB = 0x002040;

// The strands' radius and height fractions, worked out on the first layer for the others.
f32 s_radius[HEAL_STRANDS], s_height[HEAL_STRANDS];
Vector3 s_sideAbove[HEAL_RING], s_sideBelow[HEAL_RING];
f32 s_cos[HEAL_RING], s_sin[HEAL_RING];

Vector3 cross(const Vector3& a, const Vector3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The negated comparison also sends a NaN length to the fallback, not only a vector too short to
// divide by.
Vector3 unitOr(const Vector3& a, const Vector3& fallback) {
    const f32 sq = a.x * a.x + a.y * a.y + a.z * a.z;
    if (!(sq > 1e-12f)) return fallback;
    const f32 k = 1.0f / std::sqrt(sq);
    return {a.x * k, a.y * k, a.z * k};
}

// Where the spiral stands: a player's feet, a character on its floor while its animation asks
// for it, else the character's position; a little above.
Vector3 healBase(PropRecord* prop) {
    Vector3 b = {prop->position[0], prop->position[1], prop->position[2]};
    if (const PlayerRecord* owner = prop->ownerPlayer.get()) {
        // A player's own position replaces all three coordinates, while the floor case below
        // replaces only the height.
        b = owner->pos;
    } else if (animHasFlags(prop, 0x40000u, 0) && chrGetFloorInfo(prop)) {
        if (const ChrRecord* c = chrRecordOf(prop)) b.y = c->floorHeight;
    }
    b.y += 0.1f;
    return b;
}
}  // namespace

void fxPsiDrawHealing(PropRecord* prop, PsiFxStatus* st, bool pair) {
    if (!prop || !st) return;
    // Strands and ring points are halved together, so the winding keeps its 16 turns: 512 / 32 or
    // 256 / 16.
    const i32 N = pair ? HEAL_STRANDS / 2 : HEAL_STRANDS;
    const i32 M = pair ? HEAL_RING / 2 : HEAL_RING;
    // The intensity decides how many strands exist. At 0.5 with 512 strands x is 255.5, so n
    // becomes 256 and q 0.5; at 1.0 x is 511, n is 511 and q is 0.
    const f32 x = static_cast<f32>(N - 1) * st->intensity;
    i32 n = static_cast<i32>(std::ceil(x));
    if (n > N - 1) n = N - 1;
    // Leaves before any draw state is changed, so there is nothing to restore.
    if (n <= 8) return;
    const f32 q = x - std::floor(x);
    const Vector3 base = healBase(prop);

    // The camera's axes: a strand's side runs across the view, seen from above or from below it.
    Vector3 forward = {0.0f, 0.0f, 1.0f}, up = {0.0f, 1.0f, 0.0f}, eye = base;
    if (const CameraRecord* cam = currentCamera) {
        if (cam->cameraToWorld) {
            const f32* m = cam->cameraToWorld->m;
            up = {m[4], m[5], m[6]};
            forward = {m[8], m[9], m[10]};
        }
        eye = cam->position;
    }
    for (i32 j = 0; j < M; ++j) {
        // The status level is added as an angle in radians, so changing it turns the whole spiral
        // about its upright axis.
        const f32 a = static_cast<f32>(j) * MATH_TWO_PI / static_cast<f32>(M) + st->level;
        s_cos[j] = sineTableCos(a);
        s_sin[j] = sineTableSin(a);
        const Vector3 radial = {s_cos[j], 0.0f, s_sin[j]};
        // A ring direction that lies along the view gives a cross product of zero; the camera's up
        // axis stands in for it.
        s_sideAbove[j] = unitOr(cross(radial, forward), up);
        s_sideBelow[j] = {-s_sideAbove[j].x, -s_sideAbove[j].y, -s_sideAbove[j].z};
    }

    const i32 oldDepth = dlGetDepthMode(), oldBlend = dlGetBlendMode();
    dlSetDepthMode(DEPTH_TEST_NO_WRITE);
    dlSetBlendMode(BLEND_ADD);
    const i32 texture = guiGetSpriteTexture(HEAL_TEXTURE);
    // Layer 3 must come first because it fills the radius and height tables that the other three
    // read. Layers 3 and 2 form the narrower, lower outer-coloured pair, 1 and 0 the wider, taller
    // one; in each pair the first is widened across the view and the second towards the axis.
    for (i32 layer = 3; layer >= 0; --layer) {
        const bool outer = layer >= 2;
        const f32 k = outer ? 0.55f : 0.75f, g = outer ? 0.7f : 1.0f;
        const u32 rgb = outer ? HEAL_OUTER_RGB : HEAL_INNER_RGB;
        const bool across = layer == 3 || layer == 1;
        // Each strand emits two vertices, so the loop below must run exactly n times to match the
        // announced 2 * n.
        dlBegin(2, 146, 0, 2 * n, texture);
        // Falls from 1 by 1 / N per strand, so a lower intensity ends the spiral part of the way
        // up instead of shrinking it.
        f32 t = 1.0f;
        i32 j = M - 1;
        for (i32 i = n - 1; i >= 0; --i) {
            if (layer == 3) {
                // At t = 1 radius and height are both 0, at the base. At t = 0.5 the radius is 1
                // and the height 1 + cos(0.75 pi), about 0.29; towards t = 0 the radius closes
                // again and the height nears 2.
                s_radius[i] = sineTableSin(MATH_PI * t);
                s_height[i] = 1.0f + sineTableCos(MATH_PI * t * (2.0f - t));
            }
            const f32 r = s_radius[i], h = g * s_height[i];
            // The leading strand is transparent and the next one fades in with the fraction q, so
            // growth is smooth instead of jumping by whole strands. At intensity 0.5 with N = 512,
            // strand 1 gets 31 and strand 2 gets 64.
            const i32 alpha = i == 0 ? 0 : i == 1 ? static_cast<i32>(127.0f * q * t) : static_cast<i32>(127.0f * t);
            const u32 argb = static_cast<u32>(alpha & 0xFF) << 24 | rgb;
            const f32 p[3] = {base.x + k * r * s_cos[j], base.y + h, base.z + k * r * s_sin[j]};
            Vector3 off;
            if (across) {
                // The side flips according to whether the strand lies below the eye, both heights
                // being measured from the base.
                const Vector3& side = eye.y - base.y <= h ? s_sideAbove[j] : s_sideBelow[j];
                off = {side.x * 0.2f, side.y * 0.2f, side.z * 0.2f};
            } else {
                off = {-0.2f * s_cos[j], 0.0f, -0.2f * s_sin[j]};
            }
            const f32 p2[3] = {p[0] + off.x, p[1] + off.y, p[2] + off.z};
            dlVertexPos3fv(p);
            dlVertexColour(argb);
            dlVertexUv(0.0f, 0.5f);
            dlVertexPos3fv(p2);
            dlVertexColour(argb);
            dlVertexUv(0.0f, 1.0f);
            t -= 1.0f / static_cast<f32>(N);
            // Steps back round the ring and wraps, so each run of M strands completes one turn.
            j = j == 0 ? M - 1 : j - 1;
        }
        dlEnd();
    }
    dlSetDepthMode(oldDepth);
    dlSetBlendMode(oldBlend);
}

void fxPsiDraw() {
    // Emptied before the early return, so a view that draws nothing also reports no entries.
    s_entryCount = 0;
    for (i32& n : s_categoryCount) n = 0;
    PlayerRecord* p = playerGetPrimary();
    PlayerRecord* a = playerGetActive();
    const CameraRecord* cam = currentCamera;
    if (!p || !a || !cam || !(cam->flags & CAM_FLAG_PLAYER)) return;
    // Read only after the early return; from here on every path reaches the restore at the end.
    const i32 oldDepth = dlGetDepthMode(), oldBlend = dlGetBlendMode();
    dlSetDepthMode(DEPTH_TEST_WRITE);
    dlSetBlendMode(BLEND_ALPHA);
    if (cam->view) dlSetModelView(cam->view.get());
    if (fxRippleCount() > 0) fxRippleDraw();
    if (fxPsiMarkerActive()) fxPsiMarkerDraw();
    gather(p);

    // The hit marker weighs as much as one charge or healing. One attack and one healing make 2,
    // which halves the spiral; a marker besides makes 3, which also sets crowded for the attacks.
    const i32 heavy = s_categoryCount[PSIDRAW_ATTACK] + s_categoryCount[PSIDRAW_HEALING] + fxPsiHitMarkerCount;
    const bool pair = heavy > 1, crowded = heavy > 2;
    const bool script = vmIsCutsceneRunning() != 0;
    PsiFxStatus* own = primaryStatus(p);
    // Going backwards undoes the gathering order, so characters are drawn by rising record index.
    // The separate loops fix the order between categories, with the attacks last.
    for (i32 i = s_entryCount - 1; i >= 0; --i) {
        const PsiDrawEntry& e = s_entries[i];
        if (e.category == PSIDRAW_HEALING) fxPsiDrawHealing(e.prop, e.status, pair);
        else if (e.category == PSIDRAW_BLAST) fxPsiBlastDraw(e.status);
        else if (e.category == PSIDRAW_GHOST) fxPsiDrawGhost(e.prop);
    }
    if (fxPsiHitMarkerCount > 0) fxPsiHitMarkerDraw();
    fxPsiSparkDrawAll(own);
    if (fxPsiAimCount() > 0 && !script && a->aimWeight > 0.0f) {
        // A reticle kind other than 0 or 1 draws no highlight.
        const i32 reticle = fxPsiReticleKind(a);
        if (reticle == 1) fxPsiAimDrawPower(a, own);
        else if (reticle == 0) fxPsiAimDrawGun(a, own);
    }
    if (!script) fxPsiAimRayDraw(currentPlayer);
    for (i32 i = s_entryCount - 1; i >= 0; --i)
        if (s_entries[i].category == PSIDRAW_HELD_PROJECTION) fxPsiDrawHeldProjection(s_entries[i].status, s_entries[i].prop);
    for (i32 i = s_entryCount - 1; i >= 0; --i) {
        const PsiDrawEntry& e = s_entries[i];
        if (e.category == PSIDRAW_CHARM) fxPsiDrawCharm(e.prop, 0, e.status);
        else if (e.category == PSIDRAW_PROJECTION) fxPsiDrawProjectionView(e.status, e.prop);
    }
    for (i32 i = s_entryCount - 1; i >= 0; --i) {
        const PsiDrawEntry& e = s_entries[i];
        if (e.category == PSIDRAW_PLAYER_GLOW) fxPsiDrawPlayerGlow(p, e.status);
        else if (e.category == PSIDRAW_CHR_GLOW) fxPsiDrawChrGlow(e.status);
    }
    for (i32 i = s_entryCount - 1; i >= 0; --i)
        if (s_entries[i].category == PSIDRAW_ATTACK) fxPsiDrawAttack(s_entries[i].status, crowded);
    dlSetDepthMode(oldDepth);
    dlSetBlendMode(oldBlend);
}

i32 fxPsiDrawEntryCount() { return s_entryCount; }
const PsiDrawEntry* fxPsiDrawEntry(i32 index) { return index >= 0 && index < s_entryCount ? &s_entries[index] : nullptr; }
i32 fxPsiDrawCategoryCount(i32 category) {
    return category >= 0 && category < FX_PSI_DRAW_CATEGORIES ? s_categoryCount[category] : 0;
}
