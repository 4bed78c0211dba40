// Collision meshes and glass panes built in memory below 4 GiB (their records hold 4-byte
// pointers), and frames: shared by the geometry tests and benchmarks.
#pragma once
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/geom.h"
#include "core/geomtypes.h"
#include "core/lowmem.h"

inline Vector3 gv(f32 x, f32 y, f32 z) { return Vector3{x, y, z}; }

inline Matrix4 geomTestIdentity() {
    Matrix4 m;
    mtxIdentity(&m);
    return m;
}

inline Matrix4 geomTestFrame(f32 ax, f32 ay, f32 az) {
    Matrix4 m;
    mtxRotationEuler(&m, ax, ay, az);
    return m;
}


// The projection axes of a polygon with this normal: the dropped axis is its largest
// component, and (u, v) turn counter-clockwise about the normal, so that a polygon wound
// counter-clockwise about its normal has every edge cross product <= 0 inside.
inline u8 geomTestAxes(const Vector3& n) {
    // For the normal (0, 1, 0) d is 1, u is 2 and v is 0, which packs to 2 | 0 << 2 | 1 << 4 = 18.
    // For (0, -1, 0) u and v trade places and the byte is 0 | 2 << 2 | 1 << 4 = 24.
    const f32 c[3] = {n.x, n.y, n.z};
    i32 d = 0;
    // The strict comparison keeps the lower axis on a tie, so a normal with equal x and y and no z
    // drops x.
    for (i32 i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[d])) d = i;
    i32 u = (d + 1) % 3, v = (d + 2) % 3;
    // (d + 1, d + 2) turn counter-clockwise about the positive d axis, so a normal pointing the
    // other way needs them exchanged.
    if (c[d] < 0.0f) std::swap(u, v);
    return static_cast<u8>(u | (v << 2) | (d << 4));
}

// A collision mesh: vertices, polygons, index bytes and neighbour entries in one block
// below 4 GiB.
class GeomTestMesh {
public:
    explicit GeomTestMesh(bool compressed = false, Vector3 origin = {0.0f, 0.0f, 0.0f})
        : compressed_(compressed), origin_(origin) {}
    ~GeomTestMesh() {
        if (block_) lowmemUnmap(block_, size_);
    }
    // The object owns its mapping, and a copy would unmap the same block a second time.
    GeomTestMesh(const GeomTestMesh&) = delete;
    GeomTestMesh& operator=(const GeomTestMesh&) = delete;

    // Vertex indices are signed bytes: at most 128 vertices.
    i32 vertex(const Vector3& p) {
        verts_.push_back(p);
        return static_cast<i32>(verts_.size()) - 1;
    }
    // A polygon over the given vertices; its normal is the unit normal of its first three
    // vertices, unless one is given.
    i32 polygon(std::vector<i32> idx, const Vector3* normal = nullptr) {
        // Without a given normal, the first three indices must name vertices already added, and
        // these must not lie on one line, as the cross product is divided by its length.
        Poly p;
        p.idx = std::move(idx);
        if (normal) {
            p.n = *normal;
        } else {
            const Vector3 a = verts_[p.idx[0]], b = verts_[p.idx[1]], c = verts_[p.idx[2]];
            const Vector3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
            Vector3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const f32 l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            p.n = {n.x / l, n.y / l, n.z / l};
        }
        polys_.push_back(p);
        return static_cast<i32>(polys_.size()) - 1;
    }
    void neighbour(i32 poly, i32 edge) { polys_[poly].neighbours.push_back(static_cast<u8>(edge)); }

    // Call this once, after the last vertex, polygon and neighbour: the block is sized and filled
    // here, and later additions do not reach it.
    void build() {
        size_t indexCount = 0, neighbourCount = 0;
        for (const Poly& p : polys_) {
            indexCount += p.idx.size();
            neighbourCount += p.neighbours.size();
        }
        auto round = [](size_t n) { return (n + 15) & ~size_t(15); };
        // The terms must match the take() calls below one for one, or the sections run past the
        // mapping. Vertices are given 16 bytes each even though compressed ones fill just 8, and a
        // neighbour entry is two bytes.
        size_ = round(64) + round(polys_.size() * sizeof(ModelPolygon)) + round(verts_.size() * 16) +
                round(indexCount) + round(2 * neighbourCount) + 16;
        block_ = static_cast<u8*>(lowmemMap(size_));
        u8* cur = block_;
        auto take = [&](size_t n) { u8* p = cur; cur += round(n); return p; };
        mesh_ = reinterpret_cast<ModelCollision*>(take(64));
        polyArray_ = reinterpret_cast<ModelPolygon*>(take(polys_.size() * sizeof(ModelPolygon)));
        vertexData_ = take(verts_.size() * 16);
        i8* indices = reinterpret_cast<i8*>(take(indexCount));
        u8* neighbours = take(2 * neighbourCount);
        for (size_t i = 0; i < verts_.size(); ++i) {
            const Vector3& v = verts_[i];
            if (compressed_) {
                // Steps of 1/1024 from the origin: a coordinate 1.5 above it becomes 1536. The
                // 16-bit range holds offsets from -32 to just under 32.
                const i16 q[4] = {static_cast<i16>(std::lround((v.x - origin_.x) * 1024.0f)),
                                  static_cast<i16>(std::lround((v.y - origin_.y) * 1024.0f)),
                                  static_cast<i16>(std::lround((v.z - origin_.z) * 1024.0f)), 0};
                std::memcpy(vertexData_ + 8 * i, q, sizeof q);
            } else {
                const f32 f[4] = {v.x, v.y, v.z, 1.0f};
                std::memcpy(vertexData_ + 16 * i, f, sizeof f);
            }
        }
        // The cursors run on across polygons, so after a first square the second polygon starts at
        // indexOffset 4. neighbourOffset counts entries, not bytes: entry 3 lies at byte 6.
        u16 idxCursor = 0, nbCursor = 0;
        for (size_t i = 0; i < polys_.size(); ++i) {
            const Poly& p = polys_[i];
            ModelPolygon& mp = polyArray_[i];
            mp.vertexCount = static_cast<i8>(p.idx.size());
            mp.normal[0] = static_cast<i8>(std::lround(p.n.x * 127.0f));
            mp.normal[1] = static_cast<i8>(std::lround(p.n.y * 127.0f));
            mp.normal[2] = static_cast<i8>(std::lround(p.n.z * 127.0f));
            // Chosen from the float normal, as rounding to bytes could turn two nearly equal
            // components into a tie.
            mp.axes = geomTestAxes(p.n);
            mp.neighbourCount = static_cast<u8>(p.neighbours.size());
            mp.indexOffset = idxCursor;
            mp.neighbourOffset = nbCursor;
            for (i32 k : p.idx) indices[idxCursor++] = static_cast<i8>(k);
            for (u8 e : p.neighbours) {
                neighbours[2 * nbCursor] = e;
                neighbours[2 * nbCursor + 1] = 0;
                ++nbCursor;
            }
        }
        mesh_->polygonCount = static_cast<i32>(polys_.size());
        mesh_->polygons = polyArray_;
        mesh_->indices = indices;
        mesh_->neighbours = neighbours;
    }

