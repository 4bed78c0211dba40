// Until the AI keeps alert values of its own: a character counts as roused while the alarm
// system holds it alerted or its behaviour is a fight, a pursuit or an investigation. (The
// zone counts are the spawn generators'.)
#include "enemy/aizonecount.h"

#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "enemy/q7alarm.h"

namespace {

constexpr i32 SLOTS = 64;
i32 s_alertWord[SLOTS];

bool roused(const ChrRecord* c) {
    return alarmChrIsAlerted(c->obj.get()) || aiBehaviourIs(c, AIB_FIGHT) || aiBehaviourIs(c, AIB_PURSUE) ||
           aiBehaviourIs(c, AIB_COVER_FIGHT) || aiBehaviourIs(c, AIB_INVESTIGATE);
}

}  // namespace

void aiSetAlertWord(ChrRecord* chr, i32 value) {
    if (chr && chr->slot >= 0 && chr->slot < SLOTS) s_alertWord[chr->slot] = value;
}

i32 aiGetAlertWord(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < SLOTS ? s_alertWord[chr->slot] : 0; }

f32 aiGetAlertValue(const ChrRecord* chr) { return chr && chr->obj && roused(chr) ? 1.0f : 0.0f; }
