#include "character/chrenergy.h"

// Stand-in until the character records carry their psychic energy: none of none.
void chrGetPsiEnergy(const PropRecord*, f32* energy, f32* maximum) {
    if (energy) *energy = 0.0f;
    if (maximum) *maximum = 0.0f;
}
