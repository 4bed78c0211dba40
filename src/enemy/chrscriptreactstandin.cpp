// Script orders to characters. Investigating goes through the AI's investigate start and the
// knock-out sets behaviour 24; the rest stand in until their behaviours are built: no stagger,
// a counted call-out, the patrol remembered on the character, no spawn generators, no
// follower.
#include "enemy/chrscriptreact.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "props/prop.h"
#include "world/pad.h"

namespace {
i32 s_alertCalls;
f32 s_alertRadius;
}  // namespace

void chrInvestigate(PropRecord* chr, i32 padIndex, i32, u32 flags, i32 mode) {
    const PadRecord* p = padGetByNumber(padIndex);
    if (!chr || !p) return;
    const f32 at[3] = {p->x, p->y, p->z};
    aiStartInvestigate(chr, padIndex, at, flags, mode);
}

i32 chrStagger(PropRecord*, u32, f32) { return 0; }

void chrKnockOut(PropRecord* chr, f32, u32) {
    if (ChrRecord* c = chrRecordOf(chr)) aiSetBehaviourBit(c, AIB_KNOCKED_OUT);
}

void chrAlertReact(PropRecord* chr, f32 radius, u32) {
    if (!chr) return;
    ++s_alertCalls;
    s_alertRadius = radius;
}
i32 chrAlertReactCallsForTests(f32* lastRadius) {
    if (lastRadius) *lastRadius = s_alertRadius;
    return s_alertCalls;
}

void aiSetPatrol(PropRecord* chr, i32 patrolId) {
    if (ChrRecord* c = chrRecordOf(chr)) c->aiWords[10] = static_cast<u32>(patrolId);
}
i32 aiPatrolOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c ? static_cast<i32>(c->aiWords[10]) : -3;
}

void genGetStats(u32, i32* a, i32* b, i32* c, i32* d) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
}

i32 chrFollowerIsActive(const PropRecord*) { return 0; }
void chrFollowerReset(PropRecord*) {}

PropRecord* aiFindByTag(u32 tag) { return chrFindByTagEx(tag, 0x1); }

// The speech categories of the bodies' speech sets are not read yet: nothing is said.
i32 chrSayCategory(PropRecord*, i32, PropRecord*) { return 0; }
