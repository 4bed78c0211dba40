// Level 60's people: the guards' and doctors' message hooks, their warning lines, the guard call
// that the exit switch and the corridor door raise, and the player's struggle on the table.
#include "character/chrnoise.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "enemy/aizonecount.h"
#include "enemy/chrscriptreact.h"
#include "levels/lv60int.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

namespace {

// Turns the messages that characters receive into level 60's speech, patrol orders and hostility.
// lv60GuardMsg and lv60DoctorMsg handle the codes special to them and pass the rest to
// lv60CommonMsg, which also drives the struggle. The functions share their memory through AI
// global flags: 9 and 10 mark warning lines already said, 8 records a hit reported to
// lv60GuardMsg, 18 turns hostility on and 11 makes it depend on zones. Line counters and the hit
// count are kept in the state st() returns. The three message hooks return 0 for a character
// without a record.
constexpr i32 MSG_SEEN = 16, MSG_MELEE = 2032, MSG_NO_ROUTE = 14, MSG_HIT = 7, MSG_ALERTED = 12;
constexpr i32 MSG_EVENT = 2005, MSG_SIGHTING = 2026, MSG_POST_UPDATE = 2031, MSG_SEARCH = 2027,
              MSG_SPAWNED = 13, MSG_TOUCH = 2025;
constexpr i32 GO_ON = -2;
constexpr i32 TYPE_GUARD = 16, TYPE_FAT_GUARD = 17;
constexpr u32 CHR_USABLE = 0x10;          // flag set 3: the player may use the character
constexpr u32 CHR_HELD_BY_PLAYER = 0x200000;
constexpr u32 CHR_FLAG_HEARD_23 = 1u << 23;
constexpr i32 SURGERY_ZONE = 10, SURGERY_SIDE_ZONE = 6;

PropRecord* playerChr() {
    PlayerRecord* p = playerGet(0);
    return p ? p->chrProp.get() : nullptr;
}

// Message words are 32 bits wide, so a prop passed in one must have an address that fits in 32
// bits.
PropRecord* propOf(u32 word) { return reinterpret_cast<PropRecord*>(static_cast<uptr>(word)); }

bool isPlayerChr(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c && chrIsPlayer(c);
}

i32 typeOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c ? c->type : -1;
}

// The tag is the first word of the spawn definition; a character without a record or definition
// gives 0, which matches none of the tags compared here.
u32 tagOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    const ChrSpawnDef* def = c ? static_cast<const ChrSpawnDef*>(c->def.get()) : nullptr;
    return def ? def->w[0] : 0;
}

// Callers get a reference in every case. While lv60State() is null they share this file's own
// fallback, and what they write there does not reach the level's state.
Lv60State& st() {
    static Lv60State fallback;
    Lv60State* s = lv60State();
    return s ? *s : fallback;
}

void seenLineEnded(ChrSpeechBlock*, i32 code, u32) {
    // Codes below CHR_SPEECH_FINISHED are ignored. One counted hit is enough to drop both of the
    // player's replies.
    if (code < CHR_SPEECH_FINISHED || st().tableHits != 0) return;
    lv60PlayerSay(2463, 0.5f, nullptr);
    // Flag 21 is set by the first MSG_ALERTED in lv60GuardMsg, so 2464 is left out once a guard
    // has been alerted.
    if (!aiGlobalFlagTest(21)) lv60PlayerSay(2464, 0.0f, nullptr);
}

// A hit taken on the surgery table: the first and the second draw a line from the player.
void tableHit(const PropRecord* attacker) {
    // Only a hit whose attacker is the player's character counts. The third and later ones still
    // raise tableHits but draw no line.
    if (!isPlayerChr(attacker)) return;
    Lv60State& s = st();
    ++s.tableHits;
    if (s.tableHits == 1) lv60PlayerSay(2469, 1.2f, nullptr);
    else if (s.tableHits == 2) lv60PlayerSay(2470, 2.2f, nullptr);
}

i32 randomLine(i32 lo, i32 hi) { return randRange(lo, hi); }

// Use callback put on each character by MSG_SPAWNED. It shares struggleLine with lv60Struggle, so
// the two continue one cycle: 2530 is followed by 2531, and 2531 by 2523.
void struggleUse(PropRecord*, i32) {
    Lv60State& s = st();
    lv60PlayerSay(s.struggleLine, 0.0f, nullptr);
    s.struggleLine = s.struggleLine >= 2531 ? 2523 : s.struggleLine + 1;
}

