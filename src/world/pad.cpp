#include "world/pad.h"
#include "core/bytes.h"

#include "core/maths.h"
#include "core/packfile.h"
#include "core/util.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "world/edges.h"
#include "world/floor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

PadSet g_pads;
PadCounts g_padCounts;

const f32 g_padSizes[PAD_SIZE_CLASSES] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 1.25f, 1.75f,
                                          2.25f, 2.5f, 2.75f, 3.25f, 3.5f, 3.75f, 4.0f, 4.25f, 4.5f, 4.75f};

const PadFlagName g_padFlagNames[32] = {
    {"[ACTIVE]", 1},           {"(ONSCREENMOVEMENT)", 0},      {"[unused01]", 1},
    {"[unused02]", 1},         {"(STANDSHOOTPAD)", 0},         {"(Q7_SEARCH_IN_PROP)", 0},
    {"(Q7_SEARCH_FLOOR)", 0},  {"(COVER_LEFTCORNER)", 0},      {"(COVER_RIGHTCORNER)", 0},
    {"(COVER_CROUCH)", 0},     {"[OUT_OF_LEVEL]", 1},          {"[PLACEMENTPAD]", 1},
    {"(INTOLIFT)", 0},         {"(INLIFT)", 0},                {"[COVERDISABLED]", 1},
    {"[PAD_ED_PADDRAWN]", 1},  {"[PAD_ED_EDGESOFFGROUND]", 1}, {"[NOSNAP_SPAWNTOFLOOR]", 0},
    {"[VISIBLESPAWN_OK]", 0},  {"[unused08]", 1},              {"[unused09]", 1},
    {"[unused10]", 1},         {"[DYNAPLACEPAD]", 1},          {"[DOOROPEN]", 1},
    {"[DOOR]", 1},             {"[HASPLACEMENTPAD]", 1},       {"[PAD_ED_MINLOD]", 1},
    {"[PAD_ED_MAXLOD]", 1},    {"(SQUADDIEPAD)", 0},           {"(FLEEPAD)", 0},
    {"[COVERFILLED]", 1},      {"(INVESTIGATEPAD)", 0},
};

namespace {

u32 s_padGeneration = 1;    // counts the pad loads; the nearest-pad grid follows it

// The arrays live in the program's static data (below 4 GiB) and are reused by every level,
// reset and restart.
PadRecord s_main[PAD_MAX_MAIN];
PadRecord s_second[PAD_MAX_SECOND_LEVEL100];
PadLink s_links[PAD_MAX_LINKS];
PadRecord s_dynamic[PAD_MAX_DYNAMIC];

struct PadZone {
    i32 padCount, crossCount, innerCount, secondCount;
    i32 first;              // offset of the pad list in s_zoneWords; the others follow in order
};
PadZone s_zones[PAD_MAX_ZONES];
i32 s_zoneWords[PAD_MAX_MAIN + 2 * PAD_MAX_LINKS + PAD_MAX_SECOND_LEVEL100];
// Each pad's share of its zone's inner links (those with an end at the pad), in the zone
// list's order: pad i's run is s_padInnerWords[s_padInnerFirst[i] .. s_padInnerFirst[i + 1]).
i32 s_padInnerFirst[PAD_MAX_MAIN + 1];
i32 s_padInnerWords[2 * PAD_MAX_LINKS];
i32 s_padInnerPads;         // main pads when the runs were built
i32 s_level;


f32 padDistance(const PadRecord& a, const PadRecord& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void padReadRecord(const u8* p, u32 version, bool second, PadRecord* out) {
    out->id = bytesRead<i32>(p);
    out->flags = static_cast<u32>(bytesRead<i32>(p + 4));
    out->zone = static_cast<i16>(bytesRead<i32>(p + 8) & 0xFFFF);
    out->room = 0;
    out->x = bytesRead<f32>(p + 12);
    out->y = bytesRead<f32>(p + 16);
    out->z = bytesRead<f32>(p + 20);
    out->angle = bytesRead<f32>(p + 24);
    if (version == 2) {
        out->angle = out->angle - std::floor(out->angle / 360.0f) * 360.0f;
        out->sizeClass = static_cast<u32>(bytesRead<i32>(p + 28));
    } else {
        out->sizeClass = second ? 0 : 2;
    }
}

bool padIdsAscending(const PadRecord* pads, i32 n) {
    for (i32 i = 1; i < n; ++i)
        if (pads[i].id <= pads[i - 1].id) return false;
    return true;
}

// Every link of each main pad in link order, whatever its state, as the level loaded them:
// the link between two pads is one of the first pad's. Links added later are not listed.
i32 s_padLinkFirst[PAD_MAX_MAIN + 1];
i32 s_padLinkWords[2 * PAD_MAX_LINKS];
i32 s_padLinkOther[2 * PAD_MAX_LINKS];  // beside each word: the link's other pad (the pad itself for a loop)
i32 s_padLinkPads = -1, s_padLinkLinks = 0;

void padClearCounts() {
    g_pads = PadSet{s_main, 0, s_second, 0, s_links, 0};
    g_padCounts = PadCounts{};
    s_padInnerPads = 0;
    s_padLinkPads = -1;
}

i32 padRefuse(const char* what, i32 a, i32 b) {
    logPrintf("padLoad: pad file %s (%d, %d): no pads\n", what, a, b);
    padClearCounts();
    return 0;
}

bool padInLevel(i32 number) { return padGetByNumber(number) != nullptr; }

void padBuildLinkRuns() {
    const i32 n = g_pads.mainCount, links = g_pads.linkCount;
    s_padLinkPads = -1;
    for (i32 i = 0; i < links; ++i)
        if (s_links[i].padA < 0 || s_links[i].padA >= n || s_links[i].padB < 0 || s_links[i].padB >= n) return;
    for (i32 i = 0; i <= n; ++i) s_padLinkFirst[i] = 0;
    for (i32 i = 0; i < links; ++i) {
        ++s_padLinkFirst[s_links[i].padA + 1];
        if (s_links[i].padB != s_links[i].padA) ++s_padLinkFirst[s_links[i].padB + 1];
    }
    for (i32 i = 0; i < n; ++i) s_padLinkFirst[i + 1] += s_padLinkFirst[i];
    i32 at[PAD_MAX_MAIN];
    for (i32 i = 0; i < n; ++i) at[i] = s_padLinkFirst[i];
    for (i32 i = 0; i < links; ++i) {
        const i32 a = s_links[i].padA, b = s_links[i].padB;
        s_padLinkOther[at[a]] = b;
        s_padLinkWords[at[a]++] = i;
        if (b != a) {
            s_padLinkOther[at[b]] = a;
            s_padLinkWords[at[b]++] = i;
        }
    }
    s_padLinkPads = n;
    s_padLinkLinks = links;
}

bool linkJoins(const PadLink& l, i32 a, i32 b) {
    return (l.word & PAD_LINK_ENABLED) && ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a));
}

