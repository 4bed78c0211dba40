// Placeholder textures for the UI sprite table: one texture of the right shape for every
// row of the game's table (core/gui_sprites.inc), and the 75 mouse cursors. The rows whose
// texture rectangles the game fixes get textures of those sizes: the arrow pieces of
// "buttons", the 8-pixel end pieces and two halves of "amountbar", the corner and edge
// pieces of "mm_edge" and "mm_edge_corner".
#pragma once
#include "datakit/dds.h"

#include <cstdint>
#include <string>

namespace datakit {

constexpr int SPRITE_ROW_COUNT = 689;
constexpr int SPRITE_CURSOR_COUNT = 75;

// The row's name in the game's table ("" outside it), and its level mask.
const char* spriteRowName(int row);
uint32_t spriteRowMask(int row);

// The placeholder of a row, and of cursor 1..75.
DdsImage spritePlaceholder(int row);
DdsImage spriteCursor(int cursor);

// Every row's texture "textures/misc/<name>.dds" and "textures/misc/mm_cursor<n>.dds"
// under `out`. False with a message in *error.
bool writeSampleSprites(const std::string& out, std::string* error);

}  // namespace datakit
