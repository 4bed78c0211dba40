/*
 * Adds a generated Vorbis tone to a pak under the track's name, with a final ".xbm" turned into
 * ".ogg".
 */
#include "datakit/music.h"

namespace datakit {

std::string musicMemberName(const std::string& trackName) {
    std::string name = trackName;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xbm") == 0) name.replace(name.size() - 4, 4, ".ogg");
    return name;
}

bool addMusicTrack(PakWriter* pak, const std::string& trackName, const VorbisTone& tone) {
    return pak->add(musicMemberName(trackName), vorbisTone(tone));
}

}  // namespace datakit
