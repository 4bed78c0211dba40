// Level data: the level's data file read into a descriptor.
#include "fuzz/fuzz.h"

#include "lv/lvdesc.h"

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzPut("data/fuzzlevel.raw", data, size);
    static LevelDescriptor d;
    static LvSpawnTypeList types;
    d = LevelDescriptor{};
    types = LvSpawnTypeList{};
    d.spawnTypes = &types;
    d.dataFile = "data/fuzzlevel.raw";
    lvLoadLevelData(&d);
}
