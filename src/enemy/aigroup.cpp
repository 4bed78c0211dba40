// Removal groups of AI characters.
#include "enemy/aigroup.h"

#include "character/chrrecord.h"
#include "enemy/aipopulation.h"
#include "enemy/spawngen.h"
#include "lv/lvdesc.h"

// Clears a removal group out of play by scanning the character records, and for a reset goes on to
// the spawn generators as well. Both match on the group word of the spawn definition; players, and
// records without an object or a definition, are passed over.
void aiRemoveGroup(i32 group) {
    ChrRecord* chrs = chrRecords();
    for (i32 i = 0; i < chrRecordCount(); ++i) {
        ChrRecord* chr = &chrs[i];
        if (chrIsPlayer(chr)) continue;
        const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
        if (!chr->obj || !def || def->i(CHR_SPAWN_REMOVAL_GROUP) != group) continue;
        chrResetInventory(chr);
        chrRemove(chr->obj.get());
    }
}

// The group's generators with an activation test start again from nothing.
void aiResetGroup(i32 group) {
    aiRemoveGroup(group);
    for (i32 i = 0; i < spawnGeneratorCount(); ++i) {
        const ChrSpawnDef* def = spawnGeneratorDef(i);
        SpawnGeneratorState* r = spawnGeneratorRow(i);
        // A generator without an activation test keeps its counts and state.
        if (!def || !r || def->i(GEN_REMOVAL_GROUP) != group || !spawnTestOfDef(def)) continue;
        r->spawned = r->alive = 0;
        r->state = GEN_INACTIVE;
    }
}
