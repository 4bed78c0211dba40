// A player record with a bare character on slot 0 in room 1 of the loaded level, for the
// player benchmarks; the frame's tick count set to 1 and the current player made this one
// until restore().
#pragma once
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"

struct BenchPlayer {
    PropRecord body;
    ModelInstance instance;
    ChrRecord chr;
    PlayerRecord player;
    f32 savedTicks;
    i32 savedPlayers;
    PlayerRecord* savedCurrent;

    void bind() {
        body = PropRecord{};
        instance = ModelInstance{};
        chr = ChrRecord{};
        player = PlayerRecord{};
        body.type = PROP_TYPE_CHR;
        body.model = &instance;
        instance.owner = &body;
        body.ext = &chr;
        chr.obj = &body;
        chr.slot = 0;
        body.room = 1;
        player.chrProp = &body;
        player.moveMode = PLAYER_MOVE_NORMAL;
        savedTicks = gameTicksF;
        savedPlayers = g_gameRunningPlayers;
        savedCurrent = currentPlayer;
        gameTicks = 1;
        gameTicksF = 1.0f;
        g_gameRunningPlayers = 1;
        chrSlotsClear();
        chrBindSlot(0, &body);
        chrSetRoom(0, 1);
        currentPlayer = &player;
    }
    void restore() {
        currentPlayer = savedCurrent;
        chrSlotsClear();
        gameTicksF = savedTicks;
        g_gameRunningPlayers = savedPlayers;
    }
};

// In static storage: the records are addressed by 32-bit fields.
inline BenchPlayer& benchPlayer() {
    static BenchPlayer b;
    return b;
}
