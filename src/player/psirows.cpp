// The two unassigned power rows: they act only once a script has raised their level. Row 1 is
// held on a character and pulses two alternating sounds while it drains; row 5 switches the
// character it is held on into the psychic-pain behaviour.
#include "player/psi.h"

#include "character/chrrecord.h"
#include "core/ptr32.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "player/player.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "sound/sound.h"

namespace {
// A beat is one sound followed by its own wait: A holds for 48 ticks, then B for 30, so a full
// cycle lasts 78 ticks, or 1.3 seconds at 60 ticks a second.
constexpr i32 SOUND_BEAT_A = 151, SOUND_BEAT_B = 150;
constexpr i32 BEAT_A_TICKS = 48, BEAT_B_TICKS = 30;
constexpr u32 FLAG2_WAS_FIRST_PERSON = 0x20;
constexpr u32 KIND_MARKS_ONLY = 0x80, FLAGS3_PSI_MARK = 0x200000;
constexpr u32 BUSY_LO = 0x22000000, BUSY_HI = 0x6010;  // 25, 29; 36, 45, 46
constexpr u32 KNOCKED_OUT_LO = 1u << 24;

// The pulse timer and toggle are shared by every power state that runs row 1; starting the power
// resets both.
i32 s_pulseTimer;
i32 s_pulseToggle;

ChrRecord* targetChr(PropRecord* t) { return t && t->type == PROP_TYPE_CHR ? chrRecordOf(t) : nullptr; }

// The rate is per second, hence the division by 60: at rate 0.3 and factor 1, a frame of 2 ticks
// takes 0.01. When psiDrainRate answers false nothing is charged. The energy is not held at 0
// here.
void spend(PsiState* psi, const PsiPowerDef* row, i32 factor) {
    f32 rate = 0.0f;
    if (psiDrainRate(psi, row, &rate))
        psi->energy -= static_cast<f32>(gameTicks) * rate * skillPowerFactors[factor] / 60.0f;
}
}  // namespace

u32 psiHandlerRow1(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PropRecord* t = playerGetActivePowerTarget();
    psi->inUse = event != 0 ? 1u : 0u;
    if (psi->state == 0) {
        // Only event 1 starts the power, and only on a character. Other nonzero events mark it in
        // use but leave it idle.
        if (event == 1 && targetChr(t)) {
            psi->state = 1;
            // The view is recorded before playerLeaveFirstPerson, since afterwards the move mode
            // could no longer tell which one was in use.
            if (PlayerRecord* p = playerGetPrimary()) {
                if (p->moveMode == PLAYER_MOVE_FIRST_PERSON) p->flags2 |= FLAG2_WAS_FIRST_PERSON;
                else p->flags2 &= ~FLAG2_WAS_FIRST_PERSON;
            }
            playerLeaveFirstPerson();
            // A zero timer makes the next call play sound A at once.
            s_pulseTimer = 0;
            s_pulseToggle = 0;
        }
    } else if (psi->state == 1) {
        s_pulseTimer -= gameTicks;
        if (s_pulseTimer < 1) {
            soundPlay(s_pulseToggle == 0 ? SOUND_BEAT_A : SOUND_BEAT_B);
            s_pulseTimer = s_pulseToggle == 0 ? BEAT_A_TICKS : BEAT_B_TICKS;
            s_pulseToggle ^= 1;
        }
        spend(psi, row, SKILL_POWER_ROW1);
        // Letting go or running dry ends the power. The target is not looked at again once state 1
        // is reached.
        if (event == 0 || psi->energy <= 0.0f) {
            psi->state = 0;
            if (psi->energy <= 0.0f) psi->energy = 0.0f;
        }
    }
    return psi->state == 1 ? 1u : 0u;
}

u32 psiHandlerRow5(PsiState* psi, i32 event, const PsiPowerDef* row) {
    psi->inUse = event != 0 ? 1u : 0u;
    PropRecord* t = playerGetActivePowerTarget();
    // Without a target nothing is drained, though inUse stays set while the button is held.
    if (event == 0 || !t) return static_cast<u32>(event);
    if (ChrRecord* c = targetChr(t)) {
        if (c->kind & KIND_MARKS_ONLY) {
            c->flags3 |= FLAGS3_PSI_MARK;
        } else if (!(c->behaviour[0] & BUSY_LO) && !(c->behaviour[1] & BUSY_HI) &&
                   c->behaviour[0] == c->pendingBehaviour[0] && c->behaviour[1] == c->pendingBehaviour[1] &&
                   !(c->behaviour[0] & KNOCKED_OUT_LO)) {
            // The message argument is 32 bits wide, so the target pointer goes through
            // ptr32Encode.
            const i32 arg = static_cast<i32>(ptr32Encode(reinterpret_cast<uptr>(t), "row 5 target"));
            // The pain behaviour is set only when the message is not refused with -1; step 0 then
            // starts it from its beginning.
            if (aiSendMessage(t, AIMSG_PSI, psi, arg) != -1) {
                aiSetBehaviourBit(c, AIB_PSI_PAIN);
                c->step = 0;
            }
        }
    }
    // The drain applies to whatever target is held, even one that is no character or was too busy
    // to react.
    spend(psi, row, SKILL_POWER_ROW5);
    return static_cast<u32>(event);
}
