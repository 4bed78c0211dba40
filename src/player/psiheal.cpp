// Healing (power 3): held, it restores the health of the player's own character, or of a
// character that is the power target and takes the healing, from half a second after the press;
// the player channels the power meanwhile (stages 8 and 9 of the channel mode).
#include "player/psi.h"

#include "character/chrrecord.h"
#include "core/ptr32.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "player/player.h"
#include "player/playercontext.h"
#include "props/prop.h"

namespace {
constexpr i32 START_DELAY = 31;
constexpr f32 SELF_PER_TICK = 0.0016666667f, OTHER_PER_TICK = 0.005f;
constexpr f32 WOUND_FADE = 0.9f, WOUND_GONE = 0.0001f;
constexpr u32 STAT_HEALED = 54;
constexpr u32 FLAGS_NO_CHANNEL = 0xC8;
constexpr i32 STAGE_ENTER = 8, STAGE_HEAL = 9, STAGE_LAST = 11;
constexpr u32 WALL_NO_LEAVE = 0x600;

// The pulse and the taken word sent to a healed character: static so their addresses fit the
// message's 32-bit words.
f32 s_pulse;
u32 s_taken;
}  // namespace

u32 psiHealing(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PlayerRecord* p = playerGetPrimary();
    const i32 clock = static_cast<i32>(gameLevelTicks);
    psi->inUse = event != 0 && clock - psi->pressClock >= START_DELAY ? 1u : 0u;
    if (p && event != 0 && p->moveMode == PLAYER_MOVE_NORMAL && !(p->flags & FLAGS_NO_CHANNEL)) {
        playerSetMovemode(p, PLAYER_MOVE_CHANNEL);
        if (currentPlayer) currentPlayer->moveModeTimer = STAGE_ENTER;
    }
    if (psi->inUse && p) {
        const f32 ticks = static_cast<f32>(gameTicks);
        PropRecord* t = playerGetActivePowerTarget();
        bool spend = true;
        if (t && t->type == PROP_TYPE_CHR && chrRecordOf(t) && t != p->chrProp.get()) {
            s_pulse = ticks * OTHER_PER_TICK;
            s_taken = 0;
            const i32 arg = static_cast<i32>(ptr32Encode(reinterpret_cast<uptr>(&s_taken), "heal taken"));
            aiSendMessage(t, AIMSG_PSI_HEAL, &s_pulse, arg);
            spend = s_taken != 0;
        } else if (PropRecord* self = p->chrProp.get()) {
            f32 amount = ticks * SELF_PER_TICK;
            if (psi->flags & PSI_FLAG_DOUBLE_HEAL) amount *= 2.0f;
            if (self->health < self->maxHealth) {
                const f32 before = self->health;
                self->health += amount * skillPowerFactors[SKILL_POWER_HEAL_GAIN];
                hudShowHealthBar(p->playerNum < 0 ? 0 : p->playerNum, amount * 10.0f);
                if (self->health > self->maxHealth) self->health = self->maxHealth;
                statsAdd(STAT_HEALED, p->controller, self->health - before);
            }
            if (ChrRecord* c = chrRecordOf(self)) {
                c->woundLevel *= WOUND_FADE;
                if (c->woundLevel < WOUND_GONE && c->woundLevel > -WOUND_GONE) c->woundLevel = 0.0f;
            }
        }
        f32 rate = 0.0f;
        if (spend && psiDrainRate(psi, row, &rate))
            psi->energy -= skillPowerFactors[SKILL_POWER_HEAL_COST] * rate * ticks / 60.0f;
    }
    if (PlayerRecord* r = currentPlayer; r && r->moveModeTimer == STAGE_ENTER) {
        r->moveModeTimer = STAGE_HEAL;
        const WallEdge* face = static_cast<const WallEdge*>(r->edge.get());
        if ((r->flags & PLAYER_FLAG_COVER) && (!face || !(face->flags & WALL_NO_LEAVE)))
            playerRunAction(PLAYER_ACT_COVER_LEAVE, 0.0f, 0.0f);
    }
    return psi->inUse;
}

u32 psiIsHealChannel() {
    const PlayerRecord* p = playerGetPrimary();
    return p && p->moveModeTimer >= STAGE_ENTER && p->moveModeTimer <= STAGE_LAST ? 1u : 0u;
}
