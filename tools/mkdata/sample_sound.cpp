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
    // Punches (2938..2941, and 2943, 2944 for the punch animations) and explosions.
    {2938, "sound/q7/punch1.vag", 140.0, 0.12, 0},
    {2939, "sound/q7/punch2.vag", 150.0, 0.12, 0},
    {2940, "sound/q7/punch3.vag", 160.0, 0.12, 0},
    {2941, "sound/q7/punch4.vag", 170.0, 0.12, 0},
    {2943, "sound/q7/punchhard1.vag", 110.0, 0.15, 0},
    {2944, "sound/q7/punchhard2.vag", 120.0, 0.15, 0},
    {2800, "sound/q7/explode1.vag", 55.0, 0.8, 0},
    {2801, "sound/q7/explode2.vag", 60.0, 0.8, 0},
    {2802, "sound/q7/explode3.vag", 65.0, 0.8, 0},
    {2803, "sound/q7/explode4.vag", 70.0, 0.8, 0},
    {2804, "sound/q7/explode5.vag", 75.0, 0.8, 0},
    {2805, "sound/q7/explode6.vag", 80.0, 0.8, 0},
    {SAMPLE_SOUND_SIREN, "sound/q7/siren.vag", 620.0, 1.5, 0},
    {SAMPLE_SOUND_SIREN_INVESTIGATE, "sound/q7/siren_low.vag", 440.0, 1.5, 0},
    {SAMPLE_SOUND_ALARM_STING, "sound/q7/alarm_sting.vag", 250.0, 0.7, 0},
    {SAMPLE_SOUND_PA_ALARM, "sound/q7/pa_alarm.vag", 300.0, 1.2, 0},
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
