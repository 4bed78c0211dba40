// Pad zone groups (areas of zones named by the level descriptor), flee pads, occupancy, and
// the spatial pad queries.
#include "world/pad.h"

#include "core/time.h"
#include "boss/boss.h"
#include "character/chrmove.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "platform/win32_log.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The caller's table is kept by pointer, not copied, so it must stay alive while it is set. An
// entry of zero or more is a zone; a negative entry k nests group -1 - k, so -1 means group 0 and
// -3 means group 2.
const PadGroup* s_groups;
i32 s_groupCount;
// Run-time side of each group, under the same index as s_groups. Flags are copied in from the
// table and changed only here, so the table keeps its starting values.
PadGroupState s_groupState[PAD_MAX_GROUPS];
f32 s_occupancyTimer;

i32 groupEntries(const PadGroup& g) {
    return g.entryCount < 0 ? 0 : (g.entryCount > PAD_GROUP_ENTRIES ? PAD_GROUP_ENTRIES : g.entryCount);
}

bool groupInTable(i32 group) { return group >= 0 && group < s_groupCount; }

// Walks nested groups depth first. At the top level a group outside the table holds every zone,
// but a nested reference outside it is skipped in the loop, so one such entry doesn't make the
// whole group match everything. The depth limit also ends the walk when groups nest each other in
// a ring.
i32 containsAt(i32 zone, i32 group, i32 depth) {
    if (!groupInTable(group)) return 1;
    if (depth >= PAD_GROUP_DEPTH) return 0;
    const PadGroup& g = s_groups[group];
    for (i32 i = 0; i < groupEntries(g); ++i) {
        const i32 k = g.entries[i];
        if (k >= 0) {
            if (k == zone) return 1;
        } else if (groupInTable(-1 - k) && containsAt(zone, -1 - k, depth + 1)) {
            return 1;
        }
    }
    return 0;
}

// Writes zones in entry order and keeps duplicates, so a zone reached through two nested groups
// appears twice. The counter n is shared by the whole recursion, which makes max hold across all
// levels.
void expandAt(i32 group, i32* out, i32 max, i32* n, i32 depth) {
    if (!groupInTable(group) || depth >= PAD_GROUP_DEPTH) return;
    const PadGroup& g = s_groups[group];
    for (i32 i = 0; i < groupEntries(g) && *n < max; ++i) {
        const i32 k = g.entries[i];
        if (k >= 0) out[(*n)++] = k;
        else expandAt(-1 - k, out, max, n, depth + 1);
    }
}

bool listsDirectly(const PadGroup& g, i32 zone) {
    for (i32 i = 0; i < groupEntries(g); ++i)
        if (g.entries[i] == zone) return true;
    return false;
}

// Tests a group before its nested groups, so an outer group wins over those inside it. Nested
// groups are still tried when accept refuses this one, and outGroup is written only on success.
i32 findAt(i32 zone, i32 group, PadGroupAcceptFn accept, void* ctx, i32* outGroup, i32 depth) {
    if (!groupInTable(group) || depth >= PAD_GROUP_DEPTH) return 0;
    if (containsAt(zone, group, 0) && (!accept || accept(zone, group, ctx))) {
        if (outGroup) *outGroup = group;
        return 2;
    }
    const PadGroup& g = s_groups[group];
    for (i32 i = 0; i < groupEntries(g); ++i)
        if (g.entries[i] < 0 && findAt(zone, -1 - g.entries[i], accept, ctx, outGroup, depth + 1)) return 2;
    return 0;
}

// accept gets -1 as the zone because no zone is being looked for. A refused group is left out but
// its nested groups are still visited; padIndexOf keeps a group reached by two paths from being
// stored twice.
void collectAt(i32 group, PadGroupAcceptFn accept, void* ctx, i32* out, i32 max, i32* n, i32 depth) {
    if (!groupInTable(group) || depth >= PAD_GROUP_DEPTH || *n >= max) return;
    if ((!accept || accept(-1, group, ctx)) && padIndexOf(group, out, *n) < 0) out[(*n)++] = group;
    const PadGroup& g = s_groups[group];
    for (i32 i = 0; i < groupEntries(g); ++i)
        if (g.entries[i] < 0) collectAt(-1 - g.entries[i], accept, ctx, out, max, n, depth + 1);
}

