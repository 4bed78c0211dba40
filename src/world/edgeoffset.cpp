#include "world/edgeoffset.h"

#include "world/move.h"

#include <cmath>

void edgePointAt(const WallEdge* e, f32 t, f32 offset, f32 out[3]) {
    if (!e) return;
    const f32 dx = e->b[0] - e->a[0], dz = e->b[2] - e->a[2];
    const f32 l = std::sqrt(dx * dx + dz * dz);
    out[0] = e->a[0];
    out[2] = e->a[2];
    if (!(l >= 1e-4f)) return;
    const f32 ux = dx / l, uz = dz / l;
    out[0] += ux * t + uz * offset;
    out[2] += uz * t - ux * offset;
}
