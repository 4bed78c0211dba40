// A kit-made background level of rooms in a row, shared by the background tests and the
// benchmarks that need a few rooms joined by portals.
#pragma once
#include "datakit/bglevel.h"

#include <vector>

// Four rooms along x, 10 wide: room 1 with its floor at 0, rooms 2 to 4 at 1; portals 1, 2
// and 3 at x = 10, 20 and 30 (z 3..7, y 1..3), each with its normal along +x. Other widths
// move the portals with the walls.
inline datakit::BgLevelDesc bgTestRowLevel(int rooms = 4, float width = 10.0f) {
    datakit::BgLevelDesc level;
    level.textureRows = {{1, 0}};
    level.materials = {{0, 0, 0}};
    for (int i = 0; i < rooms; ++i) {
        const float x = width * static_cast<float>(i), y = i == 0 ? 0.0f : 1.0f;
        std::vector<datakit::BgOpening> open;
        if (i > 0) open.push_back({0, 3, 7, 1, 3});
        if (i + 1 < rooms) open.push_back({1, 3, 7, 1, 3});
        level.rooms.push_back(datakit::bgBoxRoom({x, y, 0}, {x + width, y + 4, 10}, 0, 0, open));
    }
    for (int i = 1; i < rooms; ++i) {
        datakit::BgPortalDesc p;
        p.roomA = i;
        p.roomB = i + 1;
        p.normal = {1, 0, 0};
        const float x = width * static_cast<float>(i);
        p.verts = {{x, 1, 3}, {x, 1, 7}, {x, 3, 7}, {x, 3, 3}};
        level.portals.push_back(p);
        level.rooms[static_cast<size_t>(i - 1)].portals.push_back(i);
        level.rooms[static_cast<size_t>(i)].portals.push_back(i);
    }
    return level;
}
