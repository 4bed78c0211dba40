// The power visuals' update: the primary player's heartbeat pulse, the run-out and drained
// overlays and the powers' exhaustion; every character's power status ramped towards what its
// powers want, with the lights of charm, healing and projection and the charged powers' stages;
// and the level hooks that reset it all.
#include "fx/psifx.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "fx/dynlight.h"
#include "fx/psifxdraw.h"
#include "fx/psifxpasses.h"
#include "fx/psihitmarker.h"
#include "fx/psistatus.h"
#include "fx/screenfx.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"
#include "props/propmirror.h"
#include "sound/sound.h"
#include "vm/vm.h"

#include <cmath>
#include <cstring>

// Clock of the run-out overlay: set to 0 when the energy is spent, then run up to 2, where it
// rests and nothing is shown.
f32 fxPsiRunOut = 2.0f;
// Strength of the drained look, 0 to 1: it climbs while the powers are disabled and falls once
// they are back.
f32 fxPsiDrained;
f32 fxPsiPulseFlash;
// Counts down to the next heartbeat; a pulse may start once it is below 0.001.
f32 fxPsiPulseWait;
f32 fxPsiPulseShade;

namespace {
constexpr i32 SOUND_POWERS_OUT = 141, SOUND_CHARM_OUT = 166;
constexpr f32 ENERGY_SCALE = 2.05f;        // the overlays read the energy at this scale, at most 1
// Compared with the scaled energy, so it means about 7.3% of the maximum (0.15 / 2.05). The powers
// go out only at zero, and this gap keeps them from flickering on and off.
constexpr f32 ENABLE_ABOVE = 0.15f;
constexpr f32 RUN_OUT_IDLE = 2.0f, RUN_OUT_FAST = 6.0f;
constexpr f32 PULSE_FALL = 2.0f, DRAIN_FALL = 0.5f, SHOWN = 0.001f;
constexpr f32 GLOW_RATE = 3.0f;
constexpr u32 OVERLAY_COLOUR = 0x7f402008;
constexpr i32 TINT_MODE = 3, BAND_MODE = 2;
constexpr f32 PI_2 = 1.5707964f;
constexpr u32 CHRFX_SHADE_SHIFT = 16, CHRFX_SHADE_MASK = 0xF0000;
constexpr u32 PROJECTION_RGB = 0x302000, HEALING_RGB = 0x604000, RING_RGB = 0x7f7f7f;
constexpr i32 RING_MAP = 128;

bool cutscene() { return vmIsCutsceneRunning() != 0; }

// The power shade of a character: bits 16-19 of its visual record's flag word.
void setShade(ChrRecord* c, f32 shade) {
    u32 w;
    std::memcpy(&w, c->fxBlock, sizeof w);
    // Four bits hold 0 to 15, and the fraction is dropped: 7.5 is stored as 7. The mask keeps a
    // larger value out of the neighbouring flags.
    w = (w & ~CHRFX_SHADE_MASK) | ((static_cast<u32>(static_cast<i32>(shade)) << CHRFX_SHADE_SHIFT) & CHRFX_SHADE_MASK);
    std::memcpy(c->fxBlock, &w, sizeof w);
}

// Steps 4 to 9: the energy, the pulse and the overlays of the primary player.
void updatePulse(PlayerRecord* p, f32 e, f32 s) {
    PsiState* psi = &p->psi;
    if (psi->flags & PSI_FLAG_ENABLED) {
        if (fxPsiDrained > 0.0f) fxPsiDrained = fxPsiDrained - s * DRAIN_FALL < 0.0f ? 0.0f : fxPsiDrained - s * DRAIN_FALL;
        if ((psi->flags & PSI_FLAG_BUSY) && fxPsiRunOut >= RUN_OUT_IDLE && fxPsiPulseWait < 0.001f) {
            // Grows as energy falls: 0.1 at full, 0.325 at half, 1 at none.
            fxPsiPulseShade = (1.0f - e) * (1.0f - e) * 0.9f + 0.1f;
            const PsiFxStatus* own = fxPsiStatusOfProp(p->chrProp.get());
            // Kinds 7 to 9 get no flash, but the wait below is still set, so the rhythm goes on.
            if (!own || own->kind < 7 || own->kind > 9) fxPsiPulseFlash = 1.0f;
            fxPsiPulseWait = e * 8.0f;
        }
        if (psi->energy <= 0.0f) {
            // Clearing the flag makes this block run once: the next update takes the other
            // branches until the energy recovers.
            psiClearFlags(psi, PSI_FLAG_ENABLED);
            fxPsiRunOut = 0.0f;
            fxPsiPulseFlash = 0.0f;
            SoundRequest r;
            soundRequestInit(&r);
            r.soundId = SOUND_POWERS_OUT;
            soundRequestPlay(&r);
            psiNotifyLevel(0);
            if (psi->power == PSI_CHARM) soundPlay(SOUND_CHARM_OUT);
        }
    } else if (e > ENABLE_ABOVE) {
        psiSetFlags(psi, PSI_FLAG_ENABLED);
        // Starts from the full drained look, which the enabled branch then fades over two seconds.
        fxPsiDrained = 1.0f;
    } else if (fxPsiDrained < 1.0f && fxPsiRunOut >= RUN_OUT_IDLE) {
        // Waits for the run-out overlay to finish, then fills within a second.
        fxPsiDrained = fxPsiDrained + s > 1.0f ? 1.0f : fxPsiDrained + s;
    }
    ScreenFx* fx = fxScreenGetCurrent();
    if (fxPsiPulseFlash > SHOWN) {
        fxPsiPulseFlash -= PULSE_FALL * s;
        // A cutscene hides the flash, yet its timer keeps running.
        if (!cutscene()) {
            fxScreenSetFloat(fx, SCREENFX_PULSE_FLASH, fxPsiPulseFlash);
            fxScreenSetFloat(fx, SCREENFX_PULSE_SHADE, fxPsiPulseShade);
        }
    }
    // The beat quickens as energy falls. At e = 1 a wait of 8 falls by 3 a second, about 2.7
    // seconds; at e = 0.5 a wait of 4 falls by 3.5 a second, about 1.1.
    fxPsiPulseWait -= ((1.0f - e) * 0.25f + 0.75f) * s * 4.0f;
    // The first half takes a sixth of a second, the second half a full second.
    fxPsiRunOut += fxPsiRunOut < 1.0f ? RUN_OUT_FAST * s : s;
    if (fxPsiRunOut >= RUN_OUT_IDLE) fxPsiRunOut = RUN_OUT_IDLE;
    if (fxPsiRunOut < RUN_OUT_IDLE) {
        // Up to 1 and back to 0 as the clock goes from 0 to 2.
        const f32 x = fxPsiRunOut <= 1.0f ? fxPsiRunOut : 2.0f - fxPsiRunOut;
        // Truncated towards zero: x = 0.5 gives -4, so a tint count of 5 and a band scale of 10;
        // the peak gives 9 and 18.
        const i32 n = static_cast<i32>(x * -8.0f);
        fxScreenSetFloat(fx, SCREENFX_RUN_OUT_RAMP, fxPsiRunOut);
        fx->word[SCREENFX_OVERLAY_ALPHA] = static_cast<i32>(x * 255.0f);
        fxScreenSetFloat(fx, SCREENFX_OVERLAY_ANGLE, x * PI_2);
        fx->word[SCREENFX_TINT_MODE] = TINT_MODE;
        fx->word[SCREENFX_TINT_COUNT] = 1 - n;
        fx->word[SCREENFX_TINT_COLOUR] = static_cast<i32>(OVERLAY_COLOUR);
        fx->word[SCREENFX_BAND_MODE] = BAND_MODE;
        fx->word[SCREENFX_BAND_COLOUR] = static_cast<i32>(OVERLAY_COLOUR);
        fxScreenSetFloat(fx, SCREENFX_BAND_SCALE, static_cast<f32>(1 - n) * 2.0f);
    }
    if (!cutscene()) {
        fxScreenSetFloat(fx, SCREENFX_DRAIN_LEVEL, fxPsiDrained);
        fx->word[SCREENFX_GREY_ALPHA] = static_cast<i32>(fxPsiDrained * 32.0f);
    }
}

// Change of intensity per second, asked for only in states 1 (rising) and 3 (falling). A rate of 0
// does not mean hold: updateChr then drops the intensity to 0 at once.
f32 rateOf(i32 kind, i32 state, bool other) {
    const bool rising = state == 1;
    switch (kind) {
    case 0: case 2: return rising ? 0.75f : -0.75f;
    case 1: return rising ? 1.0f : 0.0f;
    case 3: return rising ? 0.5f : -0.5f;
    case 4: return other ? (rising ? 0.5f : -0.5f) : (rising ? 0.25f : 0.0f);
    default: return rising ? 1.0f : 0.0f;
    }
}

// Takes a third of a second from end to end and clamps at 0 and 1.
void glowToward(PsiFxStatus* st, bool up, f32 s) {
    if (up && st->glow < 1.0f) st->glow = st->glow + GLOW_RATE * s > 1.0f ? 1.0f : st->glow + GLOW_RATE * s;
    else if (!up && st->glow > 0.0f) st->glow = st->glow - GLOW_RATE * s < 0.0f ? 0.0f : st->glow - GLOW_RATE * s;
}

// Another character's status at rest, with no glow asked for: its update would change nothing.
bool idleOther(const PsiFxStatus* st) {
    // The owner test matters: a status that is not another's must still be updated at rest, since
    // updateChr works out its state from the player's flags.
    return st->state == 0 && st->stage == 0 && st->glow <= 0.0f && !(st->flags & PSIFX_GLOW) &&
           st->kind != PSIFX_KIND_PROJECTION && fxPsiOwnerIsOther(st);
}

// Step 13: one character's status.
void updateChr(ChrRecord* c, PsiFxStatus* st, const PlayerRecord* p, const PlayerRecord* a, f32 s) {
    const ChrRecord* owner = st->owner.get();
    const bool other = fxPsiOwnerIsOther(st);
    const i32 oldState = st->state;
    if (other) {
        // Tests the intensity left by the last update, so a ramp changes state one update after it
        // reaches its end.
        if (oldState == 1 && st->intensity >= 1.0f) st->state = 2;
        else if (oldState == 3 && st->intensity <= 0.0f) st->state = 0, st->kind = PSIFX_KIND_NONE;
        glowToward(st, (st->flags & PSIFX_GLOW) != 0, s);
    } else {
        // Counts only in the very tick that heldClock was stamped with, so the glow fades as soon
        // as the stamping stops.
        const bool held = p && p->psi.heldClock == static_cast<i32>(gameLevelTicks) && p->psi.power >= 0;
        if (st->glow < 1.0f && held) glowToward(st, true, s);
        else glowToward(st, false, s);
        const u32 want = PSI_FLAG_BUSY | PSI_FLAG_ENABLED;
        // Needs both flags at once; losing either starts the fall, and the state returns to 0 when
        // the intensity does.
        if (p && (p->psi.flags & want) == want) st->state = st->intensity < 1.0f ? 1 : 2;
        else st->state = st->intensity > 0.0f ? 3 : 0;
    }
    if (oldState == 0 && st->state > 0 && st->kind == PSIFX_KIND_PROJECTION) st->stage = 1;
    const bool ramping = st->state == 1 || st->state == 3;
    const f32 r = ramping ? rateOf(st->kind, st->state, other) : 0.0f;
    if (ramping) {
        // Read before the intensity is stepped, or the first update of a charm could not be told
        // from later ones.
        const bool charmStarts = st->kind == PSIFX_KIND_CHARM && st->state == 1 && st->intensity == 0.0f;
        if (std::fabs(r) < 0.00001f) {
            st->intensity = 0.0f;
        } else {
            st->intensity += r * s;
            st->intensity = st->intensity < 0.0f ? 0.0f : st->intensity > 1.0f ? 1.0f : st->intensity;
        }
        if (charmStarts) st->level = p && psiCharmTargetFlagged(&p->psi) ? 1.0f : 0.0f;
    }
    if (st->state != 0) {
        Vector3 focus = {};
        const PropRecord* at = other ? c->obj.get() : (a ? a->chrProp.get() : nullptr);
        if (at) propGetCentre(&focus, at);
        // The rate is 0 outside a ramp, so another character's level climbs only while its
        // intensity does.
        if (other && st->level < 1.0f && r > 0.0f) st->level = st->level + r * s > 1.0f ? 1.0f : st->level + r * s;
        if (st->kind == PSIFX_KIND_PROJECTION) {
            // The light appears only in the last quarter of the ramp: 0 at intensity 0.75, 0.5 at
            // 0.875, 1 at full.
            f32 k = 4.0f * st->intensity - 3.0f;
            if (k < 0.0f) k = 0.0f;
            fxPsiStatusFade(st, s);
            // In stages 2 and 3 the light dims as the level rises and is gone at level 0.5.
            if (other) k *= st->level;
            else if (st->stage == 2 || st->stage == 3) k *= 1.0f - 2.0f * st->level > 0.0f ? 1.0f - 2.0f * st->level : 0.0f;
            const bool primaryOwn = p && owner && p->chrProp.get() == owner->obj.get();
            // The primary player's own light is left out in cutscenes, when that player is also
            // the active one, and when the active player aims in first person.
            const bool hidden = primaryOwn && (cutscene() || a == p || (a && (a->flags & PLAYER_FLAG_FIRST_PERSON_AIM)));
            if (!hidden && at)
                fxDynLightAddBox(&focus, 2.0f, 4.0f, 2.0f, static_cast<u32>(static_cast<i32>(k * 127.0f)) << 24 | PROJECTION_RGB);
        } else if (st->kind == PSIFX_KIND_HEALING || st->kind == PSIFX_KIND_CHARM) {
            if (st->kind == PSIFX_KIND_HEALING) {
                if (at)
                    fxDynLightAddBox(&focus, 2.5f, 4.0f, 2.5f,
                                     static_cast<u32>(static_cast<i32>(st->intensity * 128.0f)) << 24 | HEALING_RGB);
                st->level += (st->state == 3 ? -32.0f : 32.0f) * s;
            }
            // The shade runs against the intensity: 15 at none, 7 at half, 0 at full.
            if (owner) setShade(const_cast<ChrRecord*>(owner), (1.0f - st->intensity) * 15.0f);
        }
    }
    // Outside the state test, so a charged attack or blast plays out its stages even after the
    // state is back at 0.
    if (st->stage != 0) {
        if (st->kind == PSIFX_KIND_ATTACK) fxPsiAttackStages(st, s);
        else if (st->kind == PSIFX_KIND_BLAST) fxPsiBlastStages(st, s);
    }
    if (st->kind == PSIFX_KIND_PROJECTION && fxPsiProjectionStage(st)) {
        st->level += s;
        if (fxPsiStageIs4(st)) {
            // Reaches 1 at level 0.75. The ring's light holds 127 until level 0.375, then falls
            // evenly to 0, passing 63 at 0.5625.
            const f32 b = st->level * 4.0f / 3.0f > 1.0f ? 1.0f : st->level * 4.0f / 3.0f;
            const f32 v = b <= 0.5f ? 127.0f : (2.0f - 2.0f * b) * 127.0f;
            fxDynLightAddBoxPainted(&st->origin, 6.0f, 6.0f, 6.0f, static_cast<u32>(static_cast<i32>(v)) << 24 | RING_RGB,
                                    fxPsiPaintRing, RING_MAP);
            if (st->level > 0.75f) st->stage = 0;
        }
    }
}
}  // namespace

