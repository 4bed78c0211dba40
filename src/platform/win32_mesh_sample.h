// The sample level's showcase of device meshes, a flare and effect objects: models that
// the data set places in its level, drawn through meshDrawPart until objects draw their
// own models, and a few effect objects drawn by the effect-object writers until the
// effects module owns them. Nothing happens in a level whose data holds no sample model.
#pragma once

// The sample models' files (under the data set's root).
constexpr int MESH_SAMPLE_MODELS = 3;
extern const char* const MESH_SAMPLE_FILES[MESH_SAMPLE_MODELS];

void meshSampleResetAfter();
void meshSampleDraw();
