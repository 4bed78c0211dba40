// What the statistics tests change of the process: the profiles, the name table, the
// default block, the running setup and the words the statistics read of the game flow.
// Kept on construction, put back on destruction.
#pragma once
#include "game/game.h"
#include "game/stats.h"

#include <cstring>

class StatsKeep {
public:
    StatsKeep() {
        std::memcpy(profiles_, g_profiles, sizeof g_profiles);
        std::memcpy(names_, g_profileNames, sizeof g_profileNames);
        default_ = g_profileDefaultStats;
        setup_ = g_gameSetupCurrent;
        state_ = g_gameState;
        level_ = g_gameRunningLevel;
        players_ = g_gameRunningPlayers;
        preset_ = g_skillTuning.preset;
    }
    ~StatsKeep() {
        std::memcpy(g_profiles, profiles_, sizeof g_profiles);
        std::memcpy(g_profileNames, names_, sizeof g_profileNames);
        g_profileDefaultStats = default_;
        g_gameSetupCurrent = setup_;
        g_gameState = state_;
        g_gameRunningLevel = level_;
        g_gameRunningPlayers = players_;
        g_skillTuning.preset = preset_;
    }

private:
    PlayerProfile profiles_[PROFILE_COUNT];
    ProfileNameEntry names_[PROFILE_NAME_ENTRIES];
    ProfileStatsBlock default_;
    GameSetup setup_;
    i32 state_, level_, players_, preset_;
};
