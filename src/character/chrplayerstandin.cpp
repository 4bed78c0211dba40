#include "character/chrplayerstandin.h"

#include "character/chrrecord.h"

void chrResetForRespawn(ChrRecord*) {}


i32 chrRelationTo(const ChrRecord*, const ChrRecord*) { return 0; }
u32 aiPairCanSee(const ChrRecord*, const ChrRecord*) { return 0; }

namespace {
ChrPlayerWords s_playerWords[CHR_RECORDS];
}
ChrPlayerWords* chrPlayerWords(const ChrRecord* chr) {
    if (!chr || chr->slot < 0 || chr->slot >= CHR_RECORDS) return nullptr;
    return &s_playerWords[chr->slot];
}
