#include "mkdata/sample_anim.h"

#include "datakit/anim.h"
#include "datakit/datakit.h"
#include "datakit/pak.h"

#include <cmath>

namespace mkdata {

namespace {

constexpr int HUMAN_BONES = 23;

// A turn on the spot: the root yaw goes from 0 to `degrees` over the keys.
datakit::AnimFileIn turn(float degrees) {
    datakit::AnimFileIn in = datakit::animSimple(HUMAN_BONES, 9, 4, 0.0f);
    for (int k = 0; k < 9; ++k) in.rootYaw.push_back(degrees * 0.017453292f * static_cast<float>(k) / 8.0f);
    return in;
}

// A gun pose: one key per bone, compressed.
datakit::AnimFileIn pose() {
    datakit::AnimFileIn in = datakit::animSimple(HUMAN_BONES, 1);
    in.compressed = true;
    for (datakit::AnimChannelIn& ch : in.channels) ch.type = 0;
    return in;
}

bool writePak(const std::string& path, const datakit::PakWriter& pak, std::string* error) {
    if (pak.write(path)) return true;
    *error = "cannot write " + path;
    return false;
}

}  // namespace

bool writeSampleAnimPaks(const std::string& out, std::string* error) {
    if (!datakit::makeDirs(out + "/pak/anim/gun")) {
        *error = "cannot make " + out + "/pak/anim/gun";
        return false;
    }
    datakit::PakWriter skel;
    for (const auto& m : datakit::animSkelMembers()) skel.add(m.first, m.second);

    // The main pack: standing, walking and running cycles and the turns, each under the
    // name its list gives it.
    datakit::PakWriter main;
    datakit::AnimFileIn stand = datakit::animSimple(HUMAN_BONES, 16, 8, 0.0f);
    main.add(datakit::animMemberName("stand_j"), datakit::writeAnim(stand));
    datakit::AnimFileIn walk = datakit::animSimple(HUMAN_BONES, 9, 4, 0.125f);
    walk.header = datakit::ANIM_ANRS;
    main.add(datakit::animMemberName("walk"), datakit::writeAnim(walk));
    datakit::AnimFileIn run = datakit::animSimple(HUMAN_BONES, 7, 3, 0.25f);
    run.header = datakit::ANIM_BARE;
    for (datakit::AnimChannelIn& ch : run.channels) ch.type = 11;
    main.add(datakit::animMemberName("run"), datakit::writeAnim(run));
    main.add(datakit::animMemberName("turn90_l"), datakit::writeAnim(turn(90)));
    main.add(datakit::animMemberName("turn90_r"), datakit::writeAnim(turn(-90)));
    main.add(datakit::animMemberName("45acw"), datakit::writeAnim(turn(45)));
    main.add(datakit::animMemberName("45cw"), datakit::writeAnim(turn(-45)));
    // Foot-down markers of the cycles, the turn point of the quarter turns.
    main.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText({
        {"walk.raw", {{0, 1}, {16, 2}}},
        {"run.raw", {{0, 1}, {9, 2}}},
        {"turn90_l.raw", {{16, 256}}},
        {"turn90_r.raw", {{16, 256}}},
    }));

    datakit::PakWriter misc;
    misc.add(datakit::animMemberName("2gnlow"), datakit::writeAnim(pose()));
    misc.add(datakit::animMemberName("1hand"), datakit::writeAnim(pose()));

    return writePak(out + "/pak/anim/skelq7.pak", skel, error) && writePak(out + "/pak/anim/animq7.pak", main, error) &&
           writePak(out + "/pak/anim/gun/misc.pak", misc, error);
}

}  // namespace mkdata