void padBuildInnerRuns() {
    const i32 n = g_pads.mainCount;
    for (i32 i = 0; i <= n; ++i) s_padInnerFirst[i] = 0;
    auto eachInner = [](auto&& take) {
        for (i32 zone = 0; zone < g_padCounts.zoneCount; ++zone) {
            const PadZone& z = s_zones[zone];
            const i32* list = s_zoneWords + z.first + z.padCount + z.crossCount;
            for (i32 k = 0; k < z.innerCount; ++k) {
                const PadLink& l = s_links[list[k]];
                take(l.padA, list[k]);
                if (l.padB != l.padA) take(l.padB, list[k]);
            }
        }
    };
    eachInner([](i32 pad, i32) { ++s_padInnerFirst[pad + 1]; });
    for (i32 i = 0; i < n; ++i) s_padInnerFirst[i + 1] += s_padInnerFirst[i];
    i32 at[PAD_MAX_MAIN];
    for (i32 i = 0; i < n; ++i) at[i] = s_padInnerFirst[i];
    eachInner([&at](i32 pad, i32 link) { s_padInnerWords[at[pad]++] = link; });
    s_padInnerPads = n;
}

}  // namespace

const char* padFileName(i32 level) {
    static char name[40];
    std::snprintf(name, sizeof name, "pad/data/level%d.%s", level == 76 ? 62 : level, "raw");
    return name;
}

i32 padLoadImage(const void* data, i32 size, i32 level) {
    padClearCounts();
    ++s_padGeneration;
    s_level = level;
    const u8* p = static_cast<const u8*>(data);
    if (!p || size < 12) return 0;
    const u32 version = static_cast<u32>(bytesRead<i32>(p));
    if (version != 1 && version != 2) return padRefuse("version", static_cast<i32>(version), 0);
    const i64 recSize = version == 1 ? 28 : 32;
    i64 mainCount = static_cast<u32>(bytesRead<i32>(p + 4));
    i64 linkCount = static_cast<u32>(bytesRead<i32>(p + 8));
    if (mainCount > PAD_MAX_MAIN) return padRefuse("main pad count above capacity", static_cast<i32>(mainCount), PAD_MAX_MAIN);
    if (linkCount > PAD_MAX_LINKS) return padRefuse("link count above capacity", static_cast<i32>(linkCount), PAD_MAX_LINKS);
    i64 at = 12;
    if (at + mainCount * recSize + linkCount * 20 + 4 > size)
        return padRefuse("shorter than its counts", static_cast<i32>(mainCount), static_cast<i32>(linkCount));
    for (i64 i = 0; i < mainCount; ++i, at += recSize) {
        PadRecord& r = s_main[i];
        padReadRecord(p + at, version, false, &r);
        if (r.zone < 0 || r.zone >= PAD_MAX_ZONES) {
            logPrintf("padLoad: pad %d has zone %d outside 0..%d: zone 0\n", r.id, r.zone, PAD_MAX_ZONES - 1);
            r.zone = 0;
        }
        if (r.sizeClass >= PAD_SIZE_CLASSES) r.sizeClass = 0;
    }
    g_pads.mainCount = static_cast<i32>(mainCount);
    if (!padIdsAscending(s_main, g_pads.mainCount)) return padRefuse("main pad ids not ascending", 0, 0);
    for (i32 i = 0; i < g_pads.mainCount; ++i)
        if (s_main[i].flags & PAD_FLAG_ACTIVE) ++g_padCounts.activeMain;
    const i64 linkStart = at;
    at += linkCount * 20;
    const i64 secondCount = static_cast<u32>(bytesRead<i32>(p + at));
    at += 4;
    const i32 secondCap = level == PAD_SPECIAL_LEVEL ? PAD_MAX_SECOND_LEVEL100 : PAD_MAX_SECOND;
    if (secondCount > secondCap) return padRefuse("second pad count above capacity", static_cast<i32>(secondCount), secondCap);
    if (at + secondCount * recSize > size) return padRefuse("shorter than its second pads", static_cast<i32>(secondCount), 0);
    for (i64 i = 0; i < secondCount; ++i, at += recSize) padReadRecord(p + at, version, true, &s_second[i]);
    g_pads.secondCount = static_cast<i32>(secondCount);
    if (!padIdsAscending(s_second, g_pads.secondCount)) return padRefuse("second pad ids not ascending", 0, 0);
    for (i64 i = 0; i < linkCount; ++i) {
        const u8* l = p + linkStart + i * 20;
        const i32 a = padFindIndexById(bytesRead<i32>(l + 4)), b = padFindIndexById(bytesRead<i32>(l + 8));
        if (a < 0 || b < 0 || a >= PAD_SECOND_BASE || b >= PAD_SECOND_BASE) continue;
        PadLink& link = s_links[g_pads.linkCount++];
        link.word = (static_cast<u32>(bytesRead<i32>(l)) & PAD_LINK_ID_MASK) | PAD_LINK_ENABLED;
        link.padA = a;
        link.padB = b;
        link.factor = 1.0f;
        link.length = padDistance(s_main[a], s_main[b]);
        if (s_main[a].zone == s_main[b].zone) ++g_padCounts.innerLinks;
        else ++g_padCounts.crossLinks;
    }
    for (i32 i = 0; i < g_pads.secondCount; ++i) {
        if (!(s_second[i].flags & PAD_FLAG_ACTIVE)) continue;
        ++g_padCounts.activeSecond;
        const i32 owner = padFindIndexById(s_second[i].zone);
        if (owner >= 0 && owner < PAD_SECOND_BASE) s_main[owner].flags |= PAD_FLAG_HASPLACEMENTPAD;
    }
    return 1;
}

