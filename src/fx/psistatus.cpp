// The per-character power status: begin, end and release, the projection look's operations,
// the stage tests and the refresh of a player's status when a power is selected.
#include "fx/psistatus.h"

#include "character/chrrecord.h"
#include "fx/psihitmarker.h"
#include "game/game.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"

// The status has no storage of its own: it is laid over fxBlock at byte 164 and takes 88 bytes, so
// the block must hold at least 252.
static_assert(PSIFX_STATUS_OFFSET + sizeof(PsiFxStatus) <= sizeof(ChrRecord::fxBlock),
              "the visual record, two words and the power status share the character's visual block");
// fxPsiStatusOf casts raw bytes to a struct of 4-byte fields, so the offset has to be
// word-aligned.
static_assert(PSIFX_STATUS_OFFSET % 4 == 0);

i32 fxPsiAttackVoice = -1;

namespace {
constexpr i32 SOUND_ATTACK_CHARGE = 152, SOUND_BLAST_CHARGE = 156;
constexpr f32 VOICE_FADE_VOLUME = 1.0f, VOICE_FADE_PER_TICK = 0.04f;
constexpr i32 FIRST_OTHER_SLOT = 2;

bool isCharged(i32 kind) { return kind == PSIFX_KIND_ATTACK || kind == PSIFX_KIND_BLAST; }

// Forgets the handle as soon as the fade is asked for, so a second call does nothing. The fade
// works on a local copy of the handle.
void fadeVoice() {
    if (fxPsiAttackVoice < 0) return;
    SoundHandle h = fxPsiAttackVoice;
    soundFadeOut(&h, VOICE_FADE_VOLUME, VOICE_FADE_PER_TICK, nullptr);
    fxPsiAttackVoice = -1;
}

bool ownerIsOther(const PsiFxStatus* s) { return fxPsiOwnerIsOther(s); }

bool primaryProjectionOn() {
    const PlayerRecord* p = playerGetPrimary();
    return p && (psiProjectionStarting(p) || psiProjectionActive(p));
}

void clearPrimaryBusy() {
    if (PlayerRecord* p = playerGetPrimary()) psiClearFlags(&p->psi, PSI_FLAG_BUSY);
}

// Leaves kind and flags alone; callers that end the effect change those themselves, after this
// call.
void clearLook(PsiFxStatus* s) { s->stage = 0, s->intensity = 0.0f, s->state = 0, s->level = 0.0f; }
}  // namespace

PsiFxStatus* fxPsiStatusOf(ChrRecord* chr) {
    // The pointer leads into the character record itself, so it must not be freed or kept longer
    // than the record.
    return chr ? reinterpret_cast<PsiFxStatus*>(chr->fxBlock + PSIFX_STATUS_OFFSET) : nullptr;
}
PsiFxStatus* fxPsiStatusOfProp(const PropRecord* chr) { return fxPsiStatusOf(chrRecordOf(chr)); }

bool fxPsiOwnerIsOther(const PsiFxStatus* s) {
    const ChrRecord* o = s ? s->owner.get() : nullptr;
    if (!o) return false;
    if (o->slot >= FIRST_OTHER_SLOT) return true;
    const PropRecord* obj = o->obj.get();
    // Slot 1 is ambiguous: it counts as a player's just when its object exists and has an owning
    // player.
    return o->slot == 1 && !(obj && obj->ownerPlayer);
}

// ---- Lifecycle, begin and end --------------------------------------------------------------------

void fxPsiStatusInit(PsiFxStatus* s, ChrRecord* owner) {
    if (!s) return;
    s->owner = owner;
    s->kind = PSIFX_KIND_NONE;
    s->stage = s->state = 0;
    s->intensity = s->glow = s->level = 0.0f;
    s->flags = 0;
}

// Unlike fxPsiStatusInit, this keeps the owner, the level and the PSIFX_SCRIPT flag.
void fxPsiStatusReset(PsiFxStatus* s) {
    if (!s) return;
    s->stage = s->state = 0;
    s->intensity = s->glow = 0.0f;
    s->kind = PSIFX_KIND_NONE;
    s->flags &= ~PSIFX_GLOW;
}

i32 fxPsiStatusBegin(PsiFxStatus* s, i32 kind) {
    // Accepts kinds 2, 3, 4, 8 and 9, and refuses while a stage is running. Charm and healing
    // leave the stage at 0, so they don't block a later begin.
    if (!s || s->stage != 0 || kind < 2 || kind > 9 || (kind >= 5 && kind <= 7)) return 0;
    if (kind == PSIFX_KIND_CHARM || kind == PSIFX_KIND_HEALING) {
        s->kind = kind, s->level = 0.0f, s->state = 1;
    } else if (kind == PSIFX_KIND_PROJECTION) {
        s->kind = kind, s->stage = 1, s->level = 1.0f, s->state = 1;
    } else if (isCharged(kind)) {
        // The old voice has to be faded first: the next line overwrites its handle, and it could
        // no longer be stopped from here.
        fadeVoice();
        fxPsiAttackVoice = soundPlay(kind == PSIFX_KIND_ATTACK ? SOUND_ATTACK_CHARGE : SOUND_BLAST_CHARGE);
        s->kind = kind, s->stage = 1, s->level = 0.0f;
    }
    return 1;
}

