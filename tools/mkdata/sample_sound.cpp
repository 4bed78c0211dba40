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
    // The in-game menus and the quick-select: open, move, choose, close and equip, the menu
    // chime, and the camera-mode click.
    {2899, "sound/q7/menu_open.vag", 520.0, 0.12, 0},
    {2900, "sound/q7/menu_move.vag", 700.0, 0.05, 0},
    {2901, "sound/q7/menu_choose.vag", 620.0, 0.1, 0},
    {2902, "sound/q7/menu_equip.vag", 440.0, 0.14, 0},
    {2948, "sound/q7/menu_chime.vag", 560.0, 0.3, 0},
    {5028, "sound/q7/camera_click.vag", 960.0, 0.04, 0},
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
    // Ricochets and the impact sounds of the surfaces' sound classes.
    {2859, "sound/q7/ric1.vag", 1900.0, 0.12, 0},  {2860, "sound/q7/ric2.vag", 2000.0, 0.12, 0},
    {2861, "sound/q7/ric3.vag", 2100.0, 0.12, 0},  {2862, "sound/q7/ric4.vag", 2200.0, 0.12, 0},
    {2863, "sound/q7/ric5.vag", 2300.0, 0.12, 0},  {2864, "sound/q7/ric6.vag", 2400.0, 0.12, 0},
    {2865, "sound/q7/ric7.vag", 2500.0, 0.12, 0},  {2866, "sound/q7/ric8.vag", 2600.0, 0.12, 0},
    {2867, "sound/q7/ric9.vag", 2700.0, 0.12, 0},  {2868, "sound/q7/ric10.vag", 2800.0, 0.12, 0},
    {2869, "sound/q7/ric11.vag", 1850.0, 0.1, 0},  {2870, "sound/q7/ric12.vag", 1950.0, 0.1, 0},
    {2871, "sound/q7/ric13.vag", 2050.0, 0.1, 0},  {2872, "sound/q7/ric14.vag", 2150.0, 0.1, 0},
    {2873, "sound/q7/ric15.vag", 2250.0, 0.1, 0},  {2874, "sound/q7/ric16.vag", 2350.0, 0.1, 0},
    {2875, "sound/q7/ric17.vag", 2450.0, 0.1, 0},  {2876, "sound/q7/ric18.vag", 2550.0, 0.1, 0},
    {2877, "sound/q7/ric19.vag", 2650.0, 0.1, 0},  {2878, "sound/q7/ric20.vag", 2750.0, 0.1, 0},
    {SAMPLE_SOUND_SIREN, "sound/q7/siren.vag", 620.0, 1.5, 0},
    {SAMPLE_SOUND_SIREN_INVESTIGATE, "sound/q7/siren_low.vag", 440.0, 1.5, 0},
    {SAMPLE_SOUND_ALARM_STING, "sound/q7/alarm_sting.vag", 250.0, 0.7, 0},
    {SAMPLE_SOUND_PA_ALARM, "sound/q7/pa_alarm.vag", 300.0, 1.2, 0},
    // The terminals: the mouse button down and up, the typing that runs while a page is typed
    // out, the three entry beeps and the information device's button.
    {2728, "sound/q7/term_click_down.vag", 1400.0, 0.03, 0},
    {2729, "sound/q7/term_click_up.vag", 1100.0, 0.03, 0},
    {2730, "sound/q7/term_typing.vag", 2400.0, 4.0, 0},
    {2732, "sound/q7/term_beep1.vag", 880.0, 0.06, 0},
    {2733, "sound/q7/term_beep2.vag", 990.0, 0.06, 0},
    {2734, "sound/q7/term_beep3.vag", 1100.0, 0.06, 0},
    {2735, "sound/q7/pda_click_down.vag", 1500.0, 0.03, 0},
    // The player's grunts when a walk to a point gets stuck, and the vent: pushed in while
    // crawling, and climbed into.
    {116, "sound/q7/grunt1.vag", 150.0, 0.2, 0},
    {117, "sound/q7/grunt2.vag", 135.0, 0.2, 0},
    {2768, "sound/q7/vent_get_in.vag", 240.0, 0.4, 0},
    {2769, "sound/q7/vent_push.vag", 200.0, 0.3, 0},
    {2736, "sound/q7/pda_click_up.vag", 1200.0, 0.03, 0},
    // The sample guns: the rifle's shot on each side, the pistol's shot, the magazine going
    // in and the gun coming out of its holster.
    {2820, "sound/q7/rifle_shot_left.vag", 95.0, 0.45, 0},
    {2821, "sound/q7/rifle_shot_right.vag", 105.0, 0.45, 0},
    {2826, "sound/q7/pistol_shot.vag", 160.0, 0.2, 0},
    {2846, "sound/q7/reload_click.vag", 1300.0, 0.06, 0},
    {2881, "sound/q7/gun_draw.vag", 420.0, 0.15, 0},
    // The medical facility: a hanging monitor's rope creaking as it swings, the office chair's
    // two squeaks as it turns back, the ceiling fan's tick and the lift's arrival chime.
    {126, "sound/q7/rope_creak.vag", 210.0, 0.5, 0},
    {431, "sound/q7/chair_squeak1.vag", 760.0, 0.15, 0},
    {432, "sound/q7/fan_tick.vag", 1600.0, 0.02, 0},
    {433, "sound/q7/chair_squeak2.vag", 680.0, 0.18, 0},
    {434, "sound/q7/lift_chime.vag", 1046.0, 0.6, 0},
};