void padBuildLevel() {
    // Zones and their lists: pads, cross links, inner links, second pads, each in index order.
    i32 z = 0;
    for (i32 i = 0; i < g_pads.mainCount; ++i)
        if (s_main[i].zone + 1 > z) z = s_main[i].zone + 1;
    g_padCounts.zoneCount = g_pads.mainCount > 0 ? z : 0;
    i32 w = 0;
    for (i32 zone = 0; zone < g_padCounts.zoneCount; ++zone) {
        PadZone& zr = s_zones[zone];
        zr = PadZone{};
        zr.first = w;
        for (i32 i = 0; i < g_pads.mainCount; ++i)
            if (s_main[i].zone == zone && (s_main[i].flags & PAD_FLAG_ACTIVE)) s_zoneWords[w++] = i, ++zr.padCount;
        for (i32 pass = 0; pass < 2; ++pass)
            for (i32 i = 0; i < g_pads.linkCount; ++i) {
                const PadLink& l = s_links[i];
                if (!(l.word & PAD_LINK_ENABLED)) continue;
                const i32 za = s_main[l.padA].zone, zb = s_main[l.padB].zone;
                const bool cross = za != zb && (za == zone || zb == zone);
                const bool inner = za == zone && zb == zone;
                if (pass == 0 && cross) s_zoneWords[w++] = i, ++zr.crossCount;
                if (pass == 1 && inner) s_zoneWords[w++] = i, ++zr.innerCount;
            }
        for (i32 i = 0; i < g_pads.secondCount; ++i) {
            if (!(s_second[i].flags & PAD_FLAG_ACTIVE)) continue;
            const i32 owner = padFindIndexById(s_second[i].zone);
            if (owner >= 0 && owner < PAD_SECOND_BASE && s_main[owner].zone == zone)
                s_zoneWords[w++] = PAD_SECOND_BASE + i, ++zr.secondCount;
        }
    }
    padBuildInnerRuns();
    padBuildLinkRuns();
    // Rooms: a pad in no room is taken out of the graph.
    for (i32 i = 0; i < g_pads.mainCount; ++i) {
        PadRecord& r = s_main[i];
        if (!(r.flags & PAD_FLAG_ACTIVE) || (r.flags & PAD_FLAG_INLIFT)) continue;
        const Vector3 pos = {r.x, r.y, r.z};
        r.room = static_cast<i16>(floorFindRoom(&pos, 1.25f, 0.1f));
        if (r.room) continue;
        r.flags = (r.flags & ~PAD_FLAG_ACTIVE) | PAD_FLAG_OUT_OF_LEVEL;
        --g_padCounts.activeMain;
        ++g_padCounts.removedMain;
        for (i32 k = 0; k < g_pads.linkCount; ++k) {
            PadLink& l = s_links[k];
            if (!(l.word & PAD_LINK_ENABLED) || (l.padA != i && l.padB != i)) continue;
            l.word = (l.word & ~PAD_LINK_ENABLED) | PAD_LINK_REMOVED;
            if (s_main[l.padA].zone == s_main[l.padB].zone) --g_padCounts.innerLinks;
            else --g_padCounts.crossLinks;
            ++g_padCounts.removedLinks;
        }
    }
    for (i32 i = 0; i < g_pads.secondCount; ++i) {
        PadRecord& r = s_second[i];
        if (!(r.flags & PAD_FLAG_ACTIVE)) continue;
        const Vector3 pos = {r.x, r.y, r.z};
        r.room = static_cast<i16>(floorFindRoom(&pos, 1.25f, 0.0f));
        if (r.room) continue;
        r.flags = (r.flags & ~PAD_FLAG_ACTIVE) | PAD_FLAG_OUT_OF_LEVEL;
        --g_padCounts.activeSecond;
        ++g_padCounts.removedSecond;
    }
    padRestartReset();
}

