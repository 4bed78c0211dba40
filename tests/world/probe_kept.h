// A character's probes ahead taken twice from the same records and latest slide normal: with
// the kept answers allowed, then made afresh. Both leave their records and normal for the
// caller to compare; the records and normal are left as the fresh set left them.
#pragma once
#include "character/chrrecord.h"
#include "enemy/aimovehelp.h"
#include "world/move.h"

#include <cstring>

struct ProbeKeptPair {
    ChrProbeResult kept[3], fresh[3];
    f32 keptNormal[2], freshNormal[2];
    bool same() const {
        return std::memcmp(kept, fresh, sizeof kept) == 0 && std::memcmp(keptNormal, freshNormal, sizeof keptNormal) == 0;
    }
};

inline ProbeKeptPair probeKeptAndFresh(ChrRecord* chr, PropRecord* o, i32 back) {
    ProbeKeptPair r;
    ChrProbeResult before[3];
    f32 normal[2];
    std::memcpy(before, chr->probes, sizeof before);
    floorLatestSlideNormal(&normal[0], &normal[1]);
    aiProbeAhead(back, o);
    std::memcpy(r.kept, chr->probes, sizeof r.kept);
    floorLatestSlideNormal(&r.keptNormal[0], &r.keptNormal[1]);
    std::memcpy(chr->probes, before, sizeof before);
    floorSetLatestSlideNormal(normal[0], normal[1]);
    chrProbeAheadSetPlain(true);
    aiProbeAhead(back, o);
    chrProbeAheadSetPlain(false);
    std::memcpy(r.fresh, chr->probes, sizeof r.fresh);
    floorLatestSlideNormal(&r.freshNormal[0], &r.freshNormal[1]);
    return r;
}