// The impact sounds of the surfaces' sound classes 2951..2985 (2971 is the body hit): short
// knocks, each a little lower than the last; and the powers' sounds.
std::vector<SampleSound> withImpactSounds() {
    static std::vector<std::string> names;
    std::vector<SampleSound> all(std::begin(SAMPLE_SOUNDS), std::end(SAMPLE_SOUNDS));
    names.clear();
    for (int id = 2951; id <= 2985; ++id) names.push_back("sound/q7/impact" + std::to_string(id - 2950) + ".vag");
    for (int id = 2951; id <= 2985; ++id)
        all.push_back({id, names[static_cast<size_t>(id - 2951)].c_str(), 900.0 - 15.0 * (id - 2951), 0.09, 0});
    // The powers' sounds 141..171: soft hums for the loops (loaded with the power they serve),
    // short chimes for the rest.
    static std::vector<std::string> powerNames;
    powerNames.clear();
    for (int id = 141; id <= 171; ++id) powerNames.push_back("sound/q7/power" + std::to_string(id) + ".vag");
    struct Loop {
        int id, power;
    };
    const Loop loops[] = {{145, 0}, {171, 0}, {163, 2}, {147, 5}, {149, 3}, {168, 4}, {146, 0}};  // 146: a door held
    for (int id = 141; id <= 171; ++id) {
        uint32_t flags = 0;
        double seconds = 0.25;
        for (const Loop& l : loops)
            if (l.id == id) {
                flags = 0x10u | 0x800u | static_cast<uint32_t>(l.power) << 24;  // looped, needs the power
                seconds = 1.0;
            }
        all.push_back({id, powerNames[static_cast<size_t>(id - 141)].c_str(), 180.0 + 12.0 * (id - 141), seconds, flags});
    }
    // A shaken camera's two rattles.
    all.push_back({377, "sound/q7/rattle1.vag", 1400.0, 0.08, 0});
    all.push_back({378, "sound/q7/rattle2.vag", 1250.0, 0.08, 0});
    return all;
}

}  // namespace

bool writeSampleSounds(const std::string& out, std::string* error) {
    datakit::SoundDataWriter defs;
    datakit::PakWriter pak;
    for (const SampleSound& s : withImpactSounds()) {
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
