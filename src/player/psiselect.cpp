// The power selection and the power levels kept in the power state: the first ten words of the state
// after the selection hold the ten levels.
#include "player/psi.h"

#include "player/player.h"

namespace {
constexpr i32 LEVEL_WORD = 0;
constexpr i32 ICONS[PSI_POWERS] = {533, -1, 519, 522, 526, -1, -1, 527, -1, -1};
constexpr u32 NAME_TEXT_BASE = 5730;  // + power * 4 + level - 1
}  // namespace

void psiSelectPower(PsiState* psi, i32 power) {
    if (psi) psi->selected = power >= 0 && power < PSI_POWERS ? power : -1;
}

i32 psiPowerLevel(const PsiState* psi, i32 power) {
    if (!psi || power < 0 || power >= PSI_POWERS) return 0;
    return static_cast<i32>(psi->words[LEVEL_WORD + power]);
}

u32 psiPowerNameText(i32 power) {
    const PlayerRecord* p = currentPlayer;
    const i32 level = p ? psiPowerLevel(&p->psi, power) : 0;
    if (level <= 0) return 0;
    return NAME_TEXT_BASE + static_cast<u32>(power * 4 + (level > 4 ? 4 : level) - 1);
}

i32 psiPowerIcon(i32 power) { return power >= 0 && power < PSI_POWERS ? ICONS[power] : -1; }

f32 psiEnergyMaximum(const PsiState*) { return 0.0f; }

void psiSetPowerLevelForTests(PsiState* psi, i32 power, i32 level) {
    if (psi && power >= 0 && power < PSI_POWERS) psi->words[LEVEL_WORD + power] = static_cast<u32>(level);
}
