/*
 * Keeps the level's climbing faces in fixed static arrays, one per list, and answers spatial
 * queries about them. An image is checked in full before its records are copied in; each list is
 * then linked, so that faces sharing a corner point at each other. Queries see only the entries
 * below a list's count, so clearing just resets the counts. Links are plain pointers into the same
 * arrays and are rebuilt for the whole list whenever a record is appended.
 */
#include "world/edges.h"

#include "core/mem.h"
#include "core/packfile.h"
#include "platform/win32_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr f32 LINK_SNAP = 0.01f;   // corners closer than this are one corner
constexpr f32 LINK_LIMIT_OUT = 95.0f, LINK_LIMIT_IN = 60.0f;

// The lists live in the program's static data (below 4 GiB) and are reused by every level.
WallEdge s_edges[EDGE_LISTS][EDGE_MAX_PER_LIST];
// Entries at or past the count are stale and must not be read.
i32 s_count[EDGE_LISTS];

// Tests each axis separately, height included, so corners one above the other stay distinct.
bool sameCorner(const f32* p, const f32* q) {
    return std::fabs(p[0] - q[0]) < LINK_SNAP && std::fabs(p[1] - q[1]) < LINK_SNAP &&
           std::fabs(p[2] - q[2]) < LINK_SNAP;
}

void fillBox(WallEdge& e) {
    e.xMin = std::fmin(e.a[0], e.b[0]);
    e.xMax = std::fmax(e.a[0], e.b[0]);
    e.zMin = std::fmin(e.a[2], e.b[2]);
    e.zMax = std::fmax(e.a[2], e.b[2]);
}

// A face's B end meets the next face's A end, walking the wall one way.
void linkList(i32 list) {
    // Old links go first, since the second pass only writes where corners meet. If several faces
    // start at the same corner, the last in list order becomes nextB.
    WallEdge* l = s_edges[list];
    for (i32 i = 0; i < s_count[list]; ++i) l[i].nextA = l[i].nextB = nullptr;
    for (i32 i = 0; i < s_count[list]; ++i)
        for (i32 k = 0; k < s_count[list]; ++k)
            if (i != k && sameCorner(l[i].b, l[k].a)) {
                l[i].nextB = &l[k];
                l[k].nextA = &l[i];
            }
}

// Resetting the whole record drops links left in a reused slot; the box must follow the corners it
// is computed from.
void setRecord(WallEdge& e, u32 word0, u32 flags, const f32 a[3], const f32 b[3]) {
    e = WallEdge{};
    e.layerMask = word0;
    e.flags = flags;
    std::memcpy(e.a, a, sizeof e.a);
    std::memcpy(e.b, b, sizeof e.b);
    fillBox(e);
}

}  // namespace

const char* edgeFileName(i32 level) {
    // The buffer is shared: the next call overwrites the name.
    static char name[48];
    std::snprintf(name, sizeof name, "pad/edgedata/level%d.raw", level);
    return name;
}

void edgeClear() {
    for (i32& c : s_count) c = 0;
}

i32 edgeLoadImage(const void* data, i32 size) {
    // Clearing comes before any check, so a refused image leaves the lists empty.
    edgeClear();
    const u8* in = static_cast<const u8*>(data);
    u32 counts[EDGE_LISTS];
    if (!in || size < static_cast<i32>(sizeof counts)) {
        logPrintf("edgeLoad: image of %d bytes has no header: no edges\n", size);
        return -1;
    }
    std::memcpy(counts, in, sizeof counts);
    // Summed in 64 bits after each count is bounded. Counts of 2, 1 and 0 need 12 + 3 * 32 = 108
    // bytes.
    u64 need = sizeof counts;
    for (i32 l = 0; l < EDGE_LISTS; ++l) {
        if (counts[l] > static_cast<u32>(EDGE_MAX_PER_LIST)) {
            logPrintf("edgeLoad: list %d claims %u edges (at most %d): no edges\n", l, counts[l], EDGE_MAX_PER_LIST);
            return -1;
        }
        need += static_cast<u64>(counts[l]) * EDGE_RECORD_WORDS * 4;
    }
    if (need > static_cast<u64>(size)) {
        logPrintf("edgeLoad: the edges need %llu bytes, the image has %d: no edges\n",
                  static_cast<unsigned long long>(need), size);
        return -1;
    }
    const u8* at = in + sizeof counts;
    i32 total = 0;
    for (i32 l = 0; l < EDGE_LISTS; ++l) {
        for (u32 i = 0; i < counts[l]; ++i, at += EDGE_RECORD_WORDS * 4) {
            u32 w[EDGE_RECORD_WORDS];
            std::memcpy(w, at, sizeof w);
            f32 a[3], b[3];
            std::memcpy(a, &w[2], sizeof a);
            std::memcpy(b, &w[5], sizeof b);
            // A corner that is not a number would poison every distance: the record goes.
            bool finite = true;
            for (i32 k = 0; k < 3; ++k) finite = finite && std::isfinite(a[k]) && std::isfinite(b[k]);
            if (!finite) continue;
            setRecord(s_edges[l][s_count[l]++], w[0], w[1], a, b);
            ++total;
        }
        // Linking waits until the list is complete, because a face may join one stored after it.
        linkList(l);
    }
    return total;
}

