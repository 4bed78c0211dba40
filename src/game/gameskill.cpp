// Skill tuning and the hidden button sequences.
#include "game/game.h"

#include "sound/sound.h"

#include <cstring>

SkillTuning g_skillTuning;
const f32 skillPowerFactors[SKILL_POWER_FACTORS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

namespace {
u32 s_progressFlags;
}  // namespace

u32 gameProgressFlags() { return s_progressFlags; }
void gameSetProgressFlags(u32 flags) { s_progressFlags = flags; }

namespace {

// ---- Hidden button sequences ----------------------------------------------------------------

struct ButtonSequence {
    u16 buttons[GAME_BUTTON_RING];
    u32 length;
    void (*action)();
};

constexpr i32 SOUND_UNLOCK_ON = 2883;
constexpr i32 SOUND_SEQUENCE_2 = 2884;
constexpr i32 SOUND_UNLOCK_OFF = 2885;

void toggleUnlockAll() {
    g_gameUnlockAll = g_gameUnlockAll ? 0 : 1;
    soundPlay(g_gameUnlockAll ? SOUND_UNLOCK_ON : SOUND_UNLOCK_OFF);
}
void sequence2() { soundPlay(SOUND_SEQUENCE_2); }

// The ring keeps only the buttons of GAME_BUTTON_RING_MASK (the pad, face and shoulder
// buttons; not JOY_BACK, JOY_START or the stick presses), so every button of a sequence lies
// inside it.
const ButtonSequence SEQUENCES[] = {
    {{0x0400, 0x0040, 0x0800, 0x0010, 0x8000, 0x0020, 0x4000, 0x0080, 0x0400, 0x0800, 0x0040, 0x0010, 0x0020,
      0x8000, 0x0080, 0x4000},
     16, toggleUnlockAll},
    {{0x0800, 0x0400, 0x0040}, 3, sequence2},
};

u16 s_ring[GAME_BUTTON_RING];  // oldest first once full
i32 s_ringCount;

bool ringEndsWith(const ButtonSequence& q) {
    if (static_cast<u32>(s_ringCount) < q.length) return false;
    const i32 start = s_ringCount - static_cast<i32>(q.length);
    for (u32 i = 0; i < q.length; ++i)
        if (s_ring[start + static_cast<i32>(i)] != q.buttons[i]) return false;
    return true;
}

}  // namespace

// Words not listed in the tuning table are 1.0 in both presets.
const f32 g_skillPresets[2][SKILL_FACTORS] = {
    {0.9f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,     // 0..9
     1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.9f, 0.75f, 1.0f, 1.0f, 1.0f,    // 10..19
     1.0f, 1.2f, 1.2f, 1.0f, 1.0f, 1.2f, 1.0f, 1.4f, 1.0f, 1.0f,     // 20..29
     1.4f, 1.4f, 1.0f, 1.0f, 1.25f, 1.5f, 1.5f, 2.0f, 2.0f, 1.0f},   // 30..39
    {1.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     1.0f, 1.0f, 1.0f, 1.2f, 1.4f, 1.0f, 1.3f, 2.2f, 1.5f, 1.5f,
     1.0f, 1.0f, 0.7f, 1.0f, 0.75f, 0.5f, 1.0f, 0.65f, 0.5f, 0.25f,
     0.7f, 0.7f, 0.7f, 0.7f, 0.75f, 0.9f, 0.75f, 0.7f, 0.75f, 0.5f},
};

// Skill 0 takes preset 0; every other skill value, 2 included, takes preset 1.
void gameApplySkill() {
    const i32 preset = g_gameSetupCurrent.skill == 0 ? 0 : 1;
    std::memcpy(g_skillTuning.factor, g_skillPresets[preset], sizeof g_skillTuning.factor);
    g_skillTuning.preset = preset;
}

void gameButtonHistory(u32 pressed, u32) {
    if (!pressed) return;
    if (s_ringCount == GAME_BUTTON_RING) {
        std::memmove(s_ring, s_ring + 1, sizeof s_ring - sizeof s_ring[0]);
        --s_ringCount;
    }
    s_ring[s_ringCount++] = static_cast<u16>(pressed & GAME_BUTTON_RING_MASK);
}

void gameInputTick() {
    for (const ButtonSequence& q : SEQUENCES) {
        if (!ringEndsWith(q)) continue;
        q.action();
        gameButtonRingClear();
        return;
    }
}

void gameButtonRingClear() {
    std::memset(s_ring, 0, sizeof s_ring);
    s_ringCount = 0;
}
