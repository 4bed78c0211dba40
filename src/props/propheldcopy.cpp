// The copy of a held gun that a character wears on its body while the gun is put away: a prop
// hung on the character's model, made from the gun's third-person definition.
#include "props/propheldcopy.h"

#include "character/chrrecord.h"
#include "props/prop.h"

i32 propChrFreeHeldOfDef(PropRecord* chrProp, i32 def) {
    if (!chrProp || !chrProp->model) return 0;
    // The gun in the character's hand hangs on the same model and is made from the same
    // definition as the worn copy: it is the copy's replacement, not the copy.
    const ChrRecord* chr = chrRecordOf(chrProp);
    const PropRecord* inHandA = chr ? chr->handA.gunProp.get() : nullptr;
    const PropRecord* inHandB = chr ? chr->handB.gunProp.get() : nullptr;
    for (i32 i = 0; i < propCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        if (!propIsLive(p) || p == chrProp || p->def != def || p->parentModel.get() != chrProp->model.get()) continue;
        if (p == inHandA || p == inHandB) continue;
        propFree(p);
        return 1;
    }
    return 0;
}