void edgeLevelReset(i32 level) {
    edgeClear();
    i32 size = 0;
    void* image = packfileLoad(edgeFileName(level), MEM_LOCAL, &size);
    // The records are copied into the static lists, so the image can be freed straight after.
    if (image && size > 0) edgeLoadImage(image, size);
    if (image) memFree(image);
}

i32 edgeCount(i32 list) { return list >= 0 && list < EDGE_LISTS ? s_count[list] : 0; }

WallEdge* edgeAt(i32 list, i32 index) {
    return index >= 0 && index < edgeCount(list) ? &s_edges[list][index] : nullptr;
}

WallEdge* edgeAdd(i32 list, u32 word0, u32 flags, const f32 a[3], const f32 b[3]) {
    if (list < 0 || list >= EDGE_LISTS || s_count[list] >= EDGE_MAX_PER_LIST) return nullptr;
    WallEdge& e = s_edges[list][s_count[list]++];
    setRecord(e, word0, flags, a, b);
    linkList(list);
    return &e;
}

bool edgeFrame(const WallEdge* e, f32* length, f32 u[2], f32 n[2]) {
    if (!e) return false;
    const f32 dx = e->b[0] - e->a[0], dz = e->b[2] - e->a[2];
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(len >= EDGE_MIN_LENGTH)) return false;
    if (length) *length = len;
    if (u) u[0] = dx / len, u[1] = dz / len;
    // With A at x, z (0, 0) and B at (3, 4), the length is 5, u is (0.6, 0.8) and n is (0.8,
    // -0.6).
    if (n) n[0] = dz / len, n[1] = -dx / len;
    return true;
}

f32 edgeDistanceSq(const WallEdge* e, const f32 p[3]) {
    const f32 dx = e->b[0] - e->a[0], dz = e->b[2] - e->a[2];
    const f32 len2 = dx * dx + dz * dz;
    f32 t = len2 > 0.0f ? ((p[0] - e->a[0]) * dx + (p[2] - e->a[2]) * dz) / len2 : 0.0f;
    // Clamping keeps the closest point on the segment: from (0, 0) to (4, 0), p at (6, 3) gives t
    // = 1.5, cut to 1, and 4 + 9 = 13.
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const f32 x = e->a[0] + t * dx - p[0], z = e->a[2] + t * dz - p[2];
    return x * x + z * z;
}

const WallEdge* edgeNearest(i32 list, const f32 p[3], f32 half, f32 up, f32 down, f32 maxSq, f32* outSq) {
    const WallEdge* best = nullptr;
    f32 bestSq = maxSq;
    for (i32 i = 0; i < edgeCount(list); ++i) {
        const WallEdge* e = &s_edges[list][i];
        if (p[0] < e->xMin - half || p[0] > e->xMax + half || p[2] < e->zMin - half || p[2] > e->zMax + half) continue;
        const f32 yMin = std::fmin(e->a[1], e->b[1]), yMax = std::fmax(e->a[1], e->b[1]);
        // A face spanning heights 1 to 2 with down 0.3 and up 0.5 accepts p from 0.7 to 2.5.
        if (p[1] < yMin - down || p[1] > yMax + up) continue;
        if (!edgeFrame(e, nullptr, nullptr, nullptr)) continue;
        const f32 d = edgeDistanceSq(e, p);
        // A face exactly at maxSq still counts, and of equally near faces the later one wins.
        if (d <= bestSq) {
            bestSq = d;
            best = e;
        }
    }
    // Zero is also written when nothing is found, so callers must test the returned pointer.
    if (outSq) *outSq = best ? bestSq : 0.0f;
    return best;
}

// Decides by address alone, without reading the face.
i32 edgeListOf(const void* face) {
    for (i32 l = 0; l < EDGE_LISTS; ++l)
        if (face >= static_cast<const void*>(s_edges[l]) && face < static_cast<const void*>(s_edges[l] + s_count[l]))
            return l;
    return -1;
}

i32 bgFaceNextLinkedDefault(i32, const void* face, i32 end, const void** outFace, f32* outLength) {
    // Both outputs are cleared first, so every failing return leaves them null and 0.
    if (outFace) *outFace = nullptr;
    if (outLength) *outLength = 0.0f;
    if (!face) return 0;
    const WallEdge* next = nullptr;
    f32 len = 0.0f;
    if (!bgWallEdgeFollow(0, static_cast<const WallEdge*>(face), end ? 1 : 0, &next, &len, LINK_LIMIT_OUT,
                          LINK_LIMIT_IN) ||
        !next)
        return 0;
    if (outFace) *outFace = next;
    if (outLength) *outLength = len;
    return 1;
}
