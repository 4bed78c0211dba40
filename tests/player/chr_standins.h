// Stand-in bodies bound to the level's free character records, each with a model instance of
// its own (a model header it never reads), so that the player's walks over the characters meet
// every record of the array. `unbind` gives the records back empty.
#pragma once
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <vector>

struct ChrStandIns {
    PropRecord bodies[CHR_RECORDS];
    ModelInstance instances[CHR_RECORDS];
    alignas(16) u8 header[256];
    std::vector<i32> bound;

    void bind(i32 from) {
        ChrRecord* recs = chrRecords();
        for (i32 i = from; i < chrRecordCount(); ++i) {
            if (recs[i].obj) continue;
            bodies[i] = PropRecord{};
            instances[i] = ModelInstance{};
            bodies[i].type = PROP_TYPE_CHR;
            bodies[i].model = &instances[i];
            instances[i].owner = &bodies[i];
            instances[i].model = reinterpret_cast<ModelHeader*>(header);
            bodies[i].health = bodies[i].maxHealth = 1.0f;
            bodies[i].ext = &recs[i];
            recs[i].obj = &bodies[i];
            recs[i].slot = i;
            bound.push_back(i);
        }
    }
    void unbind() {
        for (i32 i : bound) chrRecords()[i] = ChrRecord{};
        bound.clear();
    }
};
