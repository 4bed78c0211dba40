// The power visuals' draw of the player's view: the characters' power effects sorted into draw
// entries by category and drawn in a fixed order, and the healing pass.
#pragma once
#include "core/types.h"

struct PropRecord;
struct PsiFxStatus;

constexpr i32 FX_PSI_DRAW_ENTRIES = 16;
constexpr i32 FX_PSI_DRAW_CATEGORIES = 9;

// The draw categories of one frame's entries.
constexpr i32 PSIDRAW_PLAYER_GLOW = 0, PSIDRAW_CHR_GLOW = 1, PSIDRAW_HEALING = 2, PSIDRAW_ATTACK = 3,
              PSIDRAW_BLAST = 4, PSIDRAW_CHARM = 5, PSIDRAW_PROJECTION = 6, PSIDRAW_HELD_PROJECTION = 7,
              PSIDRAW_GHOST = 8;

struct PsiDrawEntry {
    PropRecord* prop;
    PsiFxStatus* status;
    i32 category;
};

// All power visuals of the current view: needs a primary and an active player and the player's
// own camera; draws nothing otherwise.
void fxPsiDraw();
// The entries the last fxPsiDraw gathered, in the order found.
i32 fxPsiDrawEntryCount();
const PsiDrawEntry* fxPsiDrawEntry(i32 index);  // null outside the count
i32 fxPsiDrawCategoryCount(i32 category);

// The spiral of glowing strands round a character being healed; `pair` at half density.
void fxPsiDrawHealing(PropRecord* prop, PsiFxStatus* status, bool pair);