void fxPsiStatusEnd(PsiFxStatus* s) {
    if (!s) return;
    // The kind is kept so that the falling state still tells which look is fading out.
    if (s->kind == PSIFX_KIND_CHARM || s->kind == PSIFX_KIND_HEALING || s->kind == PSIFX_KIND_PROJECTION) s->state = 3;
    else if (isCharged(s->kind)) fadeVoice();
    PsiHitMarker* m = &fxPsiHitMarker;
    // The marker is shared, so it is reset just when it sits on this status' character. A handle
    // whose prop no longer exists is dropped.
    if ((m->active & 1) && m->handle) {
        const PropRecord* marked = propFindByHandle(m->handle);
        if (!marked) m->handle = 0;
        else if (fxPsiStatusOfProp(marked) == s) fxPsiHitMarkerReset();
    }
    s->stage = 0;
    s->flags &= ~PSIFX_GLOW;
}

i32 fxPsiStatusRelease(PsiFxStatus* s) {
    if (!fxPsiStatusCharging(s)) return 0;
    // Moves a charge level to its firing stage: 2 becomes 5, 3 becomes 6, 4 becomes 7. Stage 1 is
    // left as it is and returned as 1, so a nonzero result doesn't prove that a shot follows.
    if (s->stage != 1) s->stage += 3;
    return s->stage;
}

bool fxPsiStatusCharging(const PsiFxStatus* s) { return s && isCharged(s->kind) && s->stage >= 1 && s->stage <= 4; }
i32 fxPsiStatusChargeLevel(const PsiFxStatus* s) { return fxPsiStatusCharging(s) ? s->stage - 1 : 0; }
bool fxPsiStatusFired(const PsiFxStatus* s) { return s && isCharged(s->kind) && s->stage >= 5; }

void fxPsiStatusGlowOn(PsiFxStatus* s) {
    if (s) s->flags |= PSIFX_GLOW;
}
void fxPsiStatusGlowOff(PsiFxStatus* s) {
    if (s) s->flags &= ~PSIFX_GLOW;
}

void fxPsiStatusClearPlayers() {
    ChrRecord* list = chrRecords();
    if (!list) return;
    // The smaller count bounds the walk, so more running players than character records can't read
    // past the list.
    const i32 n = g_gameRunningPlayers < chrRecordCount() ? g_gameRunningPlayers : chrRecordCount();
    for (i32 i = 0; i < n; ++i) {
        PsiFxStatus* s = fxPsiStatusOf(&list[i]);
        if (s->kind != PSIFX_KIND_PROJECTION) s->stage = s->state = 0, s->intensity = 0.0f;
    }
    const PlayerRecord* p = playerGetPrimary();
    const PsiFxStatus* own = p ? fxPsiStatusOfProp(p->chrProp.get()) : nullptr;
    // The busy flag survives just while the primary player's own character still shows the
    // projection; without a player or character status it is cleared too.
    if (!own || own->kind != PSIFX_KIND_PROJECTION) clearPrimaryBusy();
}

// ---- Projection -----------------------------------------------------------------------------------

void fxPsiProjectionShow(PsiFxStatus* s) {
    // Skips the ramp that fxPsiStatusBegin starts with state 1: state and intensity are set to
    // full at once.
    if (!s) return;
    s->kind = PSIFX_KIND_PROJECTION, s->stage = 1, s->intensity = 1.0f, s->state = 2, s->level = 1.0f;
}

void fxPsiProjectionClear(PsiFxStatus* s) {
    if (!s || s->kind != PSIFX_KIND_PROJECTION) return;
    clearLook(s);
    const ChrRecord* o = s->owner.get();
    if (o && o->slot == 0) clearPrimaryBusy();
}

void fxPsiProjectionStop(PsiFxStatus* s) {
    if (!s || s->kind != PSIFX_KIND_PROJECTION) return;
    // Clear comes before the kind is changed, because it ignores a status whose kind is not
    // projection.
    fxPsiProjectionClear(s);
    s->kind = PSIFX_KIND_NONE;
}

void fxPsiProjectionHold(PsiFxStatus* s, i32 full) {
    if (!s) return;
    s->kind = PSIFX_KIND_PROJECTION;
    // This flag makes fxPsiStatusFade end the record once a stage 6 fade reaches zero. Without
    // full, stage 5 at level 0 lets the same function ramp the level up.
    s->flags |= PSIFX_SCRIPT;
    s->state = 2, s->intensity = 1.0f;
    if (full) s->stage = 1, s->level = 1.0f;
    else s->stage = 5, s->level = 0.0f;
}

