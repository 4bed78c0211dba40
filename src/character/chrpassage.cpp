// Pad passages: narrow links that characters cross one direction at a time, waiting at the
// approach pads of their side until the passage is granted to it; a player standing in one
// blocks it. One passage is serviced per frame, in rotation. Both tables are static.
#include "character/chrpassage.h"

#include "character/chrrecord.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/doorroute.h"
#include "props/prop.h"
#include "props/propinstance.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 LINK_DOOR = 0x4;
constexpr u32 LINK_NARROW = 0x40;
constexpr u32 DOOR_FLAG_NO_PASSAGE = 1u << 23;
constexpr u32 FLAGS1_WAITING = 0x2000;
constexpr u32 FLAGS2_RENEWED = 0x2;
constexpr f32 CLEARANCE_DOOR = 1.3f, CLEARANCE_OPEN = 3.0f;
constexpr i32 MARK_TICKS = 15;
constexpr i32 PLAYERS = 4;

// s_sides[i] belongs to s_passages[i] only for passages built by makePassage; declared ones point
// at their caller's data.
PadPassage s_passages[PAD_PASSAGES];
PadPassageSides s_sides[PAD_PASSAGES];
i32 s_count = 0;
// Entries below this index, up to the last declared passage, are never recycled by makePassage.
i32 s_firstReusable = 0;
i32 s_rotation = -1;
// What each player is marked on, and when it was last marked.
PadPassage* s_marked[PLAYERS];
// -1000 lies more than MARK_TICKS before tick 0, so a player's first mark is not held back.
i32 s_markTick[PLAYERS] = {-1000, -1000, -1000, -1000};

i32 total(const PadPassage* p) { return p->countA + p->countB + p->countPassing; }

f32 angleTo(const PadRecord* from, const PadRecord* to) {
    // The arguments are x then z, so 0 degrees lies along +z, and the angle points from "to"
    // towards "from". With from one unit lower in x and equal z, atan2(-1, 0) gives -90, returned
    // as 270.
    f32 a = std::atan2(from->x - to->x, from->z - to->z) * 57.29578f;
    return a < 0.0f ? a + 360.0f : a;
}

ChrRecord* resolve(u32 handle) {
    PropRecord* o = handle ? propFindByHandle(handle) : nullptr;
    return chrRecordOf(o);
}

i32 linkIndex(const PadLink* link) { return link ? static_cast<i32>(link - g_pads.links) : -1; }

// Closes the gap and keeps the order of the rest; a caller looping over the list must look at
// index i again.
void removeAt(PadWaiter* list, i32* count, i32 i) {
    std::memmove(&list[i], &list[i + 1], sizeof(PadWaiter) * static_cast<size_t>(*count - i - 1));
    --*count;
}

void removePassing(PadPassage* p, i32 i) {
    std::memmove(&p->passing[i], &p->passing[i + 1], sizeof(u32) * static_cast<size_t>(p->countPassing - i - 1));
    // When the last crosser goes, the direction is released and either side may be granted next.
    if (--p->countPassing == 0) p->state = PASSAGE_FREE;
}

// The request rule: a waiting flag whose request was not renewed since the last service goes.
// Answers whether the flag was just cleared.
bool expireRequest(ChrRecord* chr) {
    const bool renewed = chr->flags2 & FLAGS2_RENEWED;
    // The renewed bit is used up by each call. chrPassageWait sets both bits, so a new waiter
    // survives its first service; if the bit is not set again by the next one, the waiting flag
    // falls.
    chr->flags2 &= ~FLAGS2_RENEWED;
    if ((chr->flags1 & FLAGS1_WAITING) && !renewed) {
        chr->flags1 &= ~FLAGS1_WAITING;
        return true;
    }
    return false;
}

void approachPads(PadPassageSides* s, i32 pad, i32 other, i32* ids) {
    i32 list[5];
    i32 n = padGetNeighbourPads(pad, list, 5, 0, 68);
    // Without neighbours the pad itself serves as the only approach pad.
    if (n <= 0) {
        list[0] = pad;
        n = 1;
    }
    // The other end of the link is passed over and not counted.
    i32 kept[5], m = 0;
    for (i32 i = 0; i < n; ++i)
        if (list[i] != other) kept[m++] = list[i];
    const PadRecord* centre = padGetByNumber(pad);
    f32 beyond = -1.0f;
    for (i32 k = 0; k < 2 && centre; ++k) {
        const f32 at[3] = {centre->x, centre->y, centre->z};
        // beyond is declared outside the loop, so the second search sees what the first one wrote
        // there. When no pad is found, the remaining ids keep the -1 they were given by
        // makePassage.
        const i32 next = padNearestFromList(at, &beyond, kept, m);
        if (next < 0) break;
        // Ids are stored here, not pad numbers, so readers must convert them back, as fillAngles
        // and chrPassageWaypoint do.
        ids[k] = padGetIdByNumber(next);
    }
    (void)s;
}

