#include "character/damage.h"

#include "props/prop.h"

#include <cstring>

void damageInit(DamageRecord* record) {
    if (!record) return;
    std::memset(record, 0, sizeof *record);
    record->hitPart = DAMAGE_PART_ANY;
}

// Until the damage code is built: a victim with a damage handler gets the record through it,
// any other victim is untouched.
void damageApply(DamageRecord* record) {
    PropRecord* victim = record ? record->victim.get() : nullptr;
    if (victim && victim->damageHandler) victim->damageHandler(record);
}
