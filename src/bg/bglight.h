// The background's k-d trees as the model lighting queries them: the room tree, and the
// light tree over the level's static emitter lights (built once per new level).
#pragma once
#include "core/types.h"

struct KdTree;

// At a new level, after the room objects registered their emitter lights: the light tree
// over every row (box = position -+ radius); the rows are static from then on.
void bgBuildLightTree();
// The tree of the level before is gone with its memory.
void bgClearLightTree();
// Moves every emitter light row to its emitter's place once.
void bgPlaceLights();
const KdTree* bgLightKdTree();
const KdTree* bgRoomKdTree();