void fillAngles(PadPassage* p) {
    const PadRecord* a = padGetByNumber(p->link->padA);
    const PadRecord* b = padGetByNumber(p->link->padB);
    for (i32 k = 0; k < 2; ++k) {
        // Approach ids that name no pad leave the angle unset.
        const PadRecord* qa = p->sides->approachA[k] > 0 ? padFindById(p->sides->approachA[k]) : nullptr;
        const PadRecord* qb = p->sides->approachB[k] > 0 ? padFindById(p->sides->approachB[k]) : nullptr;
        if (a && qa) p->angleA[k] = angleTo(a, qa);
        if (b && qb) p->angleB[k] = angleTo(b, qb);
    }
}

void clearPassage(PadPassage* p) {
    p->countA = p->countB = p->countPassing = 0;
    p->busy = 0;
    p->blocked = 0;
    p->state = PASSAGE_FREE;
}

PadPassage* makePassage(PadLink* link, f32 clearance) {
    i32 index = -1;
    // The table is filled to its end first. Only then is an entry without waiters or crossers
    // taken over, and null is returned when every reusable entry is occupied.
    if (s_count >= PAD_PASSAGES) {
        for (i32 i = s_firstReusable; i < s_count; ++i)
            if (total(&s_passages[i]) == 0) {
                index = i;
                break;
            }
        if (index < 0) return nullptr;
    } else {
        index = s_count++;
    }
    PadPassage* p = &s_passages[index];
    PadPassageSides* s = &s_sides[index];
    clearPassage(p);
    p->link = link;
    p->sides = s;
    s->clearance = clearance;
    s->unused[0] = s->unused[1] = -1;
    // Must precede approachPads, which may fill fewer than two ids per side.
    s->approachA[0] = s->approachA[1] = s->approachB[0] = s->approachB[1] = -1;
    p->angleA[0] = p->angleA[1] = p->angleB[0] = p->angleB[1] = 0.0f;
    const u32 saved = link->word;
    link->word &= ~PAD_LINK_ENABLED;  // the search keeps off the link itself
    approachPads(s, link->padA, link->padB, s->approachA);
    approachPads(s, link->padB, link->padA, s->approachB);
    // Puts back the whole saved word, so a link that was already disabled stays disabled.
    link->word = saved;
    // Needs the link, the sides and the approach ids in place, since it reads all three.
    fillAngles(p);
    return p;
}

// Decides whether the latest crosser is still too close for another to follow. If that crosser or
// an end pad can't be resolved, busy keeps its earlier value.
void busyTest(PadPassage* p) {
    if (p->countPassing == 0) {
        p->busy = 0;
        return;
    }
    const ChrRecord* last = resolve(p->passing[p->countPassing - 1]);
    if (!last || !last->obj) return;
    const bool fromA = p->state == PASSAGE_FROM_A;
    const PadRecord* from = padGetByNumber(fromA ? p->link->padA : p->link->padB);
    const PadRecord* to = padGetByNumber(fromA ? p->link->padB : p->link->padA);
    if (!from || !to) return;
    f32 P[3] = {from->x, from->y, from->z};
    // On a door link the distance is measured from the door rather than from the entry pad.
    if (p->link->word & LINK_DOOR)
        if (const PropRecord* door = doorGetObject(doorFindByPad(linkIndex(p->link))))
            std::memcpy(P, door->position, sizeof P);
    const f32* X = last->obj->position;
    const f32 q[3] = {to->x - X[0], to->y - X[1], to->z - X[2]};
    const f32 d[3] = {P[0] - X[0], P[1] - X[1], P[2] - X[2]};
    // A dot product of zero or more means the reference point is not yet behind the crosser. With
    // the point at x 0, the exit at x 10 and clearance 3: at x -1 it is 11, so busy; at x 1 it is
    // negative but the squared distance 1 < 3, still busy; at x 4 the squared distance is 16, so
    // free.
    if (q[0] * d[0] + q[1] * d[1] + q[2] * d[2] >= 0.0f) {
        p->busy = 1;
        return;
    }
    // The squared distance against the clearance itself, as the game has it.
    p->busy = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < p->sides->clearance ? 1 : 0;
}

