#include "character/chrplayerstandin.h"

#include "character/chrrecord.h"

namespace {
// Every body the same human until the body table is built: LOD distances 36 and 256,
// heights 1.8, 1.0 and 0.5, radius 0.5.
ChrBodyRow makeRow() {
    ChrBodyRow r{};
    r.portraitSprite = 0xffff;
    r.lodModel1 = r.lodModel2 = -1;
    r.lodDist1 = 36.0f;
    r.lodDist2 = 256.0f;
    r.kindBits = 1;
    r.variantCount = 1;
    r.height = 1.8f;
    r.crouchHeight = 1.0f;
    r.crawlHeight = 0.5f;
    r.radius = 0.5f;
    r.size2 = r.size3 = 1.0f;
    r.groupWord = -1;
    return r;
}
ChrBodyRow s_rows[CHR_BODIES];
bool s_filled;
}  // namespace

ChrBodyRow* chrBodyRow(i32 body) {
    if (!s_filled) {
        for (ChrBodyRow& r : s_rows) r = makeRow();
        s_filled = true;
    }
    return &s_rows[body >= 0 && body < CHR_BODIES ? body : 0];
}
f32 chrBodyGetRating(i32) { return 4.0f; }

PropRecord* chrSpawn(i32, i32, i32, f32, f32, f32, f32, i32, i32, i32, u32) { return nullptr; }
void chrResetInventory(ChrRecord* chr) {
    if (chr) chrInventoryReset(&chr->inventory);
}
void chrDropWeapons(ChrRecord*) {}
void chrResetForRespawn(ChrRecord*) {}

void chrSay(PropRecord*, i32, i32, f32, u32, u32, u32, u32) {}
void chrSpeechStop(PropRecord*) {}
void chrSayQueued(PropRecord*, i32, f32, u32, i32) {}
bool chrSpeechIsIdle(const PropRecord*) { return true; }

i32 chrRelationTo(const ChrRecord*, const ChrRecord*) { return 0; }
u32 aiPairCanSee(const ChrRecord*, const ChrRecord*) { return 0; }
void aiSendMessage(ChrRecord*, u32, u32) {}

namespace {
ChrPlayerWords s_playerWords[CHR_RECORDS];
}
ChrPlayerWords* chrPlayerWords(const ChrRecord* chr) {
    if (!chr || chr->slot < 0 || chr->slot >= CHR_RECORDS) return nullptr;
    return &s_playerWords[chr->slot];
}
