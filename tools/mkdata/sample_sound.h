// The sample data set's sounds: "sound/sounddata" and the samples in "pak/soundsq7.pak".
#pragma once
#include <string>

namespace mkdata {

// The time-limit sounds 2917-2919 as tones (2917, time up, an interface sound that plays
// through the pause that time-up starts). False with a message in *error.
// The yard door's sliding and shutting sounds.
constexpr int SAMPLE_SOUND_DOOR_OPEN = 1700;
constexpr int SAMPLE_SOUND_DOOR_CLOSE = 1701;
// The alarm: its two siren voices, the alarm sting and the public-address announcement.
constexpr int SAMPLE_SOUND_SIREN = 287;
constexpr int SAMPLE_SOUND_SIREN_INVESTIGATE = 288;
constexpr int SAMPLE_SOUND_ALARM_STING = 3424;
constexpr int SAMPLE_SOUND_PA_ALARM = 3430;
bool writeSampleSounds(const std::string& out, std::string* error);

}  // namespace mkdata