void fxPsiUpdate() {
    // Ticks are sixtieths, so the rates in this file are per second.
    const f32 s = gameTicksF * (1.0f / 60.0f);
    PlayerRecord* p = playerGetPrimary();
    PlayerRecord* a = playerGetActive();
    f32 e = 0.0f;
    if (p && p->psi.maximum > 0.0f) e = p->psi.energy / p->psi.maximum * ENERGY_SCALE;  // no maximum: e 0, not NaN
    if (e > 1.0f) e = 1.0f;
    if (fxPsiMarkerActive()) fxPsiMarkerUpdate(s);
    // The marker update above runs even with no camera; the rest needs one.
    if (!currentCamera) return;
    if (p) updatePulse(p, e, s);
    if (fxPsiMarkCount() > 0) fxPsiMarkUpdate(s);
    if (fxPsiHitMarkerCount > 0) fxPsiHitMarkerUpdate(s);
    if (fxRippleCount() > 0) fxRippleUpdate();
    if (fxPsiAimCount() > 0 && !cutscene() && a && a->aimWeight > 0.0f && fxPsiReticleKind(a) != 2) fxPsiAimUpdate(s);
    ChrRecord* list = chrRecords();
    // A null list counts as empty, so the loop body never indexes it.
    for (i32 i = (list ? chrRecordCount() : 0) - 1; i >= 0; --i) {
        ChrRecord* c = &list[i];
        if (!c->obj) continue;
        PsiFxStatus* st = fxPsiStatusOf(c);
        if (idleOther(st)) continue;
        updateChr(c, st, p, a, s);
    }
}

// ---- Level hooks and passes ---------------------------------------------------------------------

namespace {
void resetAll() {
    fxPsiHitMarkerReset();
    fxPsiMarkReset();
    fxPsiAttackVoice = -1;
    // Rests at the idle end of the clock; 0 would play the run-out overlay at the start of a
    // level.
    fxPsiRunOut = RUN_OUT_IDLE;
    fxPsiDrained = fxPsiPulseFlash = fxPsiPulseWait = fxPsiPulseShade = 0.0f;
}
}  // namespace

void psifxLevelReset() { resetAll(); }
void psifxLevelRestart() { resetAll(); }
void psifxTick() { fxPsiUpdate(); }
void psifxDrawPre() {}
void psifxDraw() {}
void psifxDrawOther() { fxPsiDraw(); }