void padPreload() {
    padClearCounts();
    std::memset(s_dynamic, 0, sizeof s_dynamic);
}

void padLevelReset() {
    const i32 level = g_gameRunningLevel;
    padClearCounts();
    if (level != PAD_SPECIAL_LEVEL) {
        i32 size = 0;
        void* image = packfileLoad(padFileName(level), MEM_LOCAL, &size);
        if (image && size > 0) padLoadImage(image, size, level);
        if (image) memFree(image);
    }
    edgeLevelReset(level);
    padBuildLevel();
}

void padLevelEnd() {
    if (!g_gameRestart) {
        padClearCounts();
        edgeClear();
    }
}

// ---- Lookups -------------------------------------------------------------------------------------

namespace {
// Inline in the searches that walk many pads.
inline i32 padValid(const PadRecord* pad) { return padIsValid(pad); }
}  // namespace

// Beside the pad test so that it is made inline: the search runs over every main pad for
// each character placed in a frame.
i32 padFindNearestPlain(const f32* pos, f32 minDist) {
    const f32 floorD = minDist > 0.0f ? minDist * minDist + 0.01f : 0.0f;
    i32 best = -1;
    f32 bestD = FLT_MAX;
    // The distance rules out most pads before their validity needs asking.
    for (i32 i = 0; i < g_pads.mainCount; ++i) {
        const PadRecord& p = g_pads.main[i];
        const f32 dx = p.x - pos[0], dy = p.y - pos[1], dz = p.z - pos[2];
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (d >= floorD && d < bestD && padValid(&p)) bestD = d, best = i;
    }
    return best;
}

