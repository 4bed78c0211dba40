// What the AI's senses read of a player beyond its record: its sensing state word, the tick it
// was last seen by an enemy, its concealment, its projected body and its cover line (whether it
// is charming someone is the powers' psiCharmTargetUnflagged).
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

constexpr u32 PLAYER_SENSE_HIDDEN = 0x1;    // cannot be perceived
constexpr u32 PLAYER_SENSE_EXPOSED = 0x2;   // fully visible (when not hidden)
constexpr u32 PLAYER_FLAG2_SPOTTED = 0x20000;

struct PlayerSenseWords {
    u32 state;          // PLAYER_SENSE_* and the hiding bits
    i32 seenTick;       // level tick at which an enemy last saw the player
    f32 concealment;    // 0 none .. 1 hidden
};

PlayerSenseWords* playerSenseWords(const PlayerRecord* player);  // null for null
PropRecord* playerProjectedBody(const PlayerRecord* player);      // null when none
// The two ends of the cover line the player leans on (x, z each); false when it has none.
bool playerCoverLine(const PlayerRecord* player, f32 a[2], f32 b[2]);
void playerSenseWordsClear();
