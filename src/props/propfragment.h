// Break pieces and the per-definition sound ranges: what the definition preload and the
// prop table's create callbacks ask of them.
#pragma once
#include "core/types.h"

struct PropRecord;

void propPreloadDefSounds(i32 definition);    // the impact sounds of the definition's model
void propPreloadBreakPieces(i32 definition);  // the definition's break-piece set
void propPieceCreate(PropRecord* prop, i32 arg);  // create callback of a break piece