// A side may also be granted while its own direction is in use, so characters follow one another;
// the opposite side has to wait until the state is free.
bool sideWaits(const PadPassage* p, bool sideA) {
    return sideA ? p->countA > 0 && (p->state == PASSAGE_FREE || p->state == PASSAGE_FROM_A)
                 : p->countB > 0 && (p->state == PASSAGE_FREE || p->state == PASSAGE_FROM_B);
}

void grant(PadPassage* p) {
    if (p->busy || (p->blocked & 1)) return;
    const bool a = sideWaits(p, true), b = sideWaits(p, false);
    if (!a && !b) return;
    // Both sides can qualify only in the free state, and then a random bit picks one, so neither
    // has fixed priority.
    const bool sideB = a && b ? (randNext() & 1) != 0 : b;
    p->state = sideB ? PASSAGE_FROM_B : PASSAGE_FROM_A;
    PadWaiter* queue = sideB ? p->queueB : p->queueA;
    i32* count = sideB ? &p->countB : &p->countA;
    const PadRecord* pad = padGetByNumber(sideB ? p->link->padB : p->link->padA);
    i32 best = -1;
    f32 bestD = FLT_MAX;
    // The waiter nearest to the entry pad goes first, not the one that has waited longest.
    for (i32 i = 0; i < *count; ++i) {
        const ChrRecord* w = resolve(queue[i].handle);
        if (!w || !w->obj) {
            queue[i].handle = 0;
            continue;
        }
        const f32* x = w->obj->position;
        const f32 d = pad ? (x[0] - pad->x) * (x[0] - pad->x) + (x[1] - pad->y) * (x[1] - pad->y) +
                                (x[2] - pad->z) * (x[2] - pad->z)
                          : 0.0f;
        if (d < bestD) bestD = d, best = i;
    }
    // If no waiter resolves, the first entry is taken out anyway; its handle was zeroed above, so
    // nothing is added to the crossers.
    if (best < 0) best = 0;
    const u32 handle = queue[best].handle;
    // Fills the gap with the last entry. Queue order may change here because the choice goes by
    // distance.
    queue[best] = queue[*count - 1];
    --*count;
    if (handle) {
        // Cannot overrun: the waiter moves from one list to another, and chrPassageWait and
        // chrPassageTryEnter keep the three lists together within PASSAGE_LIST.
        p->passing[p->countPassing++] = handle;
        p->busy = 1;
    }
}

// busy is measured before the lists are pruned, so a passage emptied below keeps that value until
// its next service. The grant comes last and works on pruned lists and fresh player marks.
void servicePassage(PadPassage* p) {
    busyTest(p);
    for (i32 i = 0; i < p->countPassing;) {
        ChrRecord* c = resolve(p->passing[i]);
        if (!c) {
            removePassing(p, i);
            continue;
        }
        const bool cleared = expireRequest(c);
        const bool onLink = (c->curPad == p->link->padA && c->nextPad == p->link->padB) ||
                            (c->curPad == p->link->padB && c->nextPad == p->link->padA);
        // grant leaves the waiting flag set, so a granted character stays listed before it reaches
        // the link as long as its request is renewed. Afterwards being on the link in either
        // direction keeps it, except in the service that has just expired its flag.
        if ((c->flags1 & FLAGS1_WAITING) || (onLink && !cleared)) ++i;
        else removePassing(p, i);
    }
    for (PadWaiter* queue : {p->queueA, p->queueB}) {
        i32* count = queue == p->queueA ? &p->countA : &p->countB;
        for (i32 i = 0; i < *count;) {
            ChrRecord* c = resolve(queue[i].handle);
            if (!c) {
                removeAt(queue, count, i);
                continue;
            }
            expireRequest(c);
            // The index moves on only when the entry stays, because removal shifts the next waiter
            // into place i.
            if (c->flags1 & FLAGS1_WAITING) ++i;
            else removeAt(queue, count, i);
        }
    }
    // Refreshes the blocked bits first, so that grant does not let a character in on an old player
    // mark.
    for (i32 i = 0; i < PLAYERS; ++i)
        if (PlayerRecord* pl = playerGet(i)) chrPlayerMarkPassage(pl);
    grant(p);
}

i32 playerIndex(const PlayerRecord* player) {
    for (i32 i = 0; i < PLAYERS; ++i)
        if (playerGet(i) == player) return i;
    return -1;
}

}  // namespace

void chrPassageReset() {
    // Dropping the count is enough to retire the entries; makePassage and chrPassageDeclare both
    // clear an entry before using it.
    s_count = 0;
    s_firstReusable = 0;
    s_rotation = -1;
    for (i32 i = 0; i < PLAYERS; ++i) s_marked[i] = nullptr, s_markTick[i] = -1000;
}

