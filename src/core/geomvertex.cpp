/*
 * Fetches one vertex position for the collision queries, by decoding the compressed form or
 * copying the float form.
 */
#include "core/geomtypes.h"

#include <cstring>

#include "core/maths.h"

void obVertexFetch(Vector3* out, const void* vertices, const Vector3* origin, u32 compressed,
                   i32 index) {
    const u8* base = static_cast<const u8*>(vertices);
    if (compressed) {
        i16 v[3];
        std::memcpy(v, base + 8 * static_cast<iptr>(index), sizeof v);
        out->x = v[0] * OB_VERTEX_SCALE + origin->x;
        out->y = v[1] * OB_VERTEX_SCALE + origin->y;
        out->z = v[2] * OB_VERTEX_SCALE + origin->z;
    } else {
        // The origin is added only to compressed positions; float ones are copied unchanged.
        std::memcpy(out, base + 16 * static_cast<iptr>(index), sizeof(Vector3));
    }
}
