// The sample data set's music and movies: "pak/musicq7.pak" with the menu and credits
// tracks and the sample level's theme, death and alarm tracks, and the two start-up
// movies "trailers/stngf" and "trailers/stngc" with their sound.
#pragma once
#include <string>

namespace mkdata {

bool writeSampleAudio(const std::string& out, std::string* error);

}  // namespace mkdata