namespace {

// The main pads sorted into square cells of the ground plane, built again for each pad load
// and whenever the main array or its count is not the one indexed (benchmarks and tests set
// their own arrays). A pad never moves within a level; its validity is asked at the search.
constexpr i32 PAD_GRID_MIN_PADS = 16;   // below this the plain walk is as quick
constexpr i32 PAD_GRID_MAX_SIDE = 64;
constexpr i32 PAD_GRID_MAX_CELLS = 1024;
constexpr i32 PAD_GRID_NEAR = 12;

struct PadGrid {
    u32 generation;                     // s_padGeneration when built; 0: never
    const PadRecord* main;
    i32 count;
    i32 nx, nz;                         // cells along x and z; nx 0: no grid, the plain walk answers
    f32 x0, z0, cell, invCell;
    u16 start[PAD_GRID_MAX_CELLS + 1];
    u16 pads[PAD_MAX_MAIN];             // main pad indices, ascending within a cell
    // For each cell the pads nearest its rectangle, nearest first, each with the least squared
    // distance in x-z any point of the cell can have to it (less a hundredth of a cell on each
    // axis, for the rounding of the cell coordinates). A search from inside a cell walks the
    // list until the rest must be farther than its best; a list that runs out unfinished hands
    // over to the rings.
    // Each entry holds its pad's position too, so that a search reads the pad's record only
    // for a pad that would be the nearest so far.
    i32 nearCount;                      // entries in every cell's list: all pads, or PAD_GRID_NEAR
    struct Near {
        f32 least, x, y, z;
    };
    u16 nearPad[PAD_GRID_MAX_CELLS][PAD_GRID_NEAR];
    Near near[PAD_GRID_MAX_CELLS][PAD_GRID_NEAR];
};
PadGrid s_padGrid;

bool padFinite(const PadRecord& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

i32 padGridCoord(f32 v, f32 origin, f32 invCell, i32 side) {
    const f32 c = (v - origin) * invCell;
    if (!(c > 0.0f)) return 0;
    return c >= static_cast<f32>(side) ? side - 1 : static_cast<i32>(c);
}

// The least squared x-z distance from the cell (x, z) to a pad, measured in cells as the
// rings measure it, less the margin.
f32 padCellLeast(const PadGrid& g, i32 x, i32 z, const PadRecord& p) {
    const f32 u = (p.x - g.x0) * g.invCell, w = (p.z - g.z0) * g.invCell;
    const f32 gx = std::max({static_cast<f32>(x) - u, u - static_cast<f32>(x + 1), 0.0f});
    const f32 gz = std::max({static_cast<f32>(z) - w, w - static_cast<f32>(z + 1), 0.0f});
    const f32 ex = gx > 0.01f ? (gx - 0.01f) * g.cell : 0.0f, ez = gz > 0.01f ? (gz - 0.01f) * g.cell : 0.0f;
    return ex * ex + ez * ez;
}

void padGridBuildNear() {
    PadGrid& g = s_padGrid;
    i32 finite = 0;
    for (i32 i = 0; i < g.count; ++i) finite += padFinite(g.main[i]) ? 1 : 0;
    g.nearCount = std::min(finite, PAD_GRID_NEAR);
    for (i32 z = 0; z < g.nz; ++z)
        for (i32 x = 0; x < g.nx; ++x) {
            u16* pads = g.nearPad[z * g.nx + x];
            PadGrid::Near* near = g.near[z * g.nx + x];
            i32 n = 0;
            for (i32 i = 0; i < g.count; ++i) {
                const PadRecord& p = g.main[i];
                if (!padFinite(p)) continue;
                const f32 d = padCellLeast(g, x, z, p);
                if (n == g.nearCount && !(d < near[n - 1].least)) continue;
                i32 at = n < g.nearCount ? n++ : n - 1;
                for (; at > 0 && near[at - 1].least > d; --at) pads[at] = pads[at - 1], near[at] = near[at - 1];
                pads[at] = static_cast<u16>(i), near[at] = {d, p.x, p.y, p.z};
            }
        }
}

void padGridBuild() {
    PadGrid& g = s_padGrid;
    g.generation = s_padGeneration;
    g.main = g_pads.main;
    g.count = g_pads.mainCount;
    g.nx = 0;
    if (!g.main || g.count < PAD_GRID_MIN_PADS || g.count > PAD_MAX_MAIN) return;
    f32 lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (i32 i = 0; i < g.count; ++i) {
        const PadRecord& p = g.main[i];
        if (!padFinite(p)) continue;
        lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
    }
    if (lo[0] > hi[0]) return;
    // Square cells of about half a pad each over the pads' rectangle (the smaller the cell,
    // the closer its least distances come to a point's, and the sooner a search stops); a
    // long thin level gets few rows.
    const f32 ex = hi[0] - lo[0], ez = hi[1] - lo[1];
    if (!std::isfinite(ex) || !std::isfinite(ez)) return;
    const f32 cells0 = std::min(static_cast<f32>(g.count) * 2.0f, 800.0f);  // with the end cells, within PAD_GRID_MAX_CELLS
    f32 cell = std::sqrt(std::max(ex, 1.0f) * std::max(ez, 1.0f) / cells0);
    cell = std::max({cell, 1.0f, std::max(ex, ez) / static_cast<f32>(PAD_GRID_MAX_SIDE)});
    if (!std::isfinite(cell)) return;
    const i32 nx = std::clamp(static_cast<i32>(ex / cell) + 1, 1, PAD_GRID_MAX_SIDE);
    const i32 nz = std::clamp(static_cast<i32>(ez / cell) + 1, 1, PAD_GRID_MAX_SIDE);
    if (nx * nz > PAD_GRID_MAX_CELLS) return;
    g.cell = cell;
    g.invCell = 1.0f / cell;
    g.x0 = lo[0], g.z0 = lo[1];
    g.nx = nx, g.nz = nz;
    const i32 cells = nx * nz;
    i32 counts[PAD_GRID_MAX_CELLS] = {};
    for (i32 i = 0; i < g.count; ++i) {
        const PadRecord& p = g.main[i];
        if (padFinite(p)) ++counts[padGridCoord(p.z, g.z0, g.invCell, nz) * nx + padGridCoord(p.x, g.x0, g.invCell, nx)];
    }
    g.start[0] = 0;
    for (i32 c = 0; c < cells; ++c) g.start[c + 1] = static_cast<u16>(g.start[c] + counts[c]);
    for (i32 c = 0; c < cells; ++c) counts[c] = g.start[c];
    for (i32 i = 0; i < g.count; ++i) {
        const PadRecord& p = g.main[i];
        if (padFinite(p))
            g.pads[counts[padGridCoord(p.z, g.z0, g.invCell, nz) * nx + padGridCoord(p.x, g.x0, g.invCell, nx)]++] =
                static_cast<u16>(i);
    }
    padGridBuildNear();
}

// The search over the rings of cells around (cx, cz) from the best so far: the nearest pad at
// least floorD away (squared), the lowest index on a tie.
[[gnu::noinline]] i32 padFindNearestInRings(const f32* pos, f32 floorD, f32 u, f32 w, i32 cx, i32 cz, i32 best, f32 bestD) {
    const PadGrid& g = s_padGrid;
    const i32 rings = std::max(g.nx, g.nz);
    for (i32 r = 0; r < rings; ++r) {
        if (r > 0) {
            // The nearest the ring's cells can come, in cells; a side of the ring outside the
            // grid holds nothing.
            f32 gap = FLT_MAX;
            if (cx - r >= 0) gap = std::min(gap, u - static_cast<f32>(cx - r + 1));
            if (cx + r < g.nx) gap = std::min(gap, static_cast<f32>(cx + r) - u);
            if (cz - r >= 0) gap = std::min(gap, w - static_cast<f32>(cz - r + 1));
            if (cz + r < g.nz) gap = std::min(gap, static_cast<f32>(cz + r) - w);
            if (gap == FLT_MAX) break;
            gap = (gap - 0.01f) * g.cell;
            if (gap > 0.0f && gap * gap > bestD) break;
        }
        for (i32 z = std::max(cz - r, 0); z <= std::min(cz + r, g.nz - 1); ++z) {
            // The ring's top and bottom rows whole, its other rows at both ends only.
            const bool edgeRow = z == cz - r || z == cz + r;
            const i32 step = edgeRow ? 1 : 2 * r;
            for (i32 x = edgeRow ? std::max(cx - r, 0) : cx - r; x <= std::min(cx + r, g.nx - 1); x += step) {
                if (x < 0) continue;
                const i32 c = z * g.nx + x;
                for (i32 k = g.start[c]; k < g.start[c + 1]; ++k) {
                    const i32 i = g.pads[k];
                    const PadRecord& p = g.main[i];
                    const f32 dx = p.x - pos[0], dy = p.y - pos[1], dz = p.z - pos[2];
                    const f32 d = dx * dx + dy * dy + dz * dz;
                    // The lowest index wins a tie, as in the walk over the array.
                    if (d >= floorD && (d < bestD || (d == bestD && i < best)) && padValid(&p)) bestD = d, best = i;
                }
            }
        }
    }
    return best;
}

[[gnu::noinline]] i32 padFindNearestBuilding(const f32* pos, f32 minDist) {
    padGridBuild();
    return padFindNearest(pos, minDist);
}

}  // namespace

// The same answer as the walk: a pad with a coordinate that is not finite is never the nearest
// there either, so such pads stay out of the grid. A search from inside a cell whose list
// settles it reads only that list; the rings answer the rest.
i32 padFindNearest(const f32* pos, f32 minDist) {
    const PadGrid& g = s_padGrid;
    if (g.generation != s_padGeneration || g.main != g_pads.main || g.count != g_pads.mainCount)
        return padFindNearestBuilding(pos, minDist);
    if (g.nx == 0 || !std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]))
        return padFindNearestPlain(pos, minDist);
    const f32 floorD = minDist > 0.0f ? minDist * minDist + 0.01f : 0.0f;
    const f32 u = (pos[0] - g.x0) * g.invCell, w = (pos[2] - g.z0) * g.invCell;
    const i32 cx = padGridCoord(pos[0], g.x0, g.invCell, g.nx), cz = padGridCoord(pos[2], g.z0, g.invCell, g.nz);
    // Rounding of the cell coordinates is allowed for by a hundredth of a cell (below).
    i32 best = -1;
    f32 bestD = FLT_MAX;
    if (u >= static_cast<f32>(cx) && u <= static_cast<f32>(cx + 1) && w >= static_cast<f32>(cz) &&
        w <= static_cast<f32>(cz + 1)) {
        const i32 c = cz * g.nx + cx;
        const PadGrid::Near* near = g.near[c];
        for (i32 k = 0; k < g.nearCount; ++k) {
            // The rest of the list, and every pad left out of it, lie farther than the best.
            if (near[k].least > bestD) return best;
            const f32 dx = near[k].x - pos[0], dy = near[k].y - pos[1], dz = near[k].z - pos[2];
            const f32 d = dx * dx + dy * dy + dz * dz;
            if (!(d >= floorD) || d > bestD) continue;
            const i32 i = g.nearPad[c][k];
            if ((d < bestD || i < best) && padValid(&g.main[i])) bestD = d, best = i;
        }
        // A list of every pad has been walked whole.
        if (g.nearCount < PAD_GRID_NEAR) return best;
    }
    return padFindNearestInRings(pos, floorD, u, w, cx, cz, best, bestD);
}

