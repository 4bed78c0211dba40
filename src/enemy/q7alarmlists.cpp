// The alarm's pad lists: search spots around the last contact, entry pads into a zone group
// with their cache, claims, and the patrols and waves that the alarm hands back.
#include "enemy/alarmint.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/rand.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "enemy/spawngen.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 LINK_FLAG_4 = 0x4;
constexpr i32 NEIGHBOURS = 20;

i32 findEntry(const AlarmPadList* l, i32 pad) {
    for (i32 i = 0; i < l->count; ++i)
        if (l->pads[i] == pad) return i;
    return -1;
}

// Adds a pad, or keeps the larger weight of a pad already listed; false when full.
bool listAdd(AlarmPadList* l, i32 pad, f32 w) {
    const i32 at = findEntry(l, pad);
    if (at >= 0) {
        if (w > l->weights[at]) l->weights[at] = w;
        return true;
    }
    if (l->count >= ALARM_LIST_ENTRIES) return false;
    l->pads[l->count] = pad;
    // Claims hold character slots and 0 is a slot like the others, so a free entry has to be -1;
    // the builders' memset alone would leave it claimed by slot 0.
    l->claims[l->count] = -1;
    l->weights[l->count] = w;
    ++l->count;
    return true;
}

bool linkFlag4(i32 a, i32 b) {
    const PadLink* l = padFindLink(a, b);
    return l && (l->word & LINK_FLAG_4);
}

// Horizontal unit direction from a to b; false when the pads coincide.
bool flatDir(i32 a, i32 b, f32* out) {
    const PadRecord* pa = padGetByNumber(a);
    const PadRecord* pb = padGetByNumber(b);
    if (!pa || !pb) return false;
    const f32 dx = pb->x - pa->x, dz = pb->z - pa->z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // Height is left out, so pads straight above each other count as coincident too.
    if (len <= 1e-6f) return false;
    out[0] = dx / len;
    out[1] = dz / len;
    return true;
}

void adjustNeighbours(AlarmPadList* l, i32 entry, f32 delta) {
    i32 near[NEIGHBOURS];
    const i32 n = padGetNeighbourPads(l->pads[entry], near, NEIGHBOURS, PAD_LINK_EXCLUDED, 0);
    for (i32 i = 0; i < n; ++i) {
        const i32 k = findEntry(l, near[i]);
        if (k >= 0 && k != entry) l->weights[k] += delta;
    }
}

i32 claimedBy(const AlarmPadList* l, i32 slot) {
    for (i32 i = 0; i < l->count; ++i)
        if (l->claims[i] == slot) return i;
    return -1;
}

}  // namespace

// The lowest weight wins among the free entries the object may use. The comparison is strict, so a
// tie goes to the entry listed first.
i32 alarmListPickBest(AlarmPadList* l, PropRecord* object) {
    i32 best = -1;
    for (i32 i = 0; i < l->count; ++i) {
        if (l->claims[i] >= 0 || !aiPadAllowed(object, l->pads[i])) continue;
        if (best < 0 || l->weights[i] < l->weights[best]) best = i;
    }
    return best;
}

// Raising the claimed entry and its neighbours spreads the characters out: with adjacent entries
// at 0.1 and 0.5, claiming the first gives 1.1 and 0.9. The entry should be a free one, as
// alarmListPickBest returns it, since a second claim adds the weights again.
void alarmListClaim(AlarmPadList* l, i32 entry, i32 slot) {
    if (entry < 0 || entry >= l->count) return;
    l->claims[entry] = slot;
    l->weights[entry] += 1.0f;
    adjustNeighbours(l, entry, 0.4f);
}

// Takes back exactly what alarmListClaim added, so the amounts in both have to match. An unclaimed
// entry is refused, or its weights would sink below their built values.
void alarmListRelease(AlarmPadList* l, i32 entry) {
    if (entry < 0 || entry >= l->count || l->claims[entry] < 0) return;
    l->claims[entry] = -1;
    l->weights[entry] -= 1.0f;
    adjustNeighbours(l, entry, -0.4f);
}

