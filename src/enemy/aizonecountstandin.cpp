// Until the AI keeps alert values of its own: a character counts as roused while the alarm
// system holds it alerted or its behaviour is a fight, a pursuit or an investigation.
#include "enemy/aizonecount.h"

#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "enemy/q7alarm.h"
#include "world/pad.h"

namespace {

constexpr i32 SLOTS = 64;
i32 s_alertWord[SLOTS];

bool roused(const ChrRecord* c) {
    return alarmChrIsAlerted(c->obj.get()) || aiBehaviourIs(c, AIB_FIGHT) || aiBehaviourIs(c, AIB_PURSUE) ||
           aiBehaviourIs(c, AIB_COVER_FIGHT) || aiBehaviourIs(c, AIB_INVESTIGATE);
}

}  // namespace

i32 aiCountActiveInZone(i32 zone) {
    i32 n = 0;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || !c->obj || !chrIsLive(c) || !roused(c)) continue;
        if (zone != -1 && (!c->curPadRec || padGetZone(static_cast<const PadRecord*>(c->curPadRec.get())) != zone)) continue;
        ++n;
    }
    return n;
}

void aiSetAlertWord(ChrRecord* chr, i32 value) {
    if (chr && chr->slot >= 0 && chr->slot < SLOTS) s_alertWord[chr->slot] = value;
}

i32 aiGetAlertWord(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < SLOTS ? s_alertWord[chr->slot] : 0; }

f32 aiGetAlertValue(const ChrRecord* chr) { return chr && chr->obj && roused(chr) ? 1.0f : 0.0f; }
