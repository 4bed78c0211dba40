// Pad route search: a zone tier over cross links and a pad tier over a zone's inner links,
// both best-first over a static node pool per tier; route distance and neighbour queries.
#include "world/pad.h"

#include "core/rand.h"
#include "enemy/aipad.h"
#include "props/doorroute.h"

#include <cfloat>
#include <cmath>

namespace {

// A node stands for a link walked in one direction: pad is the end it arrives at, g the cost up to
// there and f that cost plus the estimate to the goal. A node is in one list at a time, so next
// serves the free, open and closed lists alike.
struct PadSearchNode {
    i16 next;               // list link
    i16 parent;             // -1 for the first expansion
    i16 pad;
    i16 link;
    f32 g, f;
};
static_assert(sizeof(PadSearchNode) == 16);

struct PadSearchTier {
    PadSearchNode nodes[PAD_SEARCH_NODES];
    i16 freeList, open, closed;
    i32 used;
    bool full;              // the pool ran out: the search ends with no route
    // The node that holds each link in the open or closed list (a link is in at most one
    // node of the two), valid while its stamp is the search's.
    u32 search;
    u32 linkStamp[PAD_MAX_LINKS];
    i16 linkNode[PAD_MAX_LINKS];
    bool nodeOpen[PAD_SEARCH_NODES];
};

PadSearchTier s_zoneTier, s_padTier;
u32 s_exclude = PAD_LINK_EXCLUDED;
i32 s_reverse;
i32 s_goalPad, s_goalZone;
// Written only when a search finds a route; a failed search leaves the previous route's cost here.
f32 s_latestCost;

void tierReset(PadSearchTier& t) {
    t.freeList = t.open = t.closed = -1;
    t.used = 0;
    t.full = false;
    // Raising the stamp drops every link entry of the last search without clearing the array.
    // Stamp 0 is kept for links that no node holds, so when the counter wraps the stamps are
    // cleared and counting restarts at 1.
    if (++t.search == 0) {
        for (u32& s : t.linkStamp) s = 0;
        t.search = 1;
    }
}

// The node holding the link, -1 when none; *open tells which list it is in.
i16 tierNodeOfLink(const PadSearchTier& t, i32 link, bool* open) {
    // *open is left untouched when no node holds the link.
    if (link < 0 || link >= PAD_MAX_LINKS || t.linkStamp[link] != t.search) return -1;
    const i16 n = t.linkNode[link];
    *open = t.nodeOpen[n];
    return n;
}

void tierHoldLink(PadSearchTier& t, i32 link, i16 n, bool open) {
    if (link < 0 || link >= PAD_MAX_LINKS) return;
    t.linkStamp[link] = t.search;
    t.linkNode[link] = n;
    t.nodeOpen[n] = open;
}

void tierDropLink(PadSearchTier& t, i32 link) {
    if (link >= 0 && link < PAD_MAX_LINKS) t.linkStamp[link] = 0;
}

// Moves the open list's first node to the closed list.
i16 tierCloseFirst(PadSearchTier& t) {
    // The open list must not be empty; both search loops test that before they call.
    const i16 k = t.open;
    t.open = t.nodes[k].next;
    t.nodes[k].next = t.closed;
    t.closed = k;
    t.nodeOpen[k] = false;
    return k;
}

i16 tierAlloc(PadSearchTier& t) {
    // Freed nodes are used again before the pool grows, so full is set only when all 1000 nodes
    // are in use.
    if (t.freeList >= 0) {
        const i16 n = t.freeList;
        t.freeList = t.nodes[n].next;
        return n;
    }
    if (t.used >= PAD_SEARCH_NODES) {
        t.full = true;
        return -1;
    }
    return static_cast<i16>(t.used++);
}

// Unlinks node n from the list at head; true when it was there.
bool tierUnlink(PadSearchTier& t, i16& head, i16 n) {
    // Walks the index fields themselves rather than the nodes, so removing the head needs no
    // special case.
    for (i16* at = &head; *at >= 0; at = &t.nodes[*at].next)
        if (*at == n) {
            *at = t.nodes[n].next;
            return true;
        }
    return false;
}

void tierFree(PadSearchTier& t, i16 n) {
    t.nodes[n].next = t.freeList;
    t.freeList = n;
}

// Sorted by f ascending; equals keep insertion order.
void tierInsertOpen(PadSearchTier& t, i16 n) {
    i16* at = &t.open;
    while (*at >= 0 && t.nodes[*at].f <= t.nodes[n].f) at = &t.nodes[*at].next;
    t.nodes[n].next = *at;
    *at = n;
}

[[gnu::always_inline]] inline f32 padDist(i32 a, i32 b) {
    const PadRecord &pa = g_pads.main[a], &pb = g_pads.main[b];
    const f32 dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Offers a new node to the open list, old the link's node (open telling its list) or -1;
// false when the pool is full.
bool tierOfferOver(PadSearchTier& t, i16 old, bool open, i16 parent, i32 far, i32 link, f32 g, f32 f) {
    if (old >= 0) {
        // An offer that does not lower f is dropped, and so is one that would walk a closed link
        // back from its other end. Both answer true, because false is kept for an exhausted pool.
        // With a link held at f 300, an offer of 300 changes nothing, while 250 frees the old node
        // and opens a new one.
        if (t.nodes[old].f <= f || (!open && t.nodes[old].pad != far)) return true;
        tierUnlink(t, open ? t.open : t.closed, old);
        tierFree(t, old);
        tierDropLink(t, link);
    }
    const i16 n = tierAlloc(t);
    if (n < 0) return false;
    t.nodes[n] = PadSearchNode{-1, parent, static_cast<i16>(far), static_cast<i16>(link), g, f};
    tierInsertOpen(t, n);
    tierHoldLink(t, link, n, true);
    return true;
}

bool tierOffer(PadSearchTier& t, i16 parent, i32 far, i32 link, f32 g, f32 f) {
    bool open = false;
    const i16 old = tierNodeOfLink(t, link, &open);
    return tierOfferOver(t, old, open, parent, far, link, g, f);
}

f32 zoneLinkCost(const PadLink& l) {
    // A blocked link stays usable at a price far above ordinary lengths, so it is taken when other
    // ways cost more or do not exist. The factor counts twice in this tier: 100 units with factor
    // 2 cost 400, or 1200 on a slow link, where padLinkCost gives 200.
    if (l.word & PAD_LINK_BLOCKED) return 500000.0f;
    const f32 c = padDist(l.padA, l.padB) * l.factor * l.factor;
    return (l.word & PAD_LINK_SLOW) ? c * 3.0f : c;
}

f32 padLinkCost(const PadLink& l) {
    if (l.word & PAD_LINK_BLOCKED) return 50000.0f;
    return padDist(l.padA, l.padB) * l.factor;
}

// The answer node, -1 when none.
i16 zoneExpand(i16 parent, i32 pad, f32 g) {
    PadSearchTier& t = s_zoneTier;
    const i32 zone = g_pads.main[pad].zone;
    const i32* list;
    const i32 n = padZoneCrossLinks(zone, &list);
    for (i32 i = 0; i < n; ++i) {
        const PadLink& l = g_pads.links[list[i]];
        if (!(l.word & PAD_LINK_ENABLED) || (l.word & s_exclude)) continue;
        i32 near = l.padA, far = l.padB;
        // The link is listed for this zone, so when pad A lies elsewhere it is being entered from
        // pad B. That is against the direction of a one-way link, which needs the reverse setting.
        if (g_pads.main[l.padA].zone != zone) {
            near = l.padB;
            far = l.padA;
            if ((l.word & PAD_LINK_ONE_WAY) && !s_reverse) continue;
        }
        // Inside the zone the way from the arrival pad to the link is taken as a straight line;
        // the zone tier does not look at inner links.
        const f32 g2 = g + padDist(pad, near) + zoneLinkCost(l);
        const f32 f = g2 + padDist(far, s_goalPad) * l.factor;
        if (!tierOffer(t, parent, far, list[i], g2, f)) return -1;
    }
    // Runs after all offers are in. The open list is sorted by f, so the first node that arrives
    // in the goal zone is the cheapest of those by estimate. It ends the search even if nodes of
    // other zones stand before it.
    for (i16 k = t.open; k >= 0; k = t.nodes[k].next)
        if (g_pads.main[t.nodes[k].pad].zone == s_goalZone) {
            s_latestCost = t.nodes[k].f;
            return k;
        }
    return -1;
}

// The answer link, -1 when none (or the pool is full).
i32 padExpand(i16 parent, i32 pad, f32 g) {
    PadSearchTier& t = s_padTier;
    const i32* list;
    // The zone's inner links that end at the pad, in the zone's order: the others lead nowhere
    // from here.
    const i32 n = padInnerLinksOfPad(pad, &list);
    for (i32 i = 0; i < n; ++i) {
        const PadLink& l = g_pads.links[list[i]];
        if (!(l.word & PAD_LINK_ENABLED) || (l.word & s_exclude)) continue;
        i32 far;
        if (l.padA == pad) far = l.padB;
        else if (l.padB == pad && !(l.word & PAD_LINK_ONE_WAY) && !s_reverse) far = l.padA;
        else continue;
        // The goal is recognised before the link is offered, so the last link of the route never
        // gets a node. That is why this function answers a link and searchInZone keeps the node
        // before it in last.
        if (far == s_goalPad) return list[i];
        // A link closed at its other end is refused whatever it costs.
        bool open = false;
        const i16 old = tierNodeOfLink(t, list[i], &open);
        if (old >= 0 && !open && t.nodes[old].pad != far) continue;
        const f32 g2 = g + padLinkCost(l);
        if (!tierOfferOver(t, old, open, parent, far, list[i], g2, g2 + padDist(far, s_goalPad))) return -1;
    }
    return -1;
}

// Writes the route from the goal back to the start by following the parents. A route over links 3,
// 8 and 12 comes out as 12, 8, 3; with max 2 it is 12, 8, so a short buffer loses the links
// nearest the start.
i32 tierWrite(const PadSearchTier& t, i32 answerLink, i16 last, i16* out, i32 max) {
    i32 n = 0;
    if (n < max) out[n++] = static_cast<i16>(answerLink);
    for (i16 k = last; k >= 0 && n < max; k = t.nodes[k].parent) out[n++] = t.nodes[k].link;
    return n;
}

// Expansions of one search: a graph whose costs never settle (a negative or undefined link
// cost, from a broken file) would reopen its nodes for ever.
constexpr i32 PAD_SEARCH_STEPS = 8 * PAD_SEARCH_NODES;

// Second and dynamic pad numbers begin at 8000, beyond the main pads, and are refused here.
bool padSearchable(i32 pad) { return pad >= 0 && pad < g_pads.mainCount && g_pads.main[pad].zone < g_padCounts.zoneCount; }

i32 searchZones(i32 start, i32 goal, i16* out, i32 max, f32 limit) {
    if (!padSearchable(start) || !padSearchable(goal) || max <= 0) return 0;
    PadSearchTier& t = s_zoneTier;
    tierReset(t);
    s_goalPad = goal;
    s_goalZone = g_pads.main[goal].zone;
    i16 answer = zoneExpand(-1, start, 0.0f);
    for (i32 steps = 0; answer < 0; ++steps) {
        // An expansion answers -1 both for no answer yet and for an exhausted pool; full tells
        // them apart.
        if (t.full || steps >= PAD_SEARCH_STEPS) return 0;
        if (t.open < 0) return 0;
        const i16 k = tierCloseFirst(t);
        // The limit is held against the cost already walked, without the estimate, and 0 or less
        // means none. The first expansion is not tested, so a route of a single link is found
        // whatever it costs.
        if (limit > 0.0f && t.nodes[k].g > limit) return 0;
        answer = zoneExpand(k, t.nodes[k].pad, t.nodes[k].g);
    }
    return tierWrite(t, t.nodes[answer].link, t.nodes[answer].parent, out, max);
}

i32 searchInZone(i32 start, i32 goal, i16* out, i32 max, f32 limit) {
    if (!padSearchable(start) || !padSearchable(goal) || max <= 0) return 0;
    PadSearchTier& t = s_padTier;
    tierReset(t);
    s_goalPad = goal;
    i32 answer = padExpand(-1, start, 0.0f);
    i16 last = -1;
    if (answer >= 0) {
        // With one direct link there is no node to take a cost from, so the link's stored length
        // is used.
        s_latestCost = g_pads.links[answer].length;
        return tierWrite(t, answer, last, out, max);
    }
    for (i32 steps = 0; answer < 0; ++steps) {
        if (t.full || steps >= PAD_SEARCH_STEPS) return 0;
        if (t.open < 0) return 0;
        last = tierCloseFirst(t);
        if (limit > 0.0f && t.nodes[last].g > limit) return 0;
        answer = padExpand(last, t.nodes[last].pad, t.nodes[last].g);
    }
    // This is the cost up to the last closed node plus the straight distance to the goal; the
    // factor of the answer link is not in it.
    s_latestCost = t.nodes[last].f;
    return tierWrite(t, answer, last, out, max);
}


}  // namespace

// Replaces the whole mask, including the default PAD_LINK_EXCLUDED, for both tiers and until the
// next call.
void padSetLinkExclude(u32 mask) { s_exclude = mask; }
void padSetReverse(i32 on) { s_reverse = on; }
f32 padLatestRouteCost() { return s_latestCost; }

i32 padSearchZones(i32 s, i32 g, i16* out, i32 max) { return searchZones(s, g, out, max, 0.0f); }
i32 padSearchZonesLimited(i32 s, i32 g, i16* out, i32 max, f32 limit) { return searchZones(s, g, out, max, limit); }
i32 padSearchInZone(i32 s, i32 g, i16* out, i32 max) { return searchInZone(s, g, out, max, 0.0f); }
i32 padSearchInZoneLimited(i32 s, i32 g, i16* out, i32 max, f32 limit) { return searchInZone(s, g, out, max, limit); }

static f32 padDoorCost(const PadLink& l) {
    // The link's index is worked out from its address, so l must refer to an element of
    // g_pads.links and not to a copy.
    const DoorRecord* door = doorFindByPad(static_cast<i32>(&l - g_pads.links));
    return door ? doorRouteCost(door) : 0.0f;
}

// Flag 4 leaves out all lengths, flag 2 adds the door costs, and flag 1 without 2 makes a route
// through a door count as none. The positions matter only when both pads share a zone, where the
// answer is the straight line between them; otherwise the length runs from pad to pad.
f32 padRouteDistancePads(i32 a, const f32* posA, i32 b, const f32* posB, f32 limit, u32 flags) {
    if (a < 0 || b < 0 || a >= g_pads.mainCount || b >= g_pads.mainCount) return FLT_MAX;
    if (g_pads.main[a].zone == g_pads.main[b].zone) {
        if (flags & 4) return 0.0f;
        const f32 dx = posA[0] - posB[0], dy = posA[1] - posB[1], dz = posA[2] - posB[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        return (flags & 8) ? std::sqrt(d2) : d2;
    }
    i16 route[100];
    const i32 n = limit > 0.0f ? padSearchZonesLimited(a, b, route, 100, limit) : padSearchZones(a, b, route, 100);
    if (n <= 0) return FLT_MAX;
    f32 total = 0.0f;
    i32 prev = a;
    // The route is stored goal first, so it is read backwards to walk from a to b. The zone of the
    // pad reached so far tells which end of the next link is near. Legs of 10 to the link, 5 along
    // it and 20 to b make 35, returned as 1225 without flag 8.
    for (i32 i = n - 1; i >= 0; --i) {
        const PadLink& l = g_pads.links[route[i]];
        i32 near, far;
        padLinkEnds(l, g_pads.main[prev].zone, &near, &far);
        if (!(flags & 4)) total += padDist(prev, near) + l.length;
        if (l.word & PAD_LINK_DOOR) {
            if (flags & 2) total += padDoorCost(l);
            else if (flags & 1) return FLT_MAX;
        }
        prev = far;
    }
    if (!(flags & 4)) total += padDist(prev, b);
    return (flags & 8) ? total : total * total;
}

f32 padRouteDistance(const PropRecord* a, const PropRecord* b, f32 limit, u32 flags) {
    i32 padA, padB;
    f32 posA[3], posB[3];
    if (!aiObjectPad(a, &padA, posA) || !aiObjectPad(b, &padB, posB)) return FLT_MAX;
    // Tested after the pad lookups, so an object without a pad is at FLT_MAX even from itself.
    if (a == b) return 0.0f;
    return padRouteDistancePads(padA, posA, padB, posB, limit, flags);
}

f32 padRouteDistanceBetween(const PropRecord* a, const PropRecord* b) { return padRouteDistance(a, b, 0.0f, 0); }

i32 padCheapestInList(const i32* list, i32 n, i32 byId) {
    i32 best = -1;
    f32 bestCost = FLT_MAX;
    for (i32 i = 0; i < n && list[i] >= 0; ++i) {
        const i32 pad = byId ? padFindIndexById(list[i]) : list[i];
        if (pad < 0) continue;
        const f32 cost = aiPadCost(pad);
        // A toss replaces the entry but leaves bestCost alone, so close costs cannot drift. Of
        // three equal entries the last wins half the time and the first two a quarter each.
        if (best >= 0 && std::fabs(cost - bestCost) < 0.0001f) {
            if (randNext() & 1) best = list[i];
        } else if (cost < bestCost) {
            best = list[i];
            bestCost = cost;
        }
    }
    return best;
}

// Does not check that the link touches the zone; if neither end lies in it, pad B is given as
// near.
void padLinkEnds(const PadLink& l, i32 zone, i32* near, i32* far) {
    const bool aNear = g_pads.main[l.padA].zone == zone;
    *near = aNear ? l.padA : l.padB;
    *far = aNear ? l.padB : l.padA;
}

// Mode bit 1 admits links marked PAD_LINK_EXCLUDED and bit 2 lets one-way links be followed from
// pad B to pad A. The search's own exclude mask and reverse setting play no part. Cross links come
// before inner ones, and a pad joined by two links is listed twice.
i32 padGetNeighbours(i32 pad, i32* outPads, i32* outLinks, i32 max, u32 exclude, u32 mode) {
    if (pad < 0 || pad >= g_pads.mainCount) return 0;
    if (!(mode & 1)) exclude |= PAD_LINK_EXCLUDED;
    const i32 zone = g_pads.main[pad].zone;
    i32 count = 0;
    const i32* list;
    for (i32 pass = 0; pass < 2; ++pass) {
        const i32 n = pass == 0 ? padZoneCrossLinks(zone, &list) : padZoneInnerLinks(zone, &list);
        for (i32 i = 0; i < n && count < max; ++i) {
            const PadLink& l = g_pads.links[list[i]];
            if (!(l.word & PAD_LINK_ENABLED) || (l.word & exclude)) continue;
            i32 other;
            if (l.padA == pad) other = l.padB;
            else if (l.padB == pad && (!(l.word & PAD_LINK_ONE_WAY) || (mode & 2))) other = l.padA;
            else continue;
            if (outPads) outPads[count] = other;
            if (outLinks) outLinks[count] = list[i];
            ++count;
        }
    }
    return count;
}

i32 padGetNeighbourPads(i32 pad, i32* outPads, i32 max, u32 exclude, u32 mode) {
    return padGetNeighbours(pad, outPads, nullptr, max, exclude, mode);
}

void padGetNeighbourhood(i32 pad, i32* outPads, i32* nPads, i32* outLinks, i32* nLinks, i32 max) {
    *nPads = padGetNeighbours(pad, outPads, outLinks, max, 0, 0);
    *nLinks = *nPads;
    // Fixed before the loop appends, so only direct neighbours are expanded and the result reaches
    // two links out. From here pads and links are filtered for duplicates separately, so equal
    // positions in the two arrays no longer belong together.
    const i32 first = *nPads;
    for (i32 i = 0; i < first && (*nPads < max || *nLinks < max); ++i) {
        i32 pads[20], links[20];
        const i32 n = padGetNeighbours(outPads[i], pads, links, 20, 0, 0);
        for (i32 k = 0; k < n; ++k) {
            if (*nPads < max && pads[k] != pad && padIndexOf(pads[k], outPads, *nPads) < 0) outPads[(*nPads)++] = pads[k];
            if (*nLinks < max && padIndexOf(links[k], outLinks, *nLinks) < 0) outLinks[(*nLinks)++] = links[k];
        }
    }
}

i32 padLinkCorridorContains(i32 link, const f32* pos, f32 margin) {
    if (link < 0 || link >= g_pads.linkCount) return 0;
    const PadLink& l = g_pads.links[link];
    const PadRecord &a = g_pads.main[l.padA], &b = g_pads.main[l.padB];
    const f32 ux = b.x - a.x, uz = b.z - a.z, len2 = ux * ux + uz * uz;
    if (len2 <= 0.0f) return 0;
    const f32 px = pos[0] - a.x, pz = pos[2] - a.z;
    const f32 t = (px * ux + pz * uz) / len2;
    if (t < 0.0f || t > 1.0f) return 0;
    // The half width runs evenly from one pad's to the other's, and neither falls below the
    // margin. Sizes 4 and 8 with margin 1 give 3 and 7, so halfway along a point may be 5 off the
    // line. Height is ignored.
    const f32 wa = std::fmax(padGetSize(&a) - margin, margin), wb = std::fmax(padGetSize(&b) - margin, margin);
    const f32 half = wa + (wb - wa) * t;
    const f32 cross = px * uz - pz * ux;
    return cross * cross <= half * half * len2 ? 1 : 0;
}

i32 padNearestFromList(const f32* pos, f32* minDist2, const i32* list, i32 n) {
    i32 best = -1;
    f32 bestD = FLT_MAX;
    for (i32 i = 0; i < n; ++i) {
        const PadRecord* p = padGetByNumber(list[i]);
        if (!p) continue;
        const f32 dx = p->x - pos[0], dy = p->y - pos[1], dz = p->z - pos[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        // Only pads strictly farther than *minDist2 count, and the result is written back, so
        // repeated calls step outwards through the list. With squared distances 4, 9 and 25 and a
        // start of 4, the answer is the pad at 9. Pads at the same distance as the last answer are
        // passed over.
        if (d2 > *minDist2 && d2 < bestD) bestD = d2, best = list[i];
    }
    if (best >= 0) *minDist2 = bestD;
    return best;
}

namespace {
bool padWithin(i32 number, const f32* pos, f32 margin) {
    const PadRecord* p = padGetByNumber(number);
    if (!p) return false;
    const f32 r = std::fmax(padGetSize(p) - margin, margin);
    const f32 dx = p->x - pos[0], dz = p->z - pos[2];
    return dx * dx + dz * dz <= r * r;
}
}  // namespace

i32 padNearPadOrLinks(i32 number, const f32* pos, f32 margin, u32 exclude) {
    // Comes before the range check so that second and dynamic pads are tested by their own circle;
    // the neighbours and links below exist for main pads alone.
    if (padWithin(number, pos, margin)) return 1;
    i32 pads[40], links[40], np, nl;
    if (number < 0 || number >= g_pads.mainCount) return 0;
    padGetNeighbourhood(number, pads, &np, links, &nl, 40);
    for (i32 i = 0; i < np; ++i)
        if (padWithin(pads[i], pos, margin)) return 1;
    // The exclude mask applies to the corridors only; the neighbouring pads above were tested
    // without it.
    for (i32 i = 0; i < nl; ++i)
        if (!(g_pads.links[links[i]].word & exclude) && padLinkCorridorContains(links[i], pos, margin)) return 1;
    return 0;
}

void padClampToPad(i32 number, f32 margin, f32* pos) {
    const PadRecord* p = padGetByNumber(number);
    if (!p) return;
    const f32 r = padGetSize(p) - margin;
    const f32 dx = pos[0] - p->x, dz = pos[2] - p->z, d = std::sqrt(dx * dx + dz * dz);
    if (d > r && d > 0.0f) {
        // A margin as large as the pad gives a factor of 0 and puts the point on the centre. With
        // size 5 and margin 1, a point 8 away is scaled by 4 / 8 and ends 4 away.
        const f32 k = (r > 0.0f ? r : 0.0f) / d;
        pos[0] = p->x + dx * k;
        pos[2] = p->z + dz * k;
    }
    // The height is taken from the pad even when the point was already inside.
    pos[1] = p->y;
}