// The pad goes to the lowest-numbered group that lists its zone directly, in the first free slot.
// Once that group's slots are full, later pads are dropped, so the order of offering decides which
// ones stay.
void offerFleePad(const PadRecord& p, i32 number) {
    if ((p.flags & (PAD_FLAG_ACTIVE | PAD_FLAG_FLEEPAD)) != (PAD_FLAG_ACTIVE | PAD_FLAG_FLEEPAD)) return;
    const i32 group = padFindGroupOf(padGetZone(&p));
    if (group < 0) return;
    for (PadFleeSlot& s : s_groupState[group].flee)
        if (s.pad < 0) {
            s.pad = number;
            return;
        }
}

f32 dist2(const PadRecord& p, const f32* pos) {
    const f32 dx = p.x - pos[0], dy = p.y - pos[1], dz = p.z - pos[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void padGroupsSet(const PadGroup* groups, i32 count) {
    if (count > PAD_MAX_GROUPS || count < 0) {
        logPrintf("padGroups: %d zone groups, at most %d kept\n", count, PAD_MAX_GROUPS);
        count = count < 0 ? 0 : PAD_MAX_GROUPS;
    }
    // Table and count must be in place before the loops below, since the flee and centre steps
    // look groups up through them.
    s_groups = groups;
    s_groupCount = groups ? count : 0;
    std::memset(s_groupState, 0, sizeof s_groupState);
    for (i32 i = 0; i < s_groupCount; ++i) {
        if (s_groups[i].entryCount > PAD_GROUP_ENTRIES || s_groups[i].entryCount < 0)
            logPrintf("padGroups: group %d has %d entries, at most %d read\n", i, s_groups[i].entryCount, PAD_GROUP_ENTRIES);
        s_groupState[i].flags = s_groups[i].flags;
        // The memset left 0 here, which is the number of a main pad; -1 is what marks a slot as
        // free for offerFleePad.
        for (PadFleeSlot& s : s_groupState[i].flee) s.pad = -1;
    }
    for (i32 i = 0; i < g_pads.mainCount; ++i) offerFleePad(g_pads.main[i], i);
    for (i32 i = 0; i < g_pads.secondCount; ++i) offerFleePad(g_pads.second[i], PAD_SECOND_BASE + i);
    for (i32 i = 0; i < s_groupCount; ++i) s_groupState[i].centre = padGroupCentrePad(i);
}

// Setting the groups again also undoes run-time changes: enabled states go back to the table's
// flags and flee slots lose their use times. This comes last because padGroupsSet reads pad flags
// and positions. Without a descriptor the current table is simply set once more.
void padRestartReset() {
    for (i32 i = 0; i < g_pads.mainCount; ++i) g_pads.main[i].flags &= ~(PAD_FLAG_COVERDISABLED | PAD_FLAG_COVERFILLED);
    for (i32 i = 0; i < g_pads.secondCount; ++i) g_pads.second[i].flags &= ~(PAD_FLAG_COVERDISABLED | PAD_FLAG_COVERFILLED);
    padDynamicReset();
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (d) padGroupsSet(static_cast<const PadGroup*>(d->zoneGroups.get()), d->zoneGroupCount);
    else padGroupsSet(s_groups, s_groupCount);
    s_occupancyTimer = 0.0f;
}

i32 padGroupCount() { return s_groupCount; }

// A group number outside the table, such as -1, means no restriction and holds every zone. The
// upper bound on the zone applies only while the zone count is above zero.
i32 padGroupContains(i32 zone, i32 group) {
    if (!groupInTable(group)) return 1;
    if (zone >= g_padCounts.zoneCount && g_padCounts.zoneCount > 0) return 0;
    return containsAt(zone, group, 0);
}

i32 padGroupExpand(i32 group, i32* out, i32 max) {
    i32 n = 0;
    expandAt(group, out, max, &n, 0);
    return n;
}

i32 padFindGroupOf(i32 zone) {
    for (i32 i = 0; i < s_groupCount; ++i)
        if (listsDirectly(s_groups[i], zone)) return i;
    return -1;
}

// Every bit in flags must be set, so 0 accepts any group. Run-time flags are used, and a zone
// reached only through a nested group doesn't count.
i32 padZoneInFlaggedGroup(i32 zone, u32 flags) {
    for (i32 i = 0; i < s_groupCount; ++i)
        if ((s_groupState[i].flags & flags) == flags && listsDirectly(s_groups[i], zone)) return 1;
    return 0;
}

// Only the bit changes. Containment and expansion don't test it, so a caller that cares has to
// look at padGroupFlags or filter in its accept function.
void padGroupSetEnabled(i32 group, i32 on) {
    if (!groupInTable(group)) return;
    if (on) s_groupState[group].flags &= ~PAD_GROUP_DISABLED;
    else s_groupState[group].flags |= PAD_GROUP_DISABLED;
}

u32 padGroupFlags(i32 group) { return groupInTable(group) ? s_groupState[group].flags : 0; }

// Returns 2 when a group is found and 0 otherwise. A negative group searches the whole table from
// group 0 upwards.
i32 padGroupFind(i32 zone, i32 group, PadGroupAcceptFn accept, void* ctx, i32* outGroup) {
    if (group >= 0) return findAt(zone, group, accept, ctx, outGroup, 0);
    for (i32 i = 0; i < s_groupCount; ++i)
        if (findAt(zone, i, accept, ctx, outGroup, 0)) return 2;
    return 0;
}

// A negative group collects from the whole table. Each group then starts on the last permitted
// depth, so its nested groups return at once; the loop gives them their own turn.
i32 padGroupCollect(i32 group, PadGroupAcceptFn accept, void* ctx, i32* out, i32 max) {
    i32 n = 0;
    if (group >= 0) collectAt(group, accept, ctx, out, max, &n, 0);
    else
        for (i32 i = 0; i < s_groupCount; ++i) collectAt(i, accept, ctx, out, max, &n, PAD_GROUP_DEPTH - 1);
    return n;
}

// Averages the pad positions, then picks the real pad nearest to that average, since the average
// itself may lie where no pad is. Pads at x 0, 0 and 9 average to 3, so the first one wins at
// distance 3 against 6. Only the first 15 expanded zones count, and a zone listed twice weighs
// double.
PadRecord* padGroupCentrePad(i32 group) {
    i32 zones[15];
    const i32 nz = padGroupExpand(group, zones, 15);
    f32 sum[3] = {0, 0, 0};
    i32 count = 0;
    for (i32 z = 0; z < nz; ++z) {
        const i32* list;
        const i32 n = padZonePads(zones[z], &list);
        for (i32 i = 0; i < n; ++i) {
            const PadRecord& p = g_pads.main[list[i]];
            sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
            ++count;
        }
    }
    if (!count) return nullptr;
    const f32 c[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    PadRecord* best = nullptr;
    f32 bestD = FLT_MAX;
    for (i32 z = 0; z < nz; ++z) {
        const i32* list;
        const i32 n = padZonePads(zones[z], &list);
        for (i32 i = 0; i < n; ++i) {
            const f32 d = dist2(g_pads.main[list[i]], c);
            if (d < bestD) bestD = d, best = &g_pads.main[list[i]];
        }
    }
    return best;
}

// Picks the flee pad unused for longest: slots last used at ticks 40, 10 and 25 give the second.
// Ties go to the earlier slot. With markUsed at 0 the time stays as it was, so the same pad can be
// answered again. Without flee pads the fallback is used, then the group's centre.
i32 padGroupNextFleePad(i32 group, i32 markUsed, i32 fallback) {
    PadFleeSlot* best = nullptr;
    if (groupInTable(group))
        for (PadFleeSlot& s : s_groupState[group].flee)
            if (s.pad >= 0 && (!best || s.lastUse < best->lastUse)) best = &s;
    if (best) {
        if (markUsed) best->lastUse = static_cast<i32>(g_bossTickCount);
        return best->pad;
    }
    if (fallback >= 0) return fallback;
    return padGetNumber(groupInTable(group) ? s_groupState[group].centre.get() : nullptr);
}

void padGroupUpdateOccupancy() {
    s_occupancyTimer += gameTicksF;
    if (s_occupancyTimer < 0.27f * TIME_TICKS_PER_SECOND) return;
    // Time beyond the interval is dropped, not carried over, so a long frame causes one recount
    // and no burst of them.
    s_occupancyTimer = 0.0f;
    // The count is rebuilt from nothing each time; without this clearing the levels could only
    // rise.
    for (i32 i = 0; i < s_groupCount; ++i) s_groupState[i].flags &= ~PAD_GROUP_OCCUPANCY;
    for (i32 chr = g_gameRunningPlayers < 0 ? 0 : g_gameRunningPlayers; chr < CHR_SLOTS; ++chr) {
        const PropRecord* body = chrSlotProp(chr);
        const i32 zone = body ? padGetZone(padGetByNumber(chrGetCurrentPad(body))) : -1;
        if (zone < 0) continue;
        for (i32 i = 0; i < s_groupCount; ++i) {
            u32& flags = s_groupState[i].flags;
            // Once 0x40 is set the level is at its top, so further characters are skipped before
            // the costlier containment test.
            if (!(flags & PAD_GROUP_COUNTED) || (flags & 0x40) || !padGroupContains(zone, i)) continue;
            // One more occupant raises the level by one bit: 0x10, then 0x20, then 0x40.
            flags |= !(flags & 0x10) ? 0x10u : !(flags & 0x20) ? 0x20u : 0x40u;
        }
    }
}

// Follows the route from startPad and returns the first pad outside the group. It returns startPad
// when there is no route or the route never leaves, which includes a group number outside the
// table.
i32 padRouteLeaveGroup(i32 group, i32 startPad, i32 goalPad) {
    i16 route[100];
    const i32 n = padSearchZones(startPad, goalPad, route, 100);
    i32 prev = startPad;
    // The links are read from the last to the first, as the walk begins at startPad and each step
    // needs the pad the previous one reached.
    for (i32 i = n - 1; i >= 0; --i) {
        i32 near, far;
        padLinkEnds(g_pads.links[route[i]], g_pads.main[prev].zone, &near, &far);
        if (!padGroupContains(g_pads.main[near].zone, group)) return near;
        if (!padGroupContains(g_pads.main[far].zone, group)) return far;
        prev = far;
    }
    return startPad;
}

// ---- Spatial queries -------------------------------------------------------------------------

i32 padFindNearestEdge(const f32* pos, f32 minDist) {
    // Measures to the pad's edge, with 0 for a point inside it: a pad of size 2 whose centre is 5
    // away counts as 3. The added 0.01 means that a minDist of 0 passes over pads that contain the
    // point.
    i32 best = -1;
    f32 bestD = FLT_MAX;
    for (i32 i = 0; i < g_pads.mainCount; ++i) {
        const PadRecord& p = g_pads.main[i];
        if (!padIsValid(&p)) continue;
        const f32 d = std::fmax(std::sqrt(dist2(p, pos)) - padGetSize(&p), 0.0f);
        if (d >= minDist + 0.01f && d < bestD) bestD = d, best = i;
    }
    return best;
}

// Stops at max in index order, so a short buffer gets the lowest-numbered matches and not the
// nearest ones.
i32 padFindWithinRadius(const f32* pos, f32 radius, i32 max, i32* out) {
    i32 n = 0;
    for (i32 i = 0; i < g_pads.mainCount && n < max; ++i)
        if (padIsValid(&g_pads.main[i]) && dist2(g_pads.main[i], pos) < radius * radius) out[n++] = i;
    return n;
}

i32 padFindNearestInRoom(const f32* pos, i32 room, f32 minDist) {
    // Compared with squared distances to pad centres, so a minDist of 2 gives 4.01. At zero or
    // below there is no floor, and a pad exactly on the point qualifies.
    const f32 floorD = minDist > 0.0f ? minDist * minDist + 0.01f : 0.0f;
    i32 best = -1;
    f32 bestD = FLT_MAX;
    for (i32 i = 0; i < g_pads.mainCount; ++i) {
        const PadRecord& p = g_pads.main[i];
        if (!padIsValid(&p) || p.room != room) continue;
        const f32 d = dist2(p, pos);
        if (d >= floorD && d < bestD) bestD = d, best = i;
    }
    return best;
}

i32 padFindNearestInList(const f32* pos, const i32* list, i32 n) {
    i32 best = -1;
    f32 bestD = FLT_MAX;
    for (i32 i = 0; i < n; ++i) {
        const PadRecord* p = padGetByNumber(list[i]);
        if (!p) continue;
        const f32 d = dist2(*p, pos);
        if (d < bestD) bestD = d, best = list[i];
    }
    return best;
}

i32 padZoneNeighbourZones(i32 zone, i32* out, i32 max, u32 exclude) {
    exclude |= PAD_LINK_EXCLUDED;
    const i32* list;
    const i32 c = padZoneCrossLinks(zone, &list);
    i32 n = 0;
    for (i32 i = 0; i < c && n < max; ++i) {
        const PadLink& l = g_pads.links[list[i]];
        if (!(l.word & PAD_LINK_ENABLED) || (l.word & exclude)) continue;
        const i32 za = g_pads.main[l.padA].zone, zb = g_pads.main[l.padB].zone;
        if (za != zone && padIndexOf(za, out, n) < 0) out[n++] = za;
        // A one-way link offers only padA's zone, so it leads out of this zone only when padB lies
        // in it. The room left is tested again because the line above may have filled the last
        // place.
        if (n < max && !(l.word & PAD_LINK_ONE_WAY) && zb != zone && padIndexOf(zb, out, n) < 0) out[n++] = zb;
    }
    return n;
}

// Chooses by sideways distance from the line through pad and pos, ignoring height, and not by
// angle. Heading along x, an offset of (2, 0.5) beats (5, 1) although its angle is wider.
i32 padBestAlignedPad(const f32* pos, i32 pad, const i32* list, i32 n) {
    const PadRecord* base = padGetByNumber(pad);
    if (!base) return -1;
    f32 dx = pos[0] - base->x, dz = pos[2] - base->z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // With pos exactly on the pad the direction stays zero, every offset comes out as 0, and the
    // first listed pad that resolves is taken.
    if (len > 0.0f) dx /= len, dz /= len;
    i32 best = -1;
    f32 bestOff = FLT_MAX;
    for (i32 i = 0; i < n; ++i) {
        const PadRecord* p = padGetByNumber(list[i]);
        if (!p) continue;
        const f32 ox = p->x - base->x, oz = p->z - base->z;
        // The pad itself (or one on its spot) lies in no direction: with no offset at all it
        // would always be the best aligned, and the player's pad would never move on.
        if (ox == 0.0f && oz == 0.0f && len > 0.0f) continue;
        if (ox * dx + oz * dz < 0.0f) continue;
        const f32 off = std::fabs(ox * dz - oz * dx);
        if (off < bestOff) bestOff = off, best = list[i];
    }
    // The pad itself stays the best while the point is nearer to it than to the neighbour
    // ahead; otherwise a point between two pads would make each in turn the other's best.
    if (const PadRecord* b = best >= 0 && best != pad ? padGetByNumber(best) : nullptr) {
        const f32 bx = pos[0] - b->x, bz = pos[2] - b->z;
        if (bx * bx + bz * bz > len * len) {
            // The pad is answered only if the caller listed it; otherwise the neighbour stands.
            for (i32 i = 0; i < n; ++i)
                if (list[i] == pad) return pad;
        }
    }
    return best;
}