PadRecord* padGetByNumberPlain(i32 n) {
    PadRecord* p = nullptr;
    const i32 secondTop = s_level == PAD_SPECIAL_LEVEL ? PAD_SECOND_BASE + PAD_MAX_SECOND_LEVEL100 : PAD_DYNAMIC_BASE;
    if (n >= 0 && n < PAD_SECOND_BASE && n < g_pads.mainCount) p = &g_pads.main[n];
    else if (n >= PAD_SECOND_BASE && n < secondTop && n - PAD_SECOND_BASE < g_pads.secondCount)
        p = &g_pads.second[n - PAD_SECOND_BASE];
    else if (n >= PAD_DYNAMIC_BASE && n < PAD_DYNAMIC_BASE + PAD_MAX_DYNAMIC && s_level != PAD_SPECIAL_LEVEL)
        p = &s_dynamic[n - PAD_DYNAMIC_BASE];
    return padValid(p) ? p : nullptr;
}

i32 padGetIdByNumber(i32 n) {
    if (n == -1) return -1;
    if (n >= PAD_DYNAMIC_BASE && n < PAD_DYNAMIC_BASE + PAD_MAX_DYNAMIC) return -2;
    const PadRecord* p = padGetByNumber(n);
    return p ? p->id : -1;
}

i32 padGetNumber(const PadRecord* pad) {
    if (!padIsValid(pad)) return -1;
    if (pad >= s_main && pad < s_main + g_pads.mainCount) return static_cast<i32>(pad - s_main);
    if (pad >= s_second && pad < s_second + g_pads.secondCount) return PAD_SECOND_BASE + static_cast<i32>(pad - s_second);
    if (pad >= s_dynamic && pad < s_dynamic + PAD_MAX_DYNAMIC)
        return PAD_DYNAMIC_BASE + static_cast<i32>(pad - s_dynamic);
    return -1;
}