// Walks two links out from the contact pad. That pad and the first ring are listed if they are
// hiding spots; second-ring pads are weighted by the direction in which they continue. Clearing
// the list also drops the claims on it.
void alarmSearchListBuild(i32 pad) {
    AlarmPadList* l = alarmSearchListMutable();
    std::memset(l, 0, sizeof *l);
    if (pad < 0) return;
    if (aiHidingSpotAtPad(pad)) listAdd(l, pad, 0.05f);
    i32 ring[NEIGHBOURS];
    const i32 n = padGetNeighbourPads(pad, ring, NEIGHBOURS, PAD_LINK_EXCLUDED, 0);
    for (i32 i = 0; i < n; ++i)
        if (aiHidingSpotAtPad(ring[i]) && !listAdd(l, ring[i], 0.1f)) return;
    for (i32 i = 0; i < n; ++i) {
        i32 next[NEIGHBOURS];
        const i32 m = padGetNeighbourPads(ring[i], next, NEIGHBOURS, PAD_LINK_EXCLUDED, 0);
        f32 d1[2];
        const bool has1 = flatDir(pad, ring[i], d1);
        bool yielded = false;
        for (i32 j = 0; j < m; ++j) {
            const i32 p = next[j];
            if (p == pad) continue;
            bool inRing = false;
            for (i32 k = 0; k < n; ++k) inRing |= ring[k] == p;
            if (inRing) continue;
            // The weight is the cosine between the two steps: 1 straight on, 0 for a right-angled
            // turn, -1 for doubling back. As the lowest is picked first, pads round a corner come
            // before those straight ahead.
            f32 d2[2];
            // Coincident pads give no direction: such a pad weighs 0.
            f32 w = has1 && flatDir(ring[i], p, d2) ? d1[0] * d2[0] + d1[1] * d2[1] : 0.0f;
            // Each factor draws the weight towards 0: a pad straight on at 1.0 comes to 0.1 over a
            // flagged link, and to 0.01 if it is a hiding spot as well.
            if (linkFlag4(pad, ring[i]) || linkFlag4(ring[i], p)) w *= 0.1f;
            if (aiHidingSpotAtPad(p)) w *= 0.1f;
            if (!listAdd(l, p, w)) return;
            yielded = true;
        }
        // A first-ring pad behind a flagged link that led to no new pad is listed itself;
        // otherwise this dead end would be left out of the search.
        if (!yielded && !aiHidingSpotAtPad(ring[i]) && linkFlag4(pad, ring[i]) && !listAdd(l, ring[i], 0.1f)) return;
    }
}

const AlarmPadList* alarmSearchList() { return alarmSearchListMutable(); }

i32 alarmPickSearchPad(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return -1;
    AlarmPadList* l = alarmSearchListMutable();
    // The first request builds the list for all. The mark is set even when the list comes out
    // empty, so the walk is not repeated while it stands.
    if (!alarmSearchBuilt()) {
        alarmSearchListBuild(alarmGetContactPad());
        alarmSearchBuilt() = 1;
    }
    if (claimedBy(l, chr->slot) >= 0) return -1;
    const i32 best = alarmListPickBest(l, object);
    if (best < 0) return -1;
    alarmListClaim(l, best, chr->slot);
    return l->pads[best];
}

// Lists the pads of the source group with an open link into the target group, scored by how well
// connected both ends are, then adds their surroundings as second choices.
void alarmEntryListBuild(i32 from, i32 to, AlarmPadList* out) {
    std::memset(out, 0, sizeof *out);
    if (from == to) return;
    i32 fz[15], tz[15];
    i32 nf = padGroupExpand(from, fz, 15), nt = padGroupExpand(to, tz, 15);
    if (nf <= 0 || nt <= 0) return;
    // Removal moves the last zone into the gap, so the index stays put to test that zone too: {4,
    // 7, 9} without 4 becomes {9, 7}.
    auto removeFrom = [](i32* a, i32* na, const i32* b, i32 nb) {
        for (i32 i = 0; i < *na;) {
            bool in = false;
            for (i32 k = 0; k < nb; ++k) in |= a[i] == b[k];
            if (in) a[i] = a[--*na];
            else ++i;
        }
    };
    // Groups may overlap. If the target's first zone belongs to the source group, the shared zones
    // are taken from the source, else from the target, so that no zone stands on both sides.
    if (padGroupContains(tz[0], from)) removeFrom(fz, &nf, tz, nt);
    else removeFrom(tz, &nt, fz, nf);
    auto inList = [](i32 z, const i32* list, i32 n) {
        for (i32 k = 0; k < n; ++k)
            if (list[k] == z) return true;
        return false;
    };
    f32 largest = 0.0f;
    for (i32 i = 0; i < nf; ++i) {
        const i32* links = nullptr;
        const i32 nl = padZoneCrossLinks(fz[i], &links);
        for (i32 j = 0; j < nl; ++j) {
            const PadLink& l = g_pads.links[links[j]];
            if (!(l.word & PAD_LINK_ENABLED) || (l.word & PAD_LINK_EXCLUDED)) continue;
            i32 near, far;
            padLinkEnds(l, fz[i], &near, &far);
            if (!inList(g_pads.main[far].zone, tz, nt)) continue;
            const f32 w = static_cast<f32>(padCountLinks(near) * padCountLinks(far));
            if (!listAdd(out, near, w)) break;
            if (w > largest) largest = w;
        }
    }
    // Turns the scores round so that the lowest is best: products 6 and 24 become 0.75 and 0.
    for (i32 i = 0; i < out->count; ++i) out->weights[i] = largest > 0.0f ? 1.0f - out->weights[i] / largest : 0.0f;
    // The count is fixed before pads are appended, so one ring is added and the new pads are not
    // expanded in turn. The 0.3 on top puts a neighbour behind the entry it was found from.
    const i32 listed = out->count;
    for (i32 i = 0; i < listed; ++i) {
        i32 near[NEIGHBOURS];
        const i32 n = padGetNeighbourPads(out->pads[i], near, NEIGHBOURS, PAD_LINK_EXCLUDED, 0);
        for (i32 j = 0; j < n; ++j) {
            const PadRecord* p = padGetByNumber(near[j]);
            if (!p || !inList(padGetZone(p), fz, nf) || findEntry(out, near[j]) >= 0) continue;
            if (!listAdd(out, near[j], out->weights[i] + 0.3f)) return;
        }
    }
}

