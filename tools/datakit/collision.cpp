/*
 * Converts a model part's collision polygons and shapes into a record in the image, with tables of
 * polygons, box-tree nodes, vertex indices and neighbour pairs. appendCollision resolves each
 * polygon's vertices, derives normals and axes where asked, and computes a box around everything.
 * build then sorts the polygons in place while splitting them into a tree, so neighbour lists and
 * leaf runs use the sorted order and must be made afterwards. The tables are written once all
 * their sizes are known.
 */
#include "datakit/collision.h"

#include "datakit/model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace datakit {

namespace {

using V3 = std::array<float, 3>;

// Newell's normal of a polygon, unit length (0 for a degenerate one).
V3 newell(const std::vector<V3>& v) {
    // Sums over the edges, the last vertex joining back to the first. The unit square (0,0,0),
    // (1,0,0), (1,1,0), (0,1,0) sums to (0, 0, 2), twice its area, and scales to (0, 0, 1): the
    // right-hand normal of the vertex order.
    V3 n{0, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
        const V3& a = v[i];
        const V3& b = v[(i + 1) % v.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l > 0) for (float& x : n) x /= l;
    return n;
}

// source is the polygon's index in part.collision, needed because build reorders these and the
// writer still reads the indices, pass and batch from there.
struct Poly {
    size_t source;
    std::vector<V3> verts;
    std::array<int8_t, 3> normal;
    uint8_t axes;
    V3 mn, mx, centre;
};

struct Node {
    std::array<float, 6> box;       // dequantised, as the queries see it
    uint8_t bytes[6];
    bool leaf;
    size_t first, count;            // leaf: polygon run
    int child[2];
};

// Byte bounds of `want` in `parent`, rounded outwards so that the box the queries rebuild
// from them (parent min + byte x span / 255) holds `want`.
void quantise(const std::array<float, 6>& parent, const V3& mn, const V3& mx, Node& n) {
    for (int k = 0; k < 3; ++k) {
        const float lo = parent[k], span = (parent[3 + k] - lo) / 255.0f;
        int a = 0, b = 255;
        // A parent that is flat along this axis keeps bytes 0 and 255, which avoids dividing by
        // zero.
        if (span > 0) {
            // With a parent from 0 to 255 the step is 1, so 10.2 to 20.7 becomes bytes 10 and 21.
            // The loops below step further outwards where float rounding still leaves the rebuilt
            // box short.
            a = std::clamp(static_cast<int>(std::floor((mn[k] - lo) / span)), 0, 255);
            b = std::clamp(static_cast<int>(std::ceil((mx[k] - lo) / span)), 0, 255);
            while (a > 0 && lo + a * span > mn[k]) --a;
            while (b < 255 && lo + b * span < mx[k]) ++b;
        }
        n.bytes[k] = static_cast<uint8_t>(a);
        n.bytes[3 + k] = static_cast<uint8_t>(b);
        // The rebuilt box is kept instead of the exact one, since the children's bytes are
        // relative to it.
        n.box[k] = lo + a * span;
        n.box[3 + k] = lo + b * span;
    }
}

void bounds(const std::vector<Poly>& polys, size_t first, size_t count, V3& mn, V3& mx) {
    // An empty range leaves the box inverted, so the first shape added to it in appendCollision
    // sets both ends.
    mn = {FLT_MAX, FLT_MAX, FLT_MAX};
    mx = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (size_t i = first; i < first + count; ++i)
        for (int k = 0; k < 3; ++k) {
            mn[k] = std::min(mn[k], polys[i].mn[k]);
            mx[k] = std::max(mx[k], polys[i].mx[k]);
        }
}

// Returns the node's index. The slot is taken before the children are built, which makes the root
// node 0. A leaf's run stays valid because later sorts touch only other ranges. leafSize must be
// at least 1 unless count is 0: then both halves of a split hold a polygon and the recursion ends.
int build(std::vector<Node>& nodes, std::vector<Poly>& polys, size_t first, size_t count, size_t leafSize,
          const std::array<float, 6>& parent, bool root) {
    const int at = static_cast<int>(nodes.size());
    nodes.push_back({});
    V3 mn, mx;
    bounds(polys, first, count, mn, mx);
    Node n{};
    if (root) {
        n.box = parent;
        for (int k = 0; k < 3; ++k) {
            n.bytes[k] = 0;
            n.bytes[3 + k] = 255;
        }
    } else {
        quantise(parent, mn, mx, n);
    }
    if (count <= leafSize) {
        n.leaf = true;
        n.first = first;
        n.count = count;
        nodes[at] = n;
        return at;
    }
    // Split at the median centre along the longest side.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (mx[k] - mn[k] > mx[axis] - mn[axis]) axis = k;
    std::stable_sort(polys.begin() + static_cast<long>(first), polys.begin() + static_cast<long>(first + count),
                     [axis](const Poly& a, const Poly& b) { return a.centre[axis] < b.centre[axis]; });
    // Five polygons split into two and three.
    const size_t half = count / 2;
    n.leaf = false;
    const std::array<float, 6> box = n.box;
    nodes[at] = n;
    const int c0 = build(nodes, polys, first, half, leafSize, box, false);
    const int c1 = build(nodes, polys, first + half, count - half, leafSize, box, false);
    // Stored through the index, as the recursive calls grow the vector and may move its elements.
    nodes[at].child[0] = c0;
    nodes[at].child[1] = c1;
    return at;
}

// Matches either direction, but by exact float equality: edges that merely lie close together do
// not count as shared.
bool sameEdge(const V3& a0, const V3& a1, const V3& b0, const V3& b1) {
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

}  // namespace

// Drops the axis where the normal is largest, the earlier one on a tie, and packs u, v and the
// dropped axis in two bits each. For a normal of (0, 1, 0) with vertices counter-clockwise around
// it, u = 2, v = 0 and drop = 1 give 2 + 0 + 16 = 18.
uint8_t collisionAxes(const V3& normal, const std::vector<V3>& verts) {
    int drop = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(normal[k]) > std::fabs(normal[drop])) drop = k;
    int u = (drop + 1) % 3, v = (drop + 2) % 3;
    // Signed area in (u, v): the one-sided test wants the polygon counter-clockwise there.
    float area = 0;
    for (size_t i = 0; i < verts.size(); ++i) {
        const V3& a = verts[i];
        const V3& b = verts[(i + 1) % verts.size()];
        area += a[u] * b[v] - b[u] * a[v];
    }
    if (area < 0) std::swap(u, v);
    return static_cast<uint8_t>(u | (v << 2) | (drop << 4));
}

// Indices count through the batch's strips laid end to end: after a strip of four, index 5 is the
// second vertex of the next. Indices out of range are skipped and an invalid pass or batch gives
// an empty list, so the result can be shorter than c.indices.
std::vector<V3> collisionPolyVerts(const ModelPartDesc& part, size_t polygon) {
    const CollisionPolyDesc& c = part.collision[polygon];
    std::vector<V3> batchVerts;
    if (c.pass >= 0 && c.pass < 3 && c.batch >= 0 && static_cast<size_t>(c.batch) < part.passes[c.pass].size())
        for (const auto& strip : part.passes[c.pass][static_cast<size_t>(c.batch)].strips)
            for (const ModelVertex& v : strip) batchVerts.push_back(v.pos);
    std::vector<V3> out;
    for (int8_t i : c.indices)
        if (i >= 0 && static_cast<size_t>(i) < batchVerts.size()) out.push_back(batchVerts[static_cast<size_t>(i)]);
    return out;
}

uint32_t appendCollision(Image& img, const ModelPartDesc& part, int leafSize) {
    // A part with shapes and no polygons still gets a record: its box and an empty leaf.
    if (part.collision.empty() && part.shapes.empty()) return 0;
    std::vector<Poly> polys;
    for (size_t i = 0; i < part.collision.size(); ++i) {
        const CollisionPolyDesc& c = part.collision[i];
        Poly p;
        p.source = i;
        p.verts = collisionPolyVerts(part, i);
        p.normal = c.normal;
        p.axes = c.axes;
        if (c.derive && p.verts.size() >= 3) {
            const V3 n = newell(p.verts);
            // Maps -1..1 to -127..127, so 0.6 is stored as 76.
            for (int k = 0; k < 3; ++k) p.normal[k] = static_cast<int8_t>(std::lround(n[k] * 127.0f));
            p.axes = collisionAxes(n, p.verts);
        }
        p.mn = {FLT_MAX, FLT_MAX, FLT_MAX};
        p.mx = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const V3& v : p.verts)
            for (int k = 0; k < 3; ++k) {
                p.mn[k] = std::min(p.mn[k], v[k]);
                p.mx[k] = std::max(p.mx[k], v[k]);
            }
        // Without vertices the box would stay inverted; a point at the origin replaces it, which
        // also pulls the record's box out to the origin.
        if (p.verts.empty()) p.mn = p.mx = {0, 0, 0};
        for (int k = 0; k < 3; ++k) p.centre[k] = (p.mn[k] + p.mx[k]) * 0.5f;
        polys.push_back(p);
    }
    V3 mn, mx;
    bounds(polys, 0, polys.size(), mn, mx);
    // The record's box holds the part's shapes too: the queries test it before either.
    for (const ShapeDesc& sh : part.shapes) {
        // Extents to each side of the centre: kind 0 uses size[0] on all axes, kind 2 uses it for
        // x and z with size[1] for y.
        const V3 e = sh.kind == 0 ? V3{sh.size[0], sh.size[0], sh.size[0]}
                   : sh.kind == 2 ? V3{sh.size[0], sh.size[1], sh.size[0]}
                                  : V3{sh.size[0], sh.size[1], sh.size[2]};
        for (int k = 0; k < 3; ++k) {
            mn[k] = std::min(mn[k], sh.centre[k] - e[k]);
            mx[k] = std::max(mx[k], sh.centre[k] + e[k]);
        }
    }
    const std::array<float, 6> recordBox = {mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]};
    std::vector<Node> nodes;
    // A leafSize of 0 or less puts all polygons in one leaf.
    build(nodes, polys, 0, polys.size(), leafSize > 0 ? static_cast<size_t>(leafSize) : polys.size(), recordBox, true);

    // Neighbour entries: entry k of a polygon's list stands for polygon k; a polygon sharing
    // an edge names that edge, the others an edge index no polygon here has.
    std::vector<std::vector<uint8_t>> neighbours(polys.size());
    for (size_t a = 0; a < polys.size(); ++a) {
        const auto& va = polys[a].verts;
        // Polygon numbers are stored as bytes, so only the first 255 can be named. Edge 15 means
        // none, which limits shared edges to 0..14.
        std::vector<int> edgeOf(std::min<size_t>(polys.size(), 255), -1);
        size_t length = 0;
        for (size_t b = 0; b < edgeOf.size(); ++b) {
            if (a == b) continue;
            const auto& vb = polys[b].verts;
            for (size_t e = 0; e < va.size() && e < 15 && edgeOf[b] < 0; ++e)
                for (size_t f = 0; f < vb.size(); ++f)
                    if (sameEdge(va[e], va[(e + 1) % va.size()], vb[f], vb[(f + 1) % vb.size()])) {
                        edgeOf[b] = static_cast<int>(e);
                        length = b + 1;
                        break;
                    }
        }
        // The list stops after the last neighbour found. If polygon 0 shares only its edge 2 with
        // polygon 3, the pairs are (15, 0), (15, 1), (15, 2), (2, 3).
        for (size_t b = 0; b < length; ++b) {
            neighbours[a].push_back(static_cast<uint8_t>(edgeOf[b] >= 0 ? edgeOf[b] : 15));
            neighbours[a].push_back(static_cast<uint8_t>(b));
        }
    }

    size_t nidx = 0, nnb = 0;
    for (size_t i = 0; i < polys.size(); ++i) {
        nidx += part.collision[polys[i].source].indices.size();
        nnb += neighbours[i].size();
    }
    // The polygon and index tables get space even when empty, so their offsets always refer to
    // reserved bytes; the neighbour offset is 0 when there are no pairs.
    const uint32_t polyAt = img.alloc(polys.empty() ? 12 : polys.size() * 12, 4);
    const uint32_t nodeAt = img.alloc(nodes.size() * 12, 4);
    const uint32_t idxAt = img.alloc(nidx ? nidx : 1, 4);
    const uint32_t nbAt = nnb ? img.alloc(nnb, 4) : 0;
    const uint32_t rec = img.alloc(56, 4);
    uint32_t io = 0, no = 0;
    for (size_t i = 0; i < polys.size(); ++i) {
        const Poly& p = polys[i];
        const CollisionPolyDesc& c = part.collision[p.source];
        const uint32_t at = polyAt + static_cast<uint32_t>(i) * 12;
        img.put8(at, static_cast<uint8_t>(c.indices.size()));
        for (int k = 0; k < 3; ++k) img.put8(at + 1 + k, static_cast<uint8_t>(p.normal[k]));
        // Axes fill the low six bits and the pass the top two: axes 18 in pass 1 give 82.
        img.put8(at + 4, static_cast<uint8_t>((p.axes & 0x3F) | (c.pass << 6)));
        // Entries are counted in pairs from a 16-bit offset: lists past it are left out.
        if (no / 2 + neighbours[i].size() / 2 > 0xFFFF) neighbours[i].clear();
        img.put8(at + 5, static_cast<uint8_t>(neighbours[i].size() / 2));
        img.put16(at + 6, static_cast<uint16_t>(c.batch));
        img.put16(at + 8, static_cast<uint16_t>(io));
        img.put16(at + 10, static_cast<uint16_t>(no / 2));
        for (int8_t x : c.indices) img.put8(idxAt + io++, static_cast<uint8_t>(x));
        for (uint8_t b : neighbours[i]) img.put8(nbAt + no++, b);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        const uint32_t at = nodeAt + static_cast<uint32_t>(i) * 12;
        for (int k = 0; k < 6; ++k) img.put8(at + k, n.bytes[k]);
        img.put16(at + 6, n.leaf ? 1 : 0);
        // These two words hold a leaf's first polygon and count, or an inner node's two child
        // indices; the word at +6 tells which.
        img.put16(at + 8, static_cast<uint16_t>(n.leaf ? n.first : static_cast<size_t>(n.child[0])));
        img.put16(at + 10, static_cast<uint16_t>(n.leaf ? n.count : static_cast<size_t>(n.child[1])));
    }
    for (int k = 0; k < 6; ++k) img.putF(rec + 4 * k, recordBox[static_cast<size_t>(k)]);
    img.put32(rec + 0x18, static_cast<uint32_t>(polys.size()));
    img.put32(rec + 0x1c, polyAt);
    img.put32(rec + 0x24, nodeAt);
    img.put32(rec + 0x2c, idxAt);
    img.put32(rec + 0x34, nbAt);
    return rec;
}

}  // namespace datakit
