// The sample level's pads and sound pads, on its four rooms: zone 0 holds rooms 1 and 2,
// zone 1 rooms 3 and 4. Inner links in both zones, a one-way link, two cross links, and a
// slow link through the door between rooms 3 and 4; a circular sound pad in room 1, a
// rectangular one in room 3 and one in room 4 behind a switch pad across the door.
#pragma once
#include "datakit/pad.h"

#include <string>

namespace mkdata {

datakit::PadFileDesc samplePads();
datakit::SoundPadFileDesc sampleSoundPads();
bool writeSamplePads(const std::string& out, std::string* error);

}  // namespace mkdata
