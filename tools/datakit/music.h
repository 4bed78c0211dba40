// Music tracks for the music pak: the game names a track "music/<name>.xbm" and reads the
// member "music/<name>.ogg".
#pragma once
#include <string>

#include "datakit/pak.h"
#include "datakit/vorbis.h"

namespace datakit {

std::string musicMemberName(const std::string& trackName);  // ".xbm" becomes ".ogg"
// Adds the track as a tone; false when the pak refuses the name.
bool addMusicTrack(PakWriter* pak, const std::string& trackName, const VorbisTone& tone);

}  // namespace datakit