namespace {
i32 padSearch(const PadRecord* pads, i32 count, i32 id) {
    i32 lo = 0, hi = count - 1;
    while (lo <= hi) {
        const i32 mid = (lo + hi) / 2;
        if (pads[mid].id == id) return mid;
        if (pads[mid].id < id) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}
}  // namespace

i32 padFindIndexById(i32 id) {
    if (id <= 9000) return g_pads.main ? padSearch(g_pads.main, g_pads.mainCount, id) : -1;
    const i32 i = g_pads.second ? padSearch(g_pads.second, g_pads.secondCount, id) : -1;
    return i < 0 ? -1 : PAD_SECOND_BASE + i;
}

PadRecord* padFindById(i32 id) {
    if (id < 1001) return nullptr;
    const i32 n = padFindIndexById(id);
    if (n < 0) return nullptr;
    return n >= PAD_SECOND_BASE ? &g_pads.second[n - PAD_SECOND_BASE] : &g_pads.main[n];
}

i32 padGetZone(const PadRecord* pad) {
    if (!pad) return -1;
    if (pad->flags & (PAD_FLAG_SECOND | PAD_FLAG_DYNAMIC)) {
        const i32 owner = padFindIndexById(pad->zone);
        return owner >= 0 && owner < PAD_SECOND_BASE ? g_pads.main[owner].zone : -1;
    }
    return pad->zone;
}

i32 padIndexOf(i32 value, const i32* list, i32 n) {
    for (i32 i = 0; i < n; ++i)
        if (list[i] == value) return i;
    return -1;
}

i32 padGetCount() { return g_pads.mainCount; }

i32 padZonePads(i32 zone, const i32** list) {
    if (zone < 0 || zone >= g_padCounts.zoneCount) {
        *list = nullptr;
        return 0;
    }
    *list = s_zoneWords + s_zones[zone].first;
    return s_zones[zone].padCount;
}

i32 padZonePadList(i32 zone, const i32** list) { return padZonePads(zone, list); }

i32 padZoneCrossLinks(i32 zone, const i32** list) {
    if (zone < 0 || zone >= g_padCounts.zoneCount) {
        *list = nullptr;
        return 0;
    }
    const PadZone& z = s_zones[zone];
    *list = s_zoneWords + z.first + z.padCount;
    return z.crossCount;
}

i32 padZoneInnerLinks(i32 zone, const i32** list) {
    if (zone < 0 || zone >= g_padCounts.zoneCount) {
        *list = nullptr;
        return 0;
    }
    const PadZone& z = s_zones[zone];
    *list = s_zoneWords + z.first + z.padCount + z.crossCount;
    return z.innerCount;
}

i32 padInnerLinksOfPad(i32 pad, const i32** list) {
    if (pad < 0 || pad >= s_padInnerPads || pad >= g_pads.mainCount || s_main[pad].zone >= g_padCounts.zoneCount) {
        *list = nullptr;
        return 0;
    }
    *list = s_padInnerWords + s_padInnerFirst[pad];
    return s_padInnerFirst[pad + 1] - s_padInnerFirst[pad];
}

const i32* padZoneSecondPads(i32 zone, i32* count) {
    if (zone < 0 || zone >= g_padCounts.zoneCount) {
        *count = 0;
        return nullptr;
    }
    const PadZone& z = s_zones[zone];
    *count = z.secondCount;
    return s_zoneWords + z.first + z.padCount + z.crossCount + z.innerCount;
}

i32 padCountLinks(i32 padIndex) {
    if (padIndex < 0 || padIndex >= g_pads.mainCount) return 0;
    const i32 zone = g_pads.main[padIndex].zone;
    const i32* list;
    i32 n = 0;
    for (i32 pass = 0; pass < 2; ++pass) {
        const i32 c = pass == 0 ? padZoneCrossLinks(zone, &list) : padZoneInnerLinks(zone, &list);
        for (i32 i = 0; i < c; ++i)
            if (g_pads.links[list[i]].padA == padIndex || g_pads.links[list[i]].padB == padIndex) ++n;
    }
    return n;
}

i32 padGetPlacementPads(i32 number, u32 flags, i32* out, i32 max) {
    const PadRecord* pad = padGetByNumber(number);
    if (!pad || number >= PAD_SECOND_BASE || !(pad->flags & PAD_FLAG_HASPLACEMENTPAD)) return 0;
    i32 count, n = 0;
    const i32* list = padZoneSecondPads(pad->zone, &count);
    for (i32 i = 0; i < count && n < max; ++i) {
        const PadRecord& s = g_pads.second[list[i] - PAD_SECOND_BASE];
        const u32 need = flags | PAD_FLAG_ACTIVE;
        if (s.zone == pad->id && (s.flags & need) == need) out[n++] = list[i];
    }
    return n;
}

f32 padGetSize(const PadRecord* pad) {
    return pad && pad->sizeClass < PAD_SIZE_CLASSES ? g_padSizes[pad->sizeClass] : 0.0f;
}

f32 padGetSizeByNumber(i32 number) { return padGetSize(padGetByNumber(number)); }

// Cameras do not yet list the rooms they see to other modules: no pad is seen.
i32 padIsSeenByCamera(const PadRecord*, f32) { return 0; }

PadRecord* padFindSecondByOwner(i32 id) {
    for (i32 i = 0; i < g_pads.secondCount; ++i)
        if (g_pads.second[i].zone == id) return &g_pads.second[i];
    return nullptr;
}

// ---- Links and dynamic pads --------------------------------------------------------------------

void padLinkEnable(i32 link) {
    if (link >= 0 && link < g_pads.linkCount) g_pads.links[link].word |= PAD_LINK_ENABLED;
}

void padLinkDisable(i32 link) {
    if (link >= 0 && link < g_pads.linkCount) g_pads.links[link].word &= ~PAD_LINK_ENABLED;
}

void padLinkSetOneWay(i32 link) {
    if (link >= 0 && link < g_pads.linkCount) g_pads.links[link].word |= PAD_LINK_ONE_WAY | PAD_LINK_TEMP_ONE_WAY;
}

void padLinkClearOneWay(i32 link) {
    if (link >= 0 && link < g_pads.linkCount && (g_pads.links[link].word & PAD_LINK_TEMP_ONE_WAY))
        g_pads.links[link].word &= ~(PAD_LINK_ONE_WAY | PAD_LINK_TEMP_ONE_WAY);
}

i32 padAddLink(i32 padA, i32 padB) {
    if (g_pads.linkCount >= PAD_MAX_LINKS || padA < 0 || padB < 0 || padA >= g_pads.mainCount || padB >= g_pads.mainCount) {
        logPrintf("padAddLink: link array full or pads %d, %d invalid\n", padA, padB);
        return -1;
    }
    PadLink& l = g_pads.links[g_pads.linkCount];
    l = PadLink{0x10010, padA, padB, 0.1f, 0.0f};
    if (g_pads.main[padA].zone == g_pads.main[padB].zone) ++g_padCounts.innerLinks;
    else ++g_padCounts.crossLinks;
    return g_pads.linkCount++;
}

i32 padAddDynamic(const f32* pos, i32 owner, u32 flags) {
    for (i32 i = 0; i < PAD_MAX_DYNAMIC; ++i) {
        PadRecord& d = s_dynamic[i];
        if (d.flags & PAD_FLAG_ACTIVE) continue;
        if (owner == -1) {
            const i32 near = padFindNearest(pos, 0.0f);
            owner = near >= 0 ? g_pads.main[near].id : -1;
        }
        const PadRecord* o = padFindById(owner);
        d = PadRecord{};
        d.flags = flags | PAD_FLAG_DYNAMIC | PAD_FLAG_ACTIVE;
        d.id = -2;
        d.zone = static_cast<i16>(owner);
        d.x = pos[0];
        d.y = pos[1];
        d.z = pos[2];
        d.angle = o ? o->angle : 0.0f;
        return PAD_DYNAMIC_BASE + i;
    }
    return -1;
}

void padFreeDynamic(i32 number) {
    if (number >= PAD_DYNAMIC_BASE && number < PAD_DYNAMIC_BASE + PAD_MAX_DYNAMIC)
        s_dynamic[number - PAD_DYNAMIC_BASE].flags &= ~PAD_FLAG_ACTIVE;
}

f32 padNumberDistance(i32 a, i32 b) {
    if (a == b) return 0.0f;
    const PadRecord *pa = padGetByNumber(a), *pb = padGetByNumber(b);
    if (!pa || !pb) return 3.4028235e38f;
    return padDistance(*pa, *pb);
}

PadLink* padFindLink(i32 a, i32 b) {
    const i32 count = g_pads.linkCount;
    i32 from = 0;
    // The loaded links through pad a's own run (in link order, so the first found is the
    // first of all), then those added since.
    if (g_pads.links == s_links && s_padLinkPads == g_pads.mainCount && a >= 0 && a < s_padLinkPads) {
        // Loaded links keep their pads: only a link whose other pad is b can join the two. The
        // run rises in link order, so one past the count ends the search as the walk over every
        // link of the run would.
        for (i32 k = s_padLinkFirst[a], end = s_padLinkFirst[a + 1]; k < end; ++k) {
            if (s_padLinkOther[k] != b) continue;
            const i32 i = s_padLinkWords[k];
            if (i >= count) return nullptr;
            if (linkJoins(s_links[i], a, b)) return &s_links[i];
        }
        from = s_padLinkLinks;
    }
    for (i32 i = from; i < count; ++i)
        if (linkJoins(g_pads.links[i], a, b)) return &g_pads.links[i];
    return nullptr;
}

PadLink* padFindLinkMasked(i32 a, i32 b, u32 need, u32 forbid) {
    if (a < 0 || b < 0 || a >= PAD_SECOND_BASE || b >= PAD_SECOND_BASE || !padInLevel(a) || !padInLevel(b)) return nullptr;
    const i32 zone = g_pads.main[a].zone;
    const i32* list;
    for (i32 pass = 0; pass < 2; ++pass) {
        const i32 n = pass == 0 ? padZoneCrossLinks(zone, &list) : padZoneInnerLinks(zone, &list);
        for (i32 i = 0; i < n; ++i) {
            PadLink& l = g_pads.links[list[i]];
            if ((l.word & need) != need || (l.word & forbid)) continue;
            if ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a)) return &l;
        }
    }
    return nullptr;
}

i32 padFindLinkIndex(i32 idA, i32 idB) {
    const i32 a = padFindIndexById(idA), b = padFindIndexById(idB);
    if (a < 0 || b < 0) return -1;
    for (i32 i = 0; i < g_pads.linkCount; ++i) {
        const PadLink& l = g_pads.links[i];
        if ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a)) return i;
    }
    return -1;
}

void padDynamicReset() { std::memset(s_dynamic, 0, sizeof s_dynamic); }
