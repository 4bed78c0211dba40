// Removal groups of AI characters.
#include "enemy/aigroup.h"

#include "character/chrrecord.h"
#include "enemy/aipopulation.h"
#include "lv/lvdesc.h"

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

// The spawn generators keep no rows yet: nothing more to clear.
void aiResetGroup(i32 group) { aiRemoveGroup(group); }
