// Model textures and materials: preparing a model's texture rows when it reaches memory,
// the material lookups (with frame lists on the game clock) and the release of a model's
// textures. The relocation and resolved-state entries are declared with the model format.
#pragma once
#include "core/types.h"

struct ModelHeader;
struct ModelMaterial;
struct ModelTextureRow;

// A frame list: count entries of {start time, texture row}, stepped through every period.
struct MaterialFrameEntry {
    f32 start;             // seconds into the period
    u32 row;               // texture row index
};
struct MaterialFrameList {
    u32 count;
    i32 tick;              // game tick of the cached answer
    u32 cached;            // texture row index of that tick
    f32 period;            // seconds
    MaterialFrameEntry entries[1];  // count of them
};
static_assert(sizeof(MaterialFrameList) == 24);
constexpr u32 MATERIAL_FRAME_LIST_HEAD = 16;

// An expression block: five offsets (u offset, v offset, u scale, v scale, rotation), each
// 0 or an expression {u32 word count, code words}.
constexpr u32 MATERIAL_EXPRESSION_WORDS = 5;

// The game clock that frame lists follow, in ticks.
i32 obGameTick();

i32 obFrameListCurrent(MaterialFrameList* list);  // -1 before the first entry starts
i32 obMaterialRowTexture(const ModelMaterial* row, const ModelTextureRow* rows);
i32 obMaterialTexture(i32 material, const ModelMaterial* materials, const ModelTextureRow* rows);
i32 obMaterialStageIndex(const ModelMaterial* row, i32 stage);

// The number of rows before the end row as counted when the rows were relocated (a failed
// texture load leaves -1 in a row, which is also the end mark); walked when not known.
i32 obTextureRowCount(const ModelTextureRow* rows);
void obTextureRowsForget();   // new level: the relocated lists are gone

// A tile set: "tileset" anywhere in the name and "tile" from its ninth character on; its
// materials are the file's second list (word 0x28) when it is preloaded.
bool obIsTileSetName(const char* name);

// Every used row of a relocated list in the file at `data` gets its texture: an embedded
// image at once, a texture by id through the second preload pass (noted by file name when
// asked). Released rows are left alone.
void obLoadRowTextures(ModelTextureRow* rows, u8* data, u32 size, bool reportNames);

// The three ways a model reaches memory.
void obPreparePreloadedModel(const char* name);  // kind 2, after the first preload pass
void obPrepareRestartModel(const char* name);    // kind 6, after the restart pass read it again
void obPreparePakModel(const char* name);        // kind 7, inside a pak held in memory
// Before the restart pass reads a kind-6 model again: what must survive the read.
void obSaveRestartModel(const char* name);
// Frees the textures of the model that no other prepared model still uses; rows released.
void obReleaseModelTextures(ModelHeader* header);