    // Null until build() has run. The pointers given out here and below end with this object.
    const ModelCollision* mesh() const { return mesh_; }
    ModelCollision* mesh() { return mesh_; }
    ModelPolygon* poly(i32 i) { return &polyArray_[i]; }
    const ModelPolygon* polys() const { return polyArray_; }
    const void* vertices() const { return vertexData_; }
    const Vector3* origin() const { return &origin_; }
    u32 compressed() const { return compressed_ ? 1u : 0u; }
    i8* indexBytes() { return mesh_->indices.get(); }

private:
    struct Poly {
        std::vector<i32> idx;
        Vector3 n;
        std::vector<u8> neighbours;
    };
    bool compressed_;
    Vector3 origin_;
    std::vector<Vector3> verts_;
    std::vector<Poly> polys_;
    // The one owning pointer: mesh_, polyArray_ and vertexData_ point into this block, and size_
    // is kept for lowmemUnmap.
    u8* block_ = nullptr;
    size_t size_ = 0;
    ModelCollision* mesh_ = nullptr;
    ModelPolygon* polyArray_ = nullptr;
    u8* vertexData_ = nullptr;
};

// A glass pane with its vertices, below 4 GiB; normal from (P1 - P0) x (P2 - P0).
class GeomTestPane {
public:
    explicit GeomTestPane(const std::vector<Vector3>& pts) {
        size_ = sizeof(FxGlassPane) + 28 * (pts.size() < 1 ? 1 : pts.size()) + 64;
        pane_ = static_cast<FxGlassPane*>(lowmemMap(size_));
        pane_->vertexCount = static_cast<u16>(pts.size());
        FxGlassVertex* v = fxGlassVertices(pane_);
        for (size_t i = 0; i < pts.size(); ++i) v[i].position = pts[i];
        // With fewer than three points there is no plane to compute, and normal and axes stay as
        // lowmemMap returned them.
        if (pts.size() >= 3) {
            const Vector3 a = pts[0], b = pts[1], c = pts[2];
            const Vector3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
            Vector3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const f32 l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            pane_->normal = {n.x / l, n.y / l, n.z / l};
            // The packed byte is split into u, v and the dropped axis: a +y normal gives 18 and so
            // 2, 0, 1.
            const u8 axes = geomTestAxes(pane_->normal);
            pane_->axes[0] = static_cast<i8>(axes & 3);
            pane_->axes[1] = static_cast<i8>((axes >> 2) & 3);
            pane_->axes[2] = static_cast<i8>((axes >> 4) & 3);
        }
    }
    ~GeomTestPane() { lowmemUnmap(pane_, size_); }
    GeomTestPane(const GeomTestPane&) = delete;
    GeomTestPane& operator=(const GeomTestPane&) = delete;
    FxGlassPane* get() { return pane_; }

private:
    FxGlassPane* pane_;
    size_t size_;
};

// A square of side 2 at height y, centred on (cx, cz), wound counter-clockwise about +y
// (or about -y when down is set).
inline i32 geomTestSquare(GeomTestMesh& m, f32 y, f32 cx = 0.0f, f32 cz = 0.0f, f32 half = 1.0f,
                          bool down = false) {
    // With centre 0 and half 1, b - a is (0, 0, 2) and c - a is (2, 0, 2); their cross product is
    // (0, 4, 0), so a, b, c, d faces +y, and a, d, c, b reverses it. A call adds four vertices of
    // its own, so 32 squares use up the 128 that an index byte can name.
    const i32 a = m.vertex(gv(cx - half, y, cz - half));
    const i32 b = m.vertex(gv(cx - half, y, cz + half));
    const i32 c = m.vertex(gv(cx + half, y, cz + half));
    const i32 d = m.vertex(gv(cx + half, y, cz - half));
    return down ? m.polygon({a, d, c, b}) : m.polygon({a, b, c, d});
}
