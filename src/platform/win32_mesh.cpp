#include "platform/win32_mesh.h"

// Models are drawn straight from their streams until device meshes are built.
void meshCreateForModel(ModelHeader*, u32) {}
