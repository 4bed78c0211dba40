// The framing rectangle the player lines up a shot of the framed-window view with.
#pragma once
#include "core/types.h"

struct PlayerRecord;

// The window in pixels of the player's view: x0, y0, x1, y1.
void playerGetFramingRect(const PlayerRecord* player, i32 rect[4]);
bool playerFramingActive(const PlayerRecord* player);
void playerSetFramingForTests(bool active, const i32 rect[4]);  // rect null: empty