// Script 50 waits for a free level action when the pool is full.
void guardsCloseIn() {
    // Stays on the tick list and tries again each tick until the script starts, then takes itself
    // off so that script 50 is not started twice.
    if (lv60StartScript(50, LV_ACTION_FLAG_CLEAR, 11, nullptr)) lvTickRemove(guardsCloseIn);
}

}  // namespace

void lv60GuardLine(PropRecord* chr) {
    // Flag 10 is shared by both guards, so whichever is asked first speaks and the other stays
    // silent. With the player in the surgery zone the call returns before the flag is set, which
    // keeps the line for later.
    if (!chr || lv60PlayerZone() == SURGERY_ZONE || aiGlobalFlagTest(10)) return;
    chrSay(-1, chr, typeOf(chr) == TYPE_FAT_GUARD ? 2564u : 2565u, 25.0f, 5, 0.0f, nullptr, 0, 0, playerChr(), -1,
           -1.0f);
    aiGlobalFlagSet(10);
}

void lv60DoctorLine(PropRecord* chr) {
    if (!chr || lv60PlayerZone() == SURGERY_ZONE || aiGlobalFlagTest(9)) return;
    chrSay(-1, chr, 2563u, 25.0f, 5, 0.0f, nullptr, 0, 0, playerChr(), -1, -1.0f);
    aiGlobalFlagSet(9);
}

void lv60CallGuards(i32 order) {
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || lv60ChrZone(c->obj.get()) != SURGERY_ZONE) continue;
        // lv60DoctorMsg tests this word against an event's pad zone, so the order also changes
        // which events a doctor lets through.
        aiSetAlertWord(c, order == 2000 ? 5 : 6);
    }
    PropRecord* guard = chrFindByTag(lv60Tag("GUAR"));
    PropRecord* fat = chrFindByTag(lv60Tag("FATG"));
    PropRecord* doc1 = chrFindByTag(lv60Tag("DOC1"));
    PropRecord* doc2 = chrFindByTag(lv60Tag("DOC2"));
    // Counts the guards found, not the lines spoken: the second guard is counted although flag 10
    // already mutes him. It stays 0 for any order but 2000.
    i32 answered = 0;
    if (order == 2000) {
        for (PropRecord* g : {guard, fat})
            if (g) {
                ++answered;
                lv60GuardLine(g);
            }
        for (PropRecord* d : {doc1, doc2})
            if (d) lv60DoctorLine(d);
    }
    // Each person's patrol is an offset from the order. Order 2000 gives DOC2 2000, DOC1 2001,
    // GUAR 2002 and FATG 2003; order 1000 gives 1000 to 1003 in the same way.
    if (guard) aiSetPatrol(guard, order + 2);
    if (fat) aiSetPatrol(fat, order + 3);
    if (doc1) aiSetPatrol(doc1, order + 1);
    if (doc2) aiSetPatrol(doc2, order);
    // Script 50 needs both guards present. Flag 15 is set before the first try, so later orders
    // cannot start it again; a failed try is left to guardsCloseIn.
    if (answered == 2 && !aiGlobalFlagTest(15)) {
        aiGlobalFlagSet(15);
        if (!lv60StartScript(50, LV_ACTION_FLAG_CLEAR, 11, nullptr)) lvTickAdd(guardsCloseIn);
    }
}

void lv60Struggle(PropRecord* chr) {
    PlayerRecord* p = playerGet(0);
    ChrRecord* c = chrRecordOf(chr);
    if (!p || !c) return;
    // Read once, before any line is started. A busy player loses the line, but the struggle still
    // moves to its next state.
    const bool idle = playerIsSpeechIdle(p);
    // Each touch advances one step: 0 to 1 with the player's line and the hold, 1 to 2 with the
    // character's answer. In other states a touch does nothing.
    if (p->struggleState == 0) {
        if (idle) {
            Lv60State& s = st();
            lv60PlayerSay(s.struggleLine, 0.2f, nullptr);
            s.struggleLine = s.struggleLine >= 2531 ? 2523 : s.struggleLine + 1;
            chrMakeNoise(playerChr(), 15.0f, 0);
        }
        c->flags1 |= CHR_HELD_BY_PLAYER;
        c->engaged = playerChr() ? playerChr()->handle : 0;
        p->struggleState = 1;
    } else if (p->struggleState == 1) {
        if (idle) {
            const bool hit = aiGlobalFlagTest(8);
            const i32 t = typeOf(chr);
            // Flag 8 picks the variant after a hit: 2558 instead of 2559 for a guard, 2560 instead
            // of 2561 for a fat guard. Any other type says 2562.
            const u32 line = t == TYPE_GUARD ? (hit ? 2558u : 2559u) : t == TYPE_FAT_GUARD ? (hit ? 2560u : 2561u) : 2562u;
            chrSay(-1, chr, line, 5.0f, 9, 0.0f, nullptr, 0, 0, playerChr(), -1, -1.0f);
        }
        p->struggleState = 2;
    }
}

