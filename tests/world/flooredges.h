// The edges of the level's floor faces, for tests that ask the floors at their corners and
// along their sides.
#pragma once
#include "bg/bg.h"
#include "world/floor.h"

// fn(a, b) for each edge of every room's floor faces: a vertex and the next one round.
template <class Fn> void forEachFloorEdge(Fn fn) {
    for (i32 room = 1; room <= bgRoomCount(); ++room) {
        Ptr32<u8>* faces = nullptr;
        const i32 count = bgRoomFloorFaces(room, &faces);
        for (i32 i = 0; i < count; ++i) {
            const auto* f = reinterpret_cast<const FloorFace*>(faces[i].get());
            const auto* v = reinterpret_cast<const FloorVertex*>(f + 1);
            for (u32 k = 0; k < f->vertexCount; ++k) fn(v[k], v[(k + 1) % f->vertexCount]);
        }
    }
}
