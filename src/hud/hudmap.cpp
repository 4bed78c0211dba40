// The room-map flag and the map box around the player. The corner map itself is never
// drawn: its hooks keep their places.
#include "hud/hud.h"

#include "player/player.h"

namespace {

constexpr u8 MAP_SHOWN = 1u << 0;
constexpr f32 MAP_HALF_WIDTH = 10.924369f;
constexpr f32 MAP_HEIGHT = 2.0f;

u8 s_mapFlags;

}  // namespace

void hudShowMap() { s_mapFlags |= MAP_SHOWN; }
void hudHideMap() { s_mapFlags &= static_cast<u8>(~MAP_SHOWN); }
bool hudMapShown() { return (s_mapFlags & MAP_SHOWN) != 0; }

// Without a player character the box is empty, so no point is inside it.
void hudMapBox(HudBox* box) {
    f32 pos[3], dir[3];
    if (!playerGetPlacement(currentPlayer, pos, dir)) {
        *box = {};
        return;
    }
    *box = {pos[0] - MAP_HALF_WIDTH, pos[1], pos[2] - MAP_HALF_WIDTH,
            pos[0] + MAP_HALF_WIDTH, pos[1] + MAP_HEIGHT, pos[2] + MAP_HALF_WIDTH};
}

bool hudInMapBox(const f32* p) {
    HudBox b;
    hudMapBox(&b);
    return b.x0 < p[0] && p[0] < b.x1 && b.y0 < p[1] && p[1] < b.y1 && b.z0 < p[2] && p[2] < b.z1;
}

void hudMapPreload() {}
void hudMapReset() {}
void hudMapUpdate() {}
void hudMapPreDraw() {}
void hudMapLevelEnd() {}
void hudMapDraw() {}
