// Least stand-ins until the player keeps its sensing words: one block per record, no cover
// line.
#include "player/playersense.h"

#include "player/player.h"

#include <cstring>

namespace {
constexpr i32 SENSE_BLOCKS = 16;
PlayerSenseWords s_words[SENSE_BLOCKS];
}  // namespace

PlayerSenseWords* playerSenseWords(const PlayerRecord* player) {
    if (!player) return nullptr;
    const u32 i = player->controller;
    return i < static_cast<u32>(SENSE_BLOCKS) ? &s_words[i] : nullptr;
}
bool playerCoverLine(const PlayerRecord*, f32*, f32*) { return false; }
void playerSenseWordsClear() { std::memset(s_words, 0, sizeof s_words); }
