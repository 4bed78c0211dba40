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

// The behaviour word is asked before the alarm: it is the character's own word, read once.
bool roused(const ChrRecord* c) {
    const u64 w = aiWord(c->behaviour);
    return w == aiBit(AIB_FIGHT) || w == aiBit(AIB_PURSUE) || w == aiBit(AIB_COVER_FIGHT) ||
           w == aiBit(AIB_INVESTIGATE) || alarmChrIsAlerted(c->obj.get());
}

}  // namespace

void aiSetAlertWord(ChrRecord* chr, i32 value) {
    if (chr && chr->slot >= 0 && chr->slot < SLOTS) s_alertWord[chr->slot] = value;
}

i32 aiGetAlertWord(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < SLOTS ? s_alertWord[chr->slot] : 0; }

f32 aiGetAlertValue(const ChrRecord* chr) { return chr && chr->obj && roused(chr) ? 1.0f : 0.0f; }
