// Stand-ins until the character record lays out these words: the links are kept per slot
// beside the records, and no character carries objects yet.
#include "character/chrshotlink.h"

#include "character/chrrecord.h"

namespace {
// Keeps, in a static table with one entry per character slot, a continuous-shot link and the last
// near miss. The accessors of both go through linksOf, so a null character or a slot outside the
// table reads as null or zero, and a write for it is dropped.
constexpr i32 SLOTS = 54;
constexpr u32 CHR_KIND_CIVILIAN = 0x47b038ee;
struct Links {
    ProjectileRecord* continuous;
    u32 nearMissFrame;
    i32 nearMissType;
};
Links s_links[SLOTS];
Links* linksOf(const ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < SLOTS ? &s_links[chr->slot] : nullptr;
}
}  // namespace

ProjectileRecord* chrGetContinuousShot(const ChrRecord* chr) {
    const Links* l = linksOf(chr);
    return l ? l->continuous : nullptr;
}
void chrSetContinuousShot(ChrRecord* chr, ProjectileRecord* record) {
    if (Links* l = linksOf(chr)) l->continuous = record;
}
PropRecord* chrGetCarriedObject(const ChrRecord*, i32) { return nullptr; }
void chrSetNearMiss(ChrRecord* chr, u32 frame, i32 shotType) {
    if (Links* l = linksOf(chr)) {
        l->nearMissFrame = frame;
        l->nearMissType = shotType;
    }
}
void chrGetNearMiss(const ChrRecord* chr, u32* frame, i32* shotType) {
    const Links* l = linksOf(chr);
    if (frame) *frame = l ? l->nearMissFrame : 0;
    if (shotType) *shotType = l ? l->nearMissType : 0;
}
void chrClearBurn(ChrRecord*) {}
i32 chrIsCivilian(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    // One shared bit is enough: a kind that overlaps the mask in a single place already gives 1,
    // and an object without a character record gives 0.
    return chr && (chr->kind & CHR_KIND_CIVILIAN) ? 1 : 0;
}
