// Animations: a file registered from a pak held whole, as the level's animation lists do.
#include "fuzz/fuzz.h"

#include "anim/anim.h"
#include "core/packfile.h"
#include "datakit/anim.h"
#include "datakit/pak.h"

#include <vector>

void fuzzOne(const uint8_t* data, size_t size) {
    datakit::PakWriter pak;
    pak.add(datakit::animMemberName("fuzz"), std::vector<uint8_t>(data, data + size));
    if (!pak.write("anim.pak") || packfileOpen("anim.pak", 1, MEM_LEVEL) < 0) return;
    animSetData(200, nullptr);
    animFileRegister(datakit::animMemberName("fuzz").c_str(), 200, 0);
    animSetData(200, nullptr);
}