i32 lv60CommonMsg(PropRecord* chr, i32 code, u32 data, u32*) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return 0;
    switch (code) {
    case MSG_POST_UPDATE:
        // Refreshed at every post-update, so the character can be used only while the player is
        // not speaking and struggle lines do not overlap.
        if (playerIsSpeechIdle(playerGet(0))) c->flags3 |= CHR_USABLE;
        else c->flags3 &= ~CHR_USABLE;
        return GO_ON;
    case MSG_SEARCH:
        if (!aiGlobalFlagTest(11) && data) {
            u32* kind = reinterpret_cast<u32*>(static_cast<uptr>(data));
            // The kind is rewritten in place through the message data, so the sender sees the
            // change: 10 becomes 6 unless the player is at pad 1053, 1054 or 1081. While flag 11
            // is set it is left alone.
            if (*kind == 10 && !lv60PlayerAtPad(1053) && !lv60PlayerAtPad(1054) && !lv60PlayerAtPad(1081)) *kind = 6;
        }
        return 0;
    case MSG_SPAWNED:
        c->flags3 |= CHR_USABLE;
        propSetCallback(chr, PROP_CALLBACK_USE, struggleUse);
        return GO_ON;
    case MSG_TOUCH: lv60Struggle(chr); return GO_ON;
    default: return 0;
    }
}

i32 lv60GuardMsg(PropRecord* chr, i32 code, u32 data, u32* out) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return 0;
    PropRecord* me = playerChr();
    switch (code) {
    case MSG_SEEN: {
        // Flag 5 arms this reaction and is cleared on the next line, so one sighting of the player
        // uses it up and another needs the flag set again.
        if (!aiGlobalFlagTest(5) || !me || propOf(data) != me) return -1;
        aiGlobalFlagClear(5);
        chrSpeechStop(chr);
        const bool again = aiGlobalFlagTest(7);
        const u32 line = typeOf(chr) == TYPE_FAT_GUARD ? (again ? 2557u : 2556u) : (again ? 2555u : 2554u);
        chrSay(-1, chr, line, 25.0f, 5, 0.0f, seenLineEnded, 0, 2, me, -1, -1.0f);
        lvTickAdd(lv60GuardReminder);
        return -1;
    }
    case MSG_MELEE:
        if (!aiGlobalFlagTest(20) && me && c->target.get() == me) {
            aiGlobalFlagSet(20);
            lv60PlayerSay(2465, 0.5f, nullptr);
        }
        return 0;
    case MSG_NO_ROUTE:
        if (lv60ChrZone(chr) == SURGERY_ZONE) lv60GuardLine(chr);
        return 0;
    case MSG_HIT: {
        aiGlobalFlagSet(8);
        // Here the data word is the attacker itself, unlike the doctors' hook, where it points to
        // words. Without data the hit is put down to the player.
        PropRecord* attacker = data ? propOf(data) : me;
        const i32 t = typeOf(attacker);
        if (t == TYPE_GUARD || t == TYPE_FAT_GUARD)
            chrSay(-1, attacker, t == TYPE_GUARD ? 2573u : 2574u, 25.0f, 5, 0.0f, nullptr, 0, 2, nullptr, -1, -1.0f);
        tableHit(attacker);
        return GO_ON;
    }
    case MSG_ALERTED: {
        if (aiGetAlertValue(c) < 0.0001f) return 0;
        i32 result = 0;
        // The first alert sets flag 18, without which lv60Hostile answers 0 for everyone, and ends
        // the lv60Pad1004 watch. Flag 21 keeps this to one time.
        if (!aiGlobalFlagTest(21)) {
            aiGlobalFlagSet(21);
            aiGlobalFlagSet(18);
            lvTickRemove(lv60Pad1004);
            result = GO_ON;
        }
        if (!aiGlobalFlagTest(22) && (c->flags1 & CHR_FLAG_HEARD_23)) {
            aiGlobalFlagSet(22);
            lv60PlayerSay(2466, 1.0f, nullptr);
        }
        return result;
    }
    default: return lv60CommonMsg(chr, code, data, out);
    }
}