void fxPsiProjectionRelease(PsiFxStatus* s, i32 clear) {
    if (!s || s->kind != PSIFX_KIND_PROJECTION) return;
    if (!clear) {
        // The script flag stays set here, because the fade-out still needs it to finish the
        // record.
        s->stage = 6;
        return;
    }
    clearLook(s);
    s->kind = PSIFX_KIND_NONE;
    s->flags &= ~PSIFX_SCRIPT;
}

void fxPsiProjectionFadeIn(PsiFxStatus* s) {
    // Ignored until the intensity has reached 1, so a look that is still rising keeps its stage.
    if (s && s->kind == PSIFX_KIND_PROJECTION && s->intensity >= 1.0f) s->stage = 5;
}
void fxPsiProjectionFadeOut(PsiFxStatus* s) {
    if (s && s->kind == PSIFX_KIND_PROJECTION && s->intensity >= 1.0f) s->stage = 6;
}

void fxPsiProjectionToDouble(PropRecord* chr) {
    const PlayerRecord* p = playerGetPrimary();
    // Nothing to do while the primary player is also the active one. Otherwise an idle projection
    // is shown plainly, and a starting or active one is held under the script flag.
    if (!p || p == playerGetActive()) return;
    PsiFxStatus* s = fxPsiStatusOfProp(chr);
    if (psiProjectionIdle(p)) fxPsiProjectionShow(s);
    else if (psiProjectionStarting(p) || psiProjectionActive(p)) fxPsiProjectionHold(s, 1);
}

void fxPsiProjectionFromDouble(PropRecord* chr) {
    PsiFxStatus* s = fxPsiStatusOfProp(chr);
    fxPsiProjectionStop(s);
    fxPsiProjectionRelease(s, 1);
}

// ---- Stage tests ------------------------------------------------------------------------------------

i32 fxPsiReticleKind(const PlayerRecord* player) {
    const ChrRecord* c = player && player->chrProp ? chrRecordOf(player->chrProp.get()) : nullptr;
    if (!c) return 2;
    if (c->weapon != 0) return 0;  // a gun in the hands: the first entry of the cycle is empty-handed
    return player->psi.power >= 0 ? 1 : 2;
}

bool fxPsiProjectionStage(const PsiFxStatus* s) {
    if (!s || s->kind != PSIFX_KIND_PROJECTION) return false;
    // For a player's character, stage 2 counts as well while the primary player's projection is
    // starting or active; otherwise the range is 3 to 4.
    const i32 first = !ownerIsOther(s) && primaryProjectionOn() ? 2 : 3;
    return s->stage >= first && s->stage <= 4;
}

bool fxPsiStageIs4(const PsiFxStatus* s) { return s && s->stage == 4; }

bool fxPsiProjectionAdvance(PsiFxStatus* s) {
    // The level must be above 0.5, not equal to it; a refused call changes nothing.
    if (!s || (s->stage != 2 && s->stage != 3) || !(s->level > 0.5f)) return false;
    s->level = 0.0f;
    s->stage = 4;
    return true;
}

void fxPsiProjectionRestart(PsiFxStatus* s) {
    if (!s) return;
    // The level is zeroed for every kind, but the stage moves for projection alone.
    s->level = 0.0f;
    if (s->kind != PSIFX_KIND_PROJECTION) return;
    s->stage = !ownerIsOther(s) && primaryProjectionOn() ? 2 : 3;
}

void fxPsiStatusFade(PsiFxStatus* s, f32 seconds) {
    if (!s) return;
    // Stage 6 lowers the level and stage 5 raises it, clamped to 0..1. From 0.3 with steps of 0.2,
    // the fade-out gives 0.1, then stops at 0. A level already at its end is left alone.
    if (s->level > 0.0f && s->stage == 6) {
        s->level -= seconds;
        if (s->level <= 0.0f) {
            if (s->flags & PSIFX_SCRIPT) {
                s->flags &= ~PSIFX_SCRIPT;
                s->kind = PSIFX_KIND_NONE;
                s->stage = s->state = 0;
                s->intensity = 0.0f;
            }
            s->level = 0.0f;
        }
    } else if (s->level < 1.0f && s->stage == 5) {
        s->level += seconds;
        if (s->level > 1.0f) s->level = 1.0f;
    }
}

void fxPsiStatusFromPower(const PsiState* psi) {
    const PlayerRecord* owner = psi ? psi->owner.get() : nullptr;
    PsiFxStatus* s = owner ? fxPsiStatusOfProp(owner->chrProp.get()) : nullptr;
    if (!s) return;
    // The selected power number is taken as the kind unchecked, and the phase and ramps start from
    // zero. Owner and flags are kept.
    s->kind = psi->power;
    s->state = s->stage = 0;
    s->intensity = s->glow = s->level = 0.0f;
}