i32 chrPassageCount() { return s_count; }
PadPassage* chrPassageAt(i32 index) { return index >= 0 && index < s_count ? &s_passages[index] : nullptr; }

PadPassage* chrPassageDeclare(PadLink* link, PadPassageSides* sides) {
    if (!link || !sides) return nullptr;
    if (s_count >= PAD_PASSAGES) {
        static bool logged = false;
        if (!logged) logPrintf("chrPassageDeclare: all %d passages are in use\n", PAD_PASSAGES);
        logged = true;
        return nullptr;
    }
    PadPassage* p = &s_passages[s_count];
    // Moves the reuse limit past this entry, and with it past everything created earlier.
    s_firstReusable = ++s_count;
    clearPassage(p);
    p->link = link;
    p->sides = sides;
    p->angleA[0] = p->angleA[1] = p->angleB[0] = p->angleB[1] = 0.0f;
    fillAngles(p);
    return p;
}

PadPassage* chrPassageForLink(PadLink* link) {
    if (!link) return nullptr;
    // An existing passage is looked for first, so a link does not get a second one with separate
    // queues.
    for (i32 i = 0; i < s_count; ++i)
        if (s_passages[i].link == link) return &s_passages[i];
    if (link->word & LINK_NARROW) return makePassage(link, (link->word & LINK_DOOR) ? CLEARANCE_DOOR : CLEARANCE_OPEN);
    if (link->word & LINK_DOOR) {
        // A door link without a door has nothing that holds characters back.
        const DoorRecord* door = doorFindByPad(linkIndex(link));
        if (door && !(doorGetFlags(door) & DOOR_FLAG_NO_PASSAGE)) return makePassage(link, CLEARANCE_DOOR);
    }
    return nullptr;
}

PadPassage* chrPassageRequest(ChrRecord* chr, i32 reg) {
    // passagePad remembers the pad last registered for, so a character registers once per next pad
    // rather than on each call. A character that is already waiting is turned away too.
    if (!chr || chr->curPad < 0 || chr->nextPad < 0 || chr->nextPad == chr->passagePad || chr->nextPad == chr->curPad ||
        (chr->flags1 & FLAGS1_WAITING))
        return nullptr;
    PadPassage* p = chrPassageForLink(padFindLink(chr->curPad, chr->nextPad));
    // With reg 0 the character is left unchanged, though the lookup above may already have created
    // the passage.
    if (!reg) return p;
    chr->passagePad = chr->nextPad;
    chr->passage = p;
    // A null passage counts as entered, so a link without one never makes the character wait.
    if (!chrPassageTryEnter(p, chr)) chrPassageWait(p, chr);
    return p;
}

void chrPassageWait(PadPassage* p, ChrRecord* chr) {
    // With the lists full the character is neither queued nor flagged. The limit covers both
    // queues and the crossers together, so no single array can overflow.
    if (!p || !chr || !chr->obj || total(p) >= PASSAGE_LIST) return;
    const bool sideA = chr->curPad == p->link->padA;
    PadWaiter* queue = sideA ? p->queueA : p->queueB;
    i32* count = sideA ? &p->countA : &p->countB;
    // The approach pad stays open (-1) until chrPassageWaypoint first asks for it.
    queue[(*count)++] = {chr->obj->handle, -1};
    chr->flags1 |= FLAGS1_WAITING;
    chr->flags2 |= FLAGS2_RENEWED;
}

namespace {

// The direction a character may enter the passage in now: PASSAGE_FROM_A or _B, 0 when it
// must wait, or ENTRY_PASSING when it is passing already.
constexpr u8 ENTRY_PASSING = 0xff;

u8 entryFor(const PadPassage* p, const ChrRecord* chr) {
    // Has to come before the waiting test, because a character let in by grant still carries the
    // waiting flag and would otherwise be told to wait.
    for (i32 i = 0; i < p->countPassing; ++i)
        if (p->passing[i] == chr->obj->handle) return ENTRY_PASSING;
    if ((chr->flags1 & FLAGS1_WAITING) || total(p) >= PASSAGE_LIST || p->busy || (p->blocked & 1)) return 0;
    if (chr->curPad == p->link->padA && (p->state == PASSAGE_FREE || p->state == PASSAGE_FROM_A)) return PASSAGE_FROM_A;
    if (chr->curPad == p->link->padB && (p->state == PASSAGE_FREE || p->state == PASSAGE_FROM_B)) return PASSAGE_FROM_B;
    return 0;
}

}  // namespace

i32 chrPassageWouldWait(const PadPassage* p, const ChrRecord* chr) {
    if (!p || !chr || !chr->obj) return 0;
    return entryFor(p, chr) == 0 ? 1 : 0;
}

