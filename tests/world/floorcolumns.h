// A room's floor column as the kept grids and boxes read it against the walk over its list, for
// the tests of the structures kept for the rooms' floors.
#pragma once
#include "bg/bg.h"
#include "world/floor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

// Entry by entry at every point; withFaces counts the points with a face over them.
inline void expectColumnsAsTheWalk(i32 room, const std::vector<std::array<f32, 2>>& points, i32* withFaces) {
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    for (const auto& at : points) {
        FloorFaceColumn walked, kept;
        walked.n = 0;
        floorFaceListColumn(count, faces, 0xFFFFFFFFu, at[0], at[1], nullptr, &walked);
        floorRoomFaceColumn(room, at[0], at[1], &kept);
        ASSERT_EQ(walked.n, kept.n) << "room " << room << " at " << at[0] << " " << at[1];
        for (i32 i = 0; i < walked.n; ++i) {
            ASSERT_EQ(walked.face[i], kept.face[i]) << at[0] << " " << at[1] << " entry " << i;
            ASSERT_EQ(std::memcmp(&walked.h[i], &kept.h[i], 4), 0) << at[0] << " " << at[1] << " entry " << i;
            ASSERT_EQ(kept.owner[i], nullptr);
        }
        *withFaces += walked.n > 0;
    }
}