i32 alarmPickEntryPad(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    const EventChrState* st = eventChrState(chr);
    if (!chr || !st || (st->attention != 1 && st->attention != 2)) return -1;
    const PadRecord* ap = padGetByNumber(st->attentionPad);
    const PadRecord* own = padGetByNumber(chr->homePad >= 0 ? chr->homePad : chr->curPad);
    if (!ap || !own) return -1;
    const i32 to = padFindGroupOf(padGetZone(ap)), from = padFindGroupOf(padGetZone(own));
    if (to < 0 || from < 0 || to == from) return -1;
    AlarmEntryCacheSlot* cache = alarmEntryCache();
    AlarmEntryCacheSlot* slot = nullptr;
    // Characters with the same pair of groups share one list, and with it the claims that keep
    // them apart. The pair is looked up before a free slot is taken, or it could be cached twice.
    for (i32 i = 0; i < ALARM_ENTRY_CACHE && !slot; ++i)
        if (cache[i].inUse && cache[i].from == from && cache[i].to == to) slot = &cache[i];
    for (i32 i = 0; i < ALARM_ENTRY_CACHE && !slot; ++i)
        if (!cache[i].inUse) {
            slot = &cache[i];
            slot->inUse = 1;
            slot->from = from;
            slot->to = to;
            alarmEntryListBuild(from, to, &slot->list);
        }
    if (!slot) return -1;
    const i32 best = alarmListPickBest(&slot->list, object);
    if (best < 0) return -1;
    alarmListClaim(&slot->list, best, chr->slot);
    return slot->list.pads[best];
}

// A claim lasts while its character exists and has one of the two behaviours, so a character given
// an entry pad has to be in one of them when this runs. A slot without such a claim is freed.
void alarmEntryCacheTick() {
    AlarmEntryCacheSlot* cache = alarmEntryCache();
    ChrRecord* recs = chrRecords();
    for (i32 i = 0; i < ALARM_ENTRY_CACHE; ++i) {
        AlarmEntryCacheSlot& s = cache[i];
        if (!s.inUse) continue;
        bool live = false;
        for (i32 k = 0; k < s.list.count; ++k) {
            const i32 c = s.list.claims[k];
            if (c < 0) continue;
            const ChrRecord* chr = recs && c < chrRecordCount() ? &recs[c] : nullptr;
            if (!chr || !chr->obj || !(aiBehaviourIs(chr, AIB_WAIT_BELOW) || aiBehaviourIs(chr, AIB_BOUNDARY))) {
                alarmListRelease(&s.list, k);
            } else {
                live = true;
            }
        }
        if (!live) s.inUse = 0;
    }
}

i32 alarmRandomPadOfGroup(i32 group, i32 mode, i32 keep) {
    i32 zones[40];
    const i32 nz = padGroupExpand(group, zones, 40);
    if (mode == 1 && keep >= 0) {
        if (const PadRecord* p = padGetByNumber(keep))
            for (i32 i = 0; i < nz; ++i)
                if (zones[i] == padGetZone(p)) return keep;
    }
    i32 total = 0;
    for (i32 i = 0; i < nz; ++i) {
        const i32* list = nullptr;
        total += padZonePads(zones[i], &list);
    }
    if (total <= 0) return -1;
    // The number runs through the zones as if their lists were joined: with zones of 3 and 5 pads,
    // 4 passes the first and becomes index 1 of the second.
    i32 pick = static_cast<i32>(randNext() % static_cast<u32>(total));
    for (i32 i = 0; i < nz; ++i) {
        const i32* list = nullptr;
        const i32 n = padZonePads(zones[i], &list);
        if (pick < n) return list[pick];
        pick -= n;
    }
    return -1;
}

void alarmRestorePatrols() {}

// The zone's wave: its characters removed (the other form gives each spawn back to its
// generator), then the wave reset.
void alarmZoneRemoveWave(AlarmZone* zone) {
    if (AlarmWave* w = alarmWaveFindByAlarm(zone)) spawnWaveRemoveAll(&w->head, 0);
}
void alarmZoneRemoveWaveAlt(AlarmZone* zone) {
    if (AlarmWave* w = alarmWaveFindByAlarm(zone)) spawnWaveRemoveAll(&w->head, 1);
}

bool alarmWaveIsRunning(const AlarmZone* zone) {
    const AlarmWave* w = alarmWaveFindByAlarm(zone);
    return w && spawnWaveIsActive(&w->head);
}
void alarmSpawnGroupStop(i32 group, bool stop) {
    if (AlarmWave* w = alarmWaveFindByAlarm(alarmZoneOfGroup(group))) spawnWaveSetStopped(&w->head, stop ? 1 : 0);
}
void alarmBodyExpireAll() {}
