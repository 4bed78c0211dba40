#include "character/chrplayerstandin.h"

#include "character/chrrecord.h"
#include "enemy/aisense.h"

void chrResetForRespawn(ChrRecord*) {}


// The relation is the attitude of the first towards the second's character.
i32 chrRelationTo(const ChrRecord* a, const ChrRecord* b) {
    return a && b ? chrGetAttitude(const_cast<ChrRecord*>(a), b->obj.get()) : 0;
}

namespace {
ChrPlayerWords s_playerWords[CHR_RECORDS];
}
ChrPlayerWords* chrPlayerWords(const ChrRecord* chr) {
    if (!chr || chr->slot < 0 || chr->slot >= CHR_RECORDS) return nullptr;
    return &s_playerWords[chr->slot];
}
