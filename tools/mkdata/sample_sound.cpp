#include "mkdata/sample_sound.h"

#include "datakit/pak.h"
#include "datakit/sounddata.h"
#include "datakit/vorbis.h"

namespace mkdata {

namespace {

struct SampleSound {
    int id;
    const char* sample;   // as the definitions name it
    double frequency;
    double seconds;
    uint32_t flags;
};

const SampleSound SAMPLE_SOUNDS[] = {
    {2917, "sound/q7/timeup.vag", 330.0, 1.0, 0x2000},
    {2918, "sound/q7/minuteleft.vag", 660.0, 0.5, 0},
    {2919, "sound/q7/countdown.vag", 880.0, 0.15, 0},
    {SAMPLE_SOUND_DOOR_OPEN, "sound/q7/door_slide.vag", 180.0, 0.6, 0},
    {SAMPLE_SOUND_DOOR_CLOSE, "sound/q7/door_shut.vag", 110.0, 0.25, 0},
};

}  // namespace

bool writeSampleSounds(const std::string& out, std::string* error) {
    datakit::SoundDataWriter defs;
    datakit::PakWriter pak;
    for (const SampleSound& s : SAMPLE_SOUNDS) {
        datakit::VorbisTone tone;
        tone.channels = 1;
        tone.rate = 22050;
        tone.frequency = s.frequency;
        tone.seconds = s.seconds;
        std::string member = s.sample;
        member.replace(member.size() - 4, 4, ".ogg");
        if (!pak.add(member, datakit::vorbisTone(tone))) {
            *error = "cannot add " + member + " to pak/soundsq7.pak";
            return false;
        }
        datakit::SoundDataDef d;
        d.name = member;
        d.sample = defs.addSample(s.sample);
        d.flags = s.flags;
        d.rateCode = datakit::SOUNDDATA_RATE_22050;
        d.volume = 100;
        defs.set(s.id, d);
    }
    if (!defs.write(out + "/sound/sounddata") || !pak.write(out + "/pak/soundsq7.pak")) {
        *error = "cannot write the sample sounds under " + out;
        return false;
    }
    return true;
}

}  // namespace mkdata