i32 chrPassageTryEnter(PadPassage* p, ChrRecord* chr) {
    if (!p) return 1;
    if (!chr || !chr->obj) return 0;
    const u8 want = entryFor(p, chr);
    if (want == ENTRY_PASSING) return 1;
    if (want == 0) return 0;
    p->state = want;
    p->passing[p->countPassing++] = chr->obj->handle;
    // Holds back the next character until busyTest finds this one clear.
    p->busy = 1;
    return 1;
}

void chrPassageLeave(PadPassage* p, ChrRecord* chr) {
    if (!p || !chr) return;
    chr->flags1 &= ~FLAGS1_WAITING;
    chr->flags2 &= ~FLAGS2_RENEWED;
    const u32 h = chr->obj ? chr->obj->handle : 0;
    // A character is taken from the first list that holds it, crossers before queues.
    for (i32 i = 0; i < p->countPassing; ++i)
        if (p->passing[i] == h) return removePassing(p, i);
    for (i32 i = 0; i < p->countA; ++i)
        if (p->queueA[i].handle == h) return removeAt(p->queueA, &p->countA, i);
    for (i32 i = 0; i < p->countB; ++i)
        if (p->queueB[i].handle == h) return removeAt(p->queueB, &p->countB, i);
}

void chrPassageWaypoint(PadPassage* p, ChrRecord* chr, i32* outPad, f32* outYaw) {
    const u32 h = chr && chr->obj ? chr->obj->handle : 0;
    for (i32 side = 0; p && side < 2; ++side) {
        PadWaiter* queue = side ? p->queueB : p->queueA;
        const i32 count = side ? p->countB : p->countA;
        const i32* ids = side ? p->sides->approachB : p->sides->approachA;
        for (i32 i = 0; i < count; ++i) {
            if (queue[i].handle != h) continue;
            // The choice is made once and kept in the queue entry, so a waiter does not switch
            // pads when costs change.
            if (queue[i].choice < 0) {
                const i32 pick = padCheapestInList(ids, 2, 1);
                // With ids 12 and 30, a pick of 30 gives choice 1 and a pick of 12 gives 0. The
                // pick >= 0 test keeps a failed search (-1) from matching an empty second id.
                queue[i].choice = pick == ids[1] && pick >= 0 ? 1 : 0;
            }
            *outPad = padFindIndexById(ids[queue[i].choice]);
            *outYaw = side ? p->angleB[queue[i].choice] : p->angleA[queue[i].choice];
            return;
        }
    }
    *outPad = chr ? chr->curPad : -1;
    *outYaw = chr && chr->obj ? chr->obj->yaw : 0.0f;
}

// A free passage answers with pad A, like one crossed from A.
i32 chrPassageSidePad(const PadPassage* p) { return p->state == PASSAGE_FROM_B ? p->link->padB : p->link->padA; }

void chrPassageService() {
    if (s_count == 0) return;
    // With three passages the index runs 0, 1, 2, 0, so each is serviced every third call, and a
    // waiter's request has to be renewed within that span.
    s_rotation = s_rotation + 1 >= s_count ? 0 : s_rotation + 1;
    servicePassage(&s_passages[s_rotation]);
}

void chrPlayerMarkPassage(PlayerRecord* player) {
    const i32 i = playerIndex(player);
    const ChrRecord* chr = i >= 0 ? chrRecordOf(player->chrProp.get()) : nullptr;
    if (!chr || chr->curPad < 0 || gameLevelTicks - s_markTick[i] < MARK_TICKS) return;
    s_markTick[i] = gameLevelTicks;
    PadPassage* p = nullptr;
    // If any of these tests fails p stays null, and the code below then only removes the old mark.
    if (chr->nextPad >= 0 && !(player->flags & 0x80000000u) && (chr->obj->flags & 0x40))
        p = chrPassageForLink(padFindLink(chr->curPad, chr->nextPad));
    if (p == s_marked[i]) return;
    // The old passage is released before the new one is blocked; either may be null.
    chrPassageUnblock(s_marked[i]);
    s_marked[i] = p;
    chrPassageBlock(p);
}

void chrPlayerLeaveLink(PlayerRecord* player) {
    const i32 i = playerIndex(player);
    if (i < 0) return;
    chrPassageUnblock(s_marked[i]);
    s_marked[i] = nullptr;
}

void chrPassageBlock(PadPassage* p) {
    if (p) p->blocked |= 1;
}
void chrPassageUnblock(PadPassage* p) {
    if (p) p->blocked &= static_cast<u8>(~1u);
}
