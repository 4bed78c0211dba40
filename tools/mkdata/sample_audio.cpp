/*
 * Builds the sample music pack and three short movies from generated tones and test frames, so no
 * recorded material is needed. The tracks are collected in a pack in memory and written once all
 * have been added; the movies follow, and the first failure ends the work with a message.
 */
#include "mkdata/sample_audio.h"

#include "datakit/movie.h"
#include "datakit/music.h"
#include "datakit/pak.h"

namespace mkdata {

namespace {

struct SampleTrack {
    const char* name;  // as the game names it
    double frequency;
    double seconds;
};

const SampleTrack SAMPLE_TRACKS[] = {
    {"music/ov_menu44_fx.xbm", 262.0, 6.0},
    {"music/ov_credits4_fx.xbm", 294.0, 6.0},
    {"music/ov_alarm_tenescape_32_fx.xbm", 523.0, 3.0},
    {"music/track47.xbm", 196.0, 3.0},  // death
    {"music/track48.xbm", 330.0, 8.0},  // the sample level's theme
};

// Picture and sound both last one second: 15 frames at 15 a second beside a 1.0 second tone. The
// seed shifts the test frames, so seed 5 uses numbers 5 to 19 and the movies differ in picture as
// well as pitch.
bool writeSampleMovie(const std::string& out, const char* base, unsigned seed, double frequency) {
    datakit::MovieDesc d;
    d.width = 64;
    d.height = 48;
    d.fps = 15.0f;
    for (unsigned n = 0; n < 15; ++n) d.frames.push_back(datakit::movieTestFrame(d.width, d.height, n + seed));
    d.sound = true;
    d.tone.rate = 22050;
    d.tone.seconds = 1.0;
    d.tone.frequency = frequency;
    d.tone.amplitude = 0.3;
    return datakit::writeMovie(out + "/" + base, d);
}

}  // namespace

bool writeSampleAudio(const std::string& out, std::string* error) {
    datakit::PakWriter pak;
    for (const SampleTrack& t : SAMPLE_TRACKS) {
        datakit::VorbisTone tone;
        tone.channels = 2;
        tone.rate = 44100;
        tone.frequency = t.frequency;
        // The right channel sounds half as high again, 393 Hz beside 262, so swapped or merged
        // channels can be heard.
        tone.rightFrequency = t.frequency * 1.5;
        tone.seconds = t.seconds;
        tone.amplitude = 0.3;
        if (!datakit::addMusicTrack(&pak, t.name, tone)) {
            *error = std::string("cannot add ") + t.name + " to pak/musicq7.pak";
            return false;
        }
    }
    if (!pak.write(out + "/pak/musicq7.pak")) {
        *error = "cannot write " + out + "/pak/musicq7.pak";
        return false;
    }
    if (!writeSampleMovie(out, "trailers/stngf", 0, 440.0) || !writeSampleMovie(out, "trailers/stngc", 5, 550.0)) {
        *error = "cannot write the start-up movies under " + out + "/trailers";
        return false;
    }
    if (!writeSampleMovie(out, "trailers/ovfin", 9, 330.0)) {   // the front end's attract trailer
        *error = "cannot write the attract trailer under " + out + "/trailers";
        return false;
    }
    return true;
}

}  // namespace mkdata
