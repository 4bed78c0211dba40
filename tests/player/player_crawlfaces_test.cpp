// The search for crawl (and other flagged) floor faces about a point looks only at the faces of
// a room kept as carrying a wanted bit: over a row of rooms with a few flagged faces it answers
// as the walk over every face, also after another level with its flagged faces elsewhere is
// loaded.
#include "bg/bgtest.h"

#include "player/player.h"
#include "world/floor.h"

#include <random>
#include <vector>

namespace {

using PlayerFaces = BgFixture;

// A row of three rooms, each floor tiled with quads; a few tiles of one room are crawl (or
// crouch) spaces, the third room has a kill floor strip.
datakit::BgLevelDesc flaggedRow(i32 crawlRoom) {
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    for (i32 room = 0; room < 3; ++room) {
        auto& floors = level.rooms[static_cast<size_t>(room)].model.parts[0].floors;
        const f32 y = room == 0 ? 0.0f : 1.0f;
        for (i32 i = 0; i < 5; ++i)
            for (i32 k = 0; k < 5; ++k) {
                const f32 x = 10.0f * static_cast<f32>(room) + 2.0f * static_cast<f32>(i), z = 2.0f * static_cast<f32>(k);
                datakit::FloorFaceDesc f;
                f.verts = {{x, y, z}, {x, y, z + 2.0f}, {x + 2.0f, y, z + 2.0f}, {x + 2.0f, y, z}};
                if (room == crawlRoom && i == 2 && k >= 2) f.flags = k == 4 ? datakit::FLOOR_FACE_CROUCH : datakit::FLOOR_FACE_CRAWL;
                if (room == 2 && k == 0) f.flags = datakit::FLOOR_FACE_KILL;
                floors.push_back(f);
            }
    }
    return level;
}

TEST_F(PlayerFaces, OnlyARoomsWantedFacesAreLookedAtAndTheAnswersAreTheWalks) {
    std::mt19937 random(56);
    auto in = [&](f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(random); };
    const u32 masks[] = {PLAYER_FLOOR_CRAWL, 0x20, 0x4, PLAYER_FLOOR_CRAWL | 0x20, 0x80};
    for (i32 crawlRoom : {0, 1}) {
        load(flaggedRow(crawlRoom));
        i32 found = 0, asked = 0;
        for (i32 n = 0; n < 4000; ++n) {
            const Vector3 at = {in(-2.0f, 32.0f), in(-1.0f, 3.0f), in(-2.0f, 12.0f)};
            const f32 radius = in(0.0f, 2.5f);
            for (u32 mask : masks) {
                playerRoomFaceFlagsForTests(false);
                const u32 walked = playerFacesNearPoint(mask, &at, radius);
                playerRoomFaceFlagsForTests(true);
                ASSERT_EQ(playerFacesNearPoint(mask, &at, radius), walked)
                    << "mask " << mask << " at " << at.x << " " << at.y << " " << at.z << " radius " << radius;
                found += walked != 0;
                ++asked;
            }
        }
        EXPECT_GT(found, asked / 50) << "points near the flagged faces";
        EXPECT_LT(found, asked / 2);
        // Beside the crawl tiles, with and without a crawl face in the room.
        const f32 x = 10.0f * static_cast<f32>(crawlRoom) + 5.0f, y = crawlRoom == 0 ? 0.0f : 1.0f;
        const Vector3 beside = {x, y, 6.0f}, elsewhere = crawlRoom == 0 ? Vector3{25.0f, 1.0f, 6.0f} : Vector3{5.0f, 0.0f, 6.0f};
        EXPECT_EQ(playerFacesNearPoint(PLAYER_FLOOR_CRAWL, &beside, 0.5f), 1u);
        EXPECT_EQ(playerFacesNearPoint(PLAYER_FLOOR_CRAWL, &elsewhere, 0.5f), 0u);
    }
}

}  // namespace