i32 lv60DoctorMsg(PropRecord* chr, i32 code, u32 data, u32* out) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return 0;
    PropRecord* me = playerChr();
    Lv60State& s = st();
    switch (code) {
    case MSG_EVENT: {
        // The event's twelfth word is its pad; an event without data names none.
        const u32* words = reinterpret_cast<const u32*>(static_cast<uptr>(data));
        const i32 pad = words ? static_cast<i32>(words[11]) : -1;
        const PadRecord* pr = pad >= 0 ? padGetByNumber(pad) : nullptr;
        if (!pr) return 0;
        // An event passes only if the zone of its pad goes with the alert word that lv60CallGuards
        // gave this doctor.
        return padGroupContains(padGetZone(pr), aiGetAlertWord(c)) ? 0 : -1;
    }
    case MSG_SIGHTING: {
        aiGlobalFlagSet(6);
        if (!chrSpeechIsIdle(chr)) return -1;
        if (data) {
            chrSay(-1, chr, static_cast<u32>(randomLine(2509, 2511)), 6.0f, 5, 0.0f, nullptr, 0, 2, nullptr, -1, -1.0f);
            return GO_ON;
        }
        // The upper bound is held at 2512 so that the range is never inverted while doctorHighest
        // is below 2513.
        i32 pick = randomLine(2512, s.doctorHighest - 1 < 2512 ? 2512 : s.doctorHighest - 1);
        // Stepping over doctorLast prevents the same line twice running. With doctorHighest 2515
        // and doctorLast 2513, a draw of 2512 stays, 2513 becomes 2514 and 2514 becomes 2515;
        // reaching 2515 then raises doctorHighest to 2516, up to 2520 at most.
        if (pick >= s.doctorLast) ++pick;
        if (pick == s.doctorHighest && s.doctorHighest < 2520) ++s.doctorHighest;
        s.doctorLast = pick;
        chrSay(-1, chr, static_cast<u32>(pick), 6.0f, 5, 0.0f, nullptr, 0, 2, nullptr, -1, -1.0f);
        return -1;
    }
    case MSG_SEEN: {
        if (!me || propOf(data) != me) return -1;
        chrSpeechStop(chr);
        u32 line;
        if (!aiGlobalFlagTest(6)) {
            line = 2508;
            aiGlobalFlagSet(6);
        } else {
            line = static_cast<u32>(randomLine(2509, 2511));
        }
        chrSay(-1, chr, line, 25.0f, 5, 0.0f, nullptr, 0, 2, me, -1, -1.0f);
        if (tagOf(chr) == lv60Tag("DOC1")) aiGlobalFlagSet(16);
        return -1;
    }
    case MSG_HIT: {
        // The attacker is the data's second word; without data there is none.
        const u32* words = reinterpret_cast<const u32*>(static_cast<uptr>(data));
        if (words) tableHit(propOf(words[1]));
        return GO_ON;
    }
    case MSG_NO_ROUTE:
        if (lv60ChrZone(chr) != SURGERY_ZONE) return 0;
        lv60DoctorLine(chr);
        if (lv60PlayerZone() == SURGERY_SIDE_ZONE && !aiGlobalFlagTest(9)) {
            chrSay(-1, chr, 2563u, 25.0f, 5, 0.0f, nullptr, 0, 0, me, -1, -1.0f);
            aiGlobalFlagSet(9);
            return GO_ON;
        }
        return 0;
    default: return lv60CommonMsg(chr, code, data, out);
    }
}

u32 lv60Hostile(PropRecord* chr, PropRecord* other) {
    if (!isPlayerChr(other) || !aiGlobalFlagTest(18)) return 0;
    // With flag 11 clear, zones do not matter. With it set, the character is hostile only if both
    // are inside the surgery zone or both outside: a guard in zone 10 ignores a player in zone 6.
    if (!aiGlobalFlagTest(11)) return 2;
    const bool a = lv60ChrZone(chr) == SURGERY_ZONE, b = lv60ChrZone(other) == SURGERY_ZONE;
    return a == b ? 2 : 0;
}
