/*
 * Measures wall edges in the horizontal x-z plane: edgeDirection gives the unnormalised direction
 * and squared length that edgeLength and edgeProject build on, while edgePointAt turns a distance
 * along the edge and a sideways offset into a point.
 */
#include "world/edgeoffset.h"

#include "world/move.h"

#include <cmath>

void edgePointAt(const WallEdge* e, f32 t, f32 offset, f32 out[3]) {
    if (!e) return;
    const f32 dx = e->b[0] - e->a[0], dz = e->b[2] - e->a[2];
    const f32 l = std::sqrt(dx * dx + dz * dz);
    out[0] = e->a[0];
    out[2] = e->a[2];
    if (!(l >= EDGE_MIN_LENGTH)) return;
    const f32 ux = dx / l, uz = dz / l;
    // For an edge along +x, t 2 and offset 1 give a.x + 2 and a.z - 1; out[1] stays unwritten.
    out[0] += ux * t + uz * offset;
    out[2] += uz * t - ux * offset;
}

f32 edgeDirection(const WallEdge* e, f32 out[2]) {
    out[0] = out[1] = 0.0f;
    if (!e) return 0.0f;
    out[0] = e->b[0] - e->a[0];
    out[1] = e->b[2] - e->a[2];
    return out[0] * out[0] + out[1] * out[1];
}

f32 edgeLength(const WallEdge* e) {
    f32 d[2];
    const f32 l2 = edgeDirection(e, d);
    return l2 > 0.0f ? std::sqrt(l2) : 0.0f;
}

f32 edgeProject(const f32* p, const WallEdge* e, f32* length) {
    f32 d[2];
    const f32 l = std::sqrt(edgeDirection(e, d));
    if (!(l >= EDGE_MIN_LENGTH)) {
        if (length) *length = 0.0f;
        return 0.0f;
    }
    if (length) *length = l;
    return ((p[0] - e->a[0]) * d[0] + (p[2] - e->a[2]) * d[1]) / l;
}
