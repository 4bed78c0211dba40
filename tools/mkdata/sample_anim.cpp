#include "mkdata/sample_anim.h"

#include "datakit/anim.h"
#include "datakit/datakit.h"
#include "datakit/figure.h"
#include "datakit/figurebody.h"
#include "datakit/figurehands.h"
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

    // The main pack: the kit figure's standing, walking and running cycles, its quarter turn
    // and getting-up, and the turns on the spot, each under the name its list gives it.
    datakit::PakWriter main;
    for (const auto& [name, in] : datakit::figureAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    main.add(datakit::animMemberName("turn90_l"), datakit::writeAnim(turn(90)));
    main.add(datakit::animMemberName("turn90_r"), datakit::writeAnim(turn(-90)));
    main.add(datakit::animMemberName("45acw"), datakit::writeAnim(turn(45)));
    main.add(datakit::animMemberName("45cw"), datakit::writeAnim(turn(-45)));
    // The patrol walk with its crowd-walk partner, the starts of a walk from standing, and the
    // fall and the landing: the kit figure's walking and standing cycles again.
    for (const char* name : {"patrol_walk", "scrdwalk", "standtowalk_j", "standtowalkleft", "standtowalkright",
                             "standtowalk180", "standtowalk180_2", "standtowalk180_3"})
        main.add(datakit::animMemberName(name), datakit::writeAnim(datakit::figureWalk()));
    main.add(datakit::animMemberName("falling_q7"), datakit::writeAnim(datakit::figureStand()));
    main.add(datakit::animMemberName("land_j"), datakit::writeAnim(datakit::figureStand()));
    // Reaching for the swinging doors, the vents and the wardrobe's door, and standing hidden
    // in the wardrobe.
    for (const auto& [name, in] : datakit::figureHandAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    main.add(datakit::animMemberName("in_cabinet_still_left"), datakit::writeAnim(datakit::figureStand()));
    // Bodies: lying, falling, landing and being put down.
    for (const auto& [name, in] : datakit::figureBodyAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Foot-down markers of the cycles, the turn points of the turns.
    std::vector<datakit::AnimMarkerBlock> markers = datakit::figureMarkers();
    markers.push_back({"turn90_l.raw", {{16, 256}}});
    markers.push_back({"turn90_r.raw", {{16, 256}}});
    for (const datakit::AnimMarkerBlock& b : datakit::figureHandMarkers()) markers.push_back(b);
    main.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText(markers));

    datakit::PakWriter misc;
    misc.add(datakit::animMemberName("2gnlow"), datakit::writeAnim(pose()));
    misc.add(datakit::animMemberName("1hand"), datakit::writeAnim(pose()));

    return writePak(out + "/pak/anim/skelq7.pak", skel, error) && writePak(out + "/pak/anim/animq7.pak", main, error) &&
           writePak(out + "/pak/anim/gun/misc.pak", misc, error);
}

}  // namespace mkdata
