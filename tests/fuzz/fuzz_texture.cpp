// Textures: an image file through the texture table as a level's textures are loaded (by
// name and by id), and the same bytes as a console texture record of a model.
#include "fuzz/fuzz.h"

#include "platform/win32_em.h"

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzGraphicsDevice();
    emReset();
    fuzzPut("textures/fuzz.dds", data, size);
    fuzzPut("textures/00f022.dds", data, size);
    const u8 description[16] = {};
    i32 index = -1;
    emLoadTextureFile("textures/fuzz.raw", description, &index);
    emLoadTextureDds(0xf022, description, &index);
    emUploadConsoleTexture(fuzzGameCopy(data, size), description, &index, static_cast<u32>(size));
    emLevelEnd();
}
