// Game memory with fresh frame arenas, an empty instance pool and static definitions, and
// headers of empty parts made in game memory.
#pragma once
#include "core/memtest.h"

#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

class ObInstanceFixture : public MemFixture {
protected:
    void SetUp() override {
        MemFixture::SetUp();
        memCaptureStdout([] {
            memdbReset(0);
            memsbReset(0);
        });
        obInstancesInit();
        propDefsClear();
    }

    // A header with `parts` empty parts before it.
    ModelHeader* makeModel(i32 parts, u32 flags = 0, i32 skin = 0) {
        const u32 bytes = static_cast<u32>(parts) * MODEL_PART_SIZE + sizeof(ModelHeader);
        u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
        std::memset(block, 0, bytes);
        auto* h = reinterpret_cast<ModelHeader*>(block + static_cast<u32>(parts) * MODEL_PART_SIZE);
        h->partCount = parts;
        h->flags = flags;
        h->skin = skin;
        for (i32 i = 0; i < parts; ++i) obPart(h, i)->blendOverride = 7;
        return h;
    }
};
