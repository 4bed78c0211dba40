// The centre of a character is its object's centre; the small body kinds are drawn at three
// quarters of the full size.
#include "character/chrcentre.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "props/prop.h"
#include "props/propmirror.h"

namespace {
constexpr u32 KIND_SMALL = 0x7000000cu;
constexpr f32 SCALE_SMALL = 0.75f;
}  // namespace

i32 chrGetCentreAndScale(const ChrRecord* chr, Vector3* centre, f32* scale) {
    const PropRecord* o = chr ? chr->obj.get() : nullptr;
    if (!o) return 0;
    if (centre) propGetCentre(centre, o);
    if (scale) *scale = (chr->kind & KIND_SMALL) ? SCALE_SMALL : 1.0f;
    return 1;
}
