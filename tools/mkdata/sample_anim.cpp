#include "mkdata/sample_anim.h"

#include "datakit/anim.h"
#include "datakit/datakit.h"
#include "datakit/figure.h"
#include "datakit/figurehits.h"
#include "datakit/figurebody.h"
#include "datakit/figurehands.h"
#include "datakit/pak.h"

#include <array>
#include <cmath>

namespace mkdata {

namespace {

constexpr int HUMAN_BONES = 23;

// The figure's jaw keeps its rest frame in every key.
void jawAtRest(datakit::AnimFileIn& in) {
    const std::array<float, 4> rest = datakit::figureRestRotation(datakit::FIGURE_JAW_BONE);
    for (datakit::AnimKeyIn& k : in.channels[datakit::FIGURE_JAW_BONE].keys)
        for (int i = 0; i < 4; ++i) k.rot[i] = rest[static_cast<size_t>(i)];
}

// A turn on the spot: the kit figure standing in its bind pose, its root where the standing
// cycle keeps it, while the root yaw goes from 0 to `degrees` over the keys.
datakit::AnimFileIn turn(float degrees) {
    datakit::AnimFileIn in = datakit::figureMoveOnce(32, 0.0f, 0.0f, 0.0f);
    const size_t keys = in.keyFrames.size();
    for (size_t k = 0; k < keys; ++k)
        in.rootYaw.push_back(degrees * 0.017453292f * static_cast<float>(k) / static_cast<float>(keys - 1));
    return in;
}

// A gun pose: one key per bone, compressed.
datakit::AnimFileIn pose() {
    datakit::AnimFileIn in = datakit::animSimple(HUMAN_BONES, 1);
    jawAtRest(in);
    in.compressed = true;
    for (datakit::AnimChannelIn& ch : in.channels) ch.type = 0;
    return in;
}

// The player's cycles travel as far per cycle as the gait covers at its usual speed, so that
// they play near speed 1 at the walk (1.5 units a second) and the run (4 units a second).
// A body's own left is its +x: the strafes to the left travel +x.
std::vector<std::pair<std::string, datakit::AnimFileIn>> playerAnims() {
    using datakit::figureMoveCycle;
    using datakit::figureMoveOnce;
    const float d = 0.70710678f;  // the diagonal of a strafe at 45 degrees
    std::vector<std::pair<std::string, datakit::AnimFileIn>> out = {
        {"walk2910", figureMoveCycle(60, 0.0f, 1.5f, 0.5f)},
        {"injwlk", figureMoveCycle(60, 0.0f, 1.2f, 0.4f)},
        {"walkovercorpses_j", figureMoveCycle(60, 0.0f, 1.2f, 0.3f)},
        {"runmf2910", figureMoveCycle(40, 0.0f, 2.7f, 0.8f)},
        {"run2810", figureMoveCycle(40, 0.0f, 2.7f, 0.8f)},
        {"injrun", figureMoveCycle(40, 0.0f, 2.0f, 0.6f)},
        {"strafeforward", figureMoveCycle(60, 0.0f, 1.2f, 0.4f)},
        {"new_strafeback", figureMoveCycle(60, 0.0f, -1.2f, 0.4f)},
        {"new_strafeleft", figureMoveCycle(60, 1.2f, 0.0f, 0.4f)},
        {"new_straferight", figureMoveCycle(60, -1.2f, 0.0f, 0.4f)},
        {"45_strafeback_left", figureMoveCycle(60, 1.2f * d, -1.2f * d, 0.4f)},
        {"45_strafeback_right", figureMoveCycle(60, -1.2f * d, -1.2f * d, 0.4f)},
        {"45_strafeforw_left", figureMoveCycle(60, 1.2f * d, 1.2f * d, 0.4f)},
        {"45_strafeforw_right", figureMoveCycle(60, -1.2f * d, 1.2f * d, 0.4f)},
        {"crchrnnu311", figureMoveCycle(60, 0.0f, 1.0f, 0.3f)},
        {"Crouchbackward_NU_", figureMoveCycle(60, 0.0f, -0.8f, 0.3f)},
        {"Crouchstrafeleft_NU_", figureMoveCycle(60, 0.8f, 0.0f, 0.3f)},
        {"Crouchstraferight_NU_", figureMoveCycle(60, -0.8f, 0.0f, 0.3f)},
        {"Crouch_UX_", figureMoveCycle(60, 0.0f, 1.0f, 0.2f)},
        {"Crouchbackward_UX_", figureMoveCycle(60, 0.0f, -0.8f, 0.2f)},
        {"Crouchstrafeleft_UX_", figureMoveCycle(60, 0.8f, 0.0f, 0.2f)},
        {"Crouchstraferight_UX_", figureMoveCycle(60, -0.8f, 0.0f, 0.2f)},
        {"crawl", figureMoveCycle(80, 0.0f, 0.6f, 0.2f)},
        {"strfwd2910", figureMoveOnce(24, 0.0f, 0.0f, 0.4f)},
        {"rts311", figureMoveOnce(30, 0.0f, 0.0f, 0.5f)},
        {"runtocrch", figureMoveOnce(30, 0.0f, -0.3f, 0.5f)},
        {"crawltocrch", figureMoveOnce(30, 0.0f, 0.2f, 0.0f)},
        {"crawltostnd", figureMoveOnce(40, 0.0f, 0.5f, 0.0f)},
        {"crouchtostand", figureMoveOnce(20, 0.0f, 0.3f, 0.0f)},
        {"standtocrouch", figureMoveOnce(20, 0.0f, -0.3f, 0.0f)},
        {"jumpfence", figureMoveOnce(60, 0.0f, 0.0f, 1.0f)},
        // Hanging from a ledge: hand over hand to either side, tiring and letting go.
        {"hng_go_le", figureMoveCycle(48, 0.6f, 0.0f, 0.2f)},
        {"hng_go_ri", figureMoveCycle(48, -0.6f, 0.0f, 0.2f)},
        {"hng_to_tiredhng", figureMoveOnce(30, 0.0f, -0.1f, 0.0f)},
        {"tiredrop", figureMoveOnce(20, 0.0f, -0.5f, 0.0f)},
        // Ladders: a rung of 0.5 a step with either hand leading, getting on and off at both ends.
        {"l_r_up", figureMoveOnce(30, 0.0f, 0.5f, 0.0f)},
        {"r_l_up", figureMoveOnce(30, 0.0f, 0.5f, 0.0f)},
        {"l_r_down", figureMoveOnce(30, 0.0f, -0.5f, 0.0f)},
        {"r_l_down", figureMoveOnce(30, 0.0f, -0.5f, 0.0f)},
        {"on_bot", figureMoveOnce(30, 0.0f, 0.25f, 0.2f)},
        {"on_top_j", figureMoveOnce(40, 0.0f, -0.75f, -0.4f)},
        {"on_topflush", figureMoveOnce(40, 0.0f, -0.75f, -0.4f)},
        // Off at the top: up from the last rung onto the floor above and a step over the edge.
        {"off_bot", figureMoveOnce(30, 0.0f, -0.25f, -0.2f)},
        {"r_off_bot", figureMoveOnce(30, 0.0f, -0.25f, -0.2f)},
        {"off_top", figureMoveOnce(40, 0.0f, 0.95f, 1.0f)},
        {"r_off_top", figureMoveOnce(40, 0.0f, 0.95f, 1.0f)},
        {"off_topflush", figureMoveOnce(40, 0.0f, 0.95f, 1.0f)},
        {"r_off_topflush", figureMoveOnce(40, 0.0f, 0.95f, 1.0f)},
        {"slidestopl", figureMoveOnce(20, 0.0f, 0.0f, 0.0f)},
        // Climbing up onto a ledge of each height the climbing edges offer (crouched at the top
        // for the "crch" ones), jumping off a ladder, and getting on and off a hang edge.
        {"guphalf", figureMoveOnce(30, 0.0f, 0.5f, 0.5f)},
        {"gupone", figureMoveOnce(40, 0.0f, 1.0f, 0.6f)},
        {"guponeandquart", figureMoveOnce(45, 0.0f, 1.25f, 0.6f)},
        {"guponeandhalf", figureMoveOnce(50, 0.0f, 1.5f, 0.6f)},
        {"guptwo", figureMoveOnce(60, 0.0f, 2.0f, 0.6f)},
        {"guptwoandquart", figureMoveOnce(65, 0.0f, 2.25f, 0.6f)},
        {"guponeandquartcrch", figureMoveOnce(45, 0.0f, 1.25f, 0.6f)},
        {"guptwocrch", figureMoveOnce(60, 0.0f, 2.0f, 0.6f)},
        {"guptwoandquartcrch", figureMoveOnce(65, 0.0f, 2.25f, 0.6f)},
        {"jumpoff", figureMoveOnce(30, 0.0f, -0.3f, -0.6f)},
        {"grnd_hng", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)},
        {"std_hng_bar", figureMoveOnce(40, 0.0f, -1.5f, 0.4f)},
        {"std_hng_nobar", figureMoveOnce(40, 0.0f, -1.5f, 0.4f)},
        {"crch_std_hng", figureMoveOnce(40, 0.0f, -1.2f, 0.4f)},
        {"hng_std_bar", figureMoveOnce(50, 0.0f, 1.5f, 0.5f)},
        {"hng_std_nobar", figureMoveOnce(50, 0.0f, 1.5f, 0.5f)},
        {"hng_std_crch", figureMoveOnce(50, 0.0f, 1.5f, 0.5f)},
        {"attack_crch", figureMoveOnce(40, 0.0f, 1.5f, 0.5f)},
        {"attack_nobar", figureMoveOnce(40, 0.0f, 1.5f, 0.5f)},
        {"swingdrop", figureMoveOnce(30, 0.0f, -0.5f, 0.3f)},
        // Picking a body up, carrying it and turning on the spot while crawling.
        {"apickupfront", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        {"apickupback", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        // Putting it down in front, or behind with a wall ahead.
        {"adrop", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        {"adropback", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        {"acarry", figureMoveCycle(60, 0.0f, 1.0f, 0.3f)},
        {"bcarry", figureMoveCycle(60, 0.0f, 1.0f, 0.1f)},
        {"crawlACW", figureMoveCycle(80, 0.0f, 0.0f, 0.2f)},
        {"crawlCW", figureMoveCycle(80, 0.0f, 0.0f, 0.2f)},
        // Channelling a power: healing standing and crouched (start, loop, ends), the blast.
        {"psyhlstrt", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        {"psyhllp", figureMoveCycle(60, 0.0f, 0.0f, 0.1f)},
        {"psyhlend", figureMoveOnce(48, 0.0f, 0.0f, 0.0f)},
        {"psyhlend_fast", figureMoveOnce(20, 0.0f, 0.0f, 0.0f)},
        {"crouchheal_start", figureMoveOnce(40, 0.0f, -0.3f, 0.0f)},
        {"crouchheal_loop", figureMoveCycle(60, 0.0f, 0.0f, 0.1f)},
        {"crouchheal_end", figureMoveOnce(24, 0.0f, 0.3f, 0.0f)},
        {"crouchheal_end_long", figureMoveOnce(48, 0.0f, 0.3f, 0.0f)},
        {"psyarea", figureMoveOnce(40, 0.0f, 0.0f, 0.0f)},
        // Quick aims from the hip to either side, standing and crouched, the knife throws and
        // the pop-ups out of cover, and the throw of a knife.
        {"sac_lftaim", figureMoveOnce(24, 0.0f, 0.0f, 0.0f)},
        {"sac_ritaim", figureMoveOnce(24, 0.0f, 0.0f, 0.0f)},
        {"sac_lftcrchaim", figureMoveOnce(24, 0.0f, 0.0f, 0.0f)},
        {"sac_ritcrchaim", figureMoveOnce(24, 0.0f, 0.0f, 0.0f)},
        {"sac_ritknife", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)},
        {"sac_lftknife", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)},
        {"wcstnd_popuploophi", figureMoveCycle(40, 0.0f, 0.0f, 0.0f)},
        {"tknife_throw", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)},
    };
    for (const char* name : {"injstnd", "Crouch_NU_Stand_", "Crouch_UX_Stand_", "crawlstill", "drop_land", "landlow",
                             "rundeath", "landdie", "hng_still", "tiredhng", "slide", "acarrystill", "bcarrystill",
                             "l_still", "r_still"})
        out.push_back({name, datakit::figureStand()});
    return out;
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
    // The player's locomotion: its walks, runs, strafes, crouched and crawling gaits, starts and
    // stops, idles and postures, landings, and the fence vault.
    for (const auto& [name, in] : playerAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Reaching for the swinging doors, the vents and the wardrobe's door, and standing hidden
    // in the wardrobe.
    for (const auto& [name, in] : datakit::figureHandAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Pressing, pulling and grabbing: the switches' reaches and the shield grab.
    for (const auto& [name, in] : datakit::figureUseAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    main.add(datakit::animMemberName("in_cabinet_still_left"), datakit::writeAnim(datakit::figureStand()));
    // The guards' fight: stepping sideways round the target with the gun up, the ready stance,
    // the strikes with the gun, and the radio at the ear (lifted, held while talking, lowered).
    // A body's own left is its +x.
    main.add(datakit::animMemberName("circ_left"), datakit::writeAnim(datakit::figureMoveCycle(60, 1.0f, 0.0f, 0.3f)));
    main.add(datakit::animMemberName("circ_right"), datakit::writeAnim(datakit::figureMoveCycle(60, -1.0f, 0.0f, 0.3f)));
    main.add(datakit::animMemberName("stnd_ready"), datakit::writeAnim(datakit::figureStand()));
    // A fighting guard's own walk and run (without them he could not set off once he fights).
    main.add(datakit::animMemberName("melee_walk"), datakit::writeAnim(datakit::figureWalk()));
    main.add(datakit::animMemberName("melee_run"), datakit::writeAnim(datakit::figureRun()));
    for (const char* name : {"e_block_pwhip", "pistolwhiprifle"})
        main.add(datakit::animMemberName(name), datakit::writeAnim(datakit::figureMoveOnce(40, 0.0f, 0.0f, 0.2f)));
    main.add(datakit::animMemberName("radstart"), datakit::writeAnim(datakit::figureMoveOnce(30, 0.0f, 0.0f, 0.0f)));
    main.add(datakit::animMemberName("radmidloop"), datakit::writeAnim(datakit::figureMoveCycle(90, 0.0f, 0.0f, 0.05f)));
    main.add(datakit::animMemberName("radend"), datakit::writeAnim(datakit::figureMoveOnce(30, 0.0f, 0.0f, 0.0f)));
    // Bodies: lying, falling, landing and being put down.
    for (const auto& [name, in] : datakit::figureBodyAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Falling dead.
    for (const auto& [name, in] : datakit::figureDeathAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Flinching when hit.
    for (const auto& [name, in] : datakit::figureHitAnims()) main.add(datakit::animMemberName(name), datakit::writeAnim(in));
    // Foot-down markers of the cycles, the turn points of the turns.
    std::vector<datakit::AnimMarkerBlock> markers = datakit::figureMarkers();
    markers.push_back({"melee_walk.raw", {{10, 2}, {40, 2}}});
    markers.push_back({"melee_run.raw", {{5, 2}, {25, 2}}});
    markers.push_back({"turn90_l.raw", {{16, 256}}});
    markers.push_back({"turn90_r.raw", {{16, 256}}});
    // The vault's body reaches the far side at frame 30, where it lets the player go.
    markers.push_back({"jumpfence.raw", {{30, 0x1000}}});
    // The gun strikes reach their target between frames 15 and 25.
    markers.push_back({"e_block_pwhip.raw", {{15, 0x200}, {25, 4}}});
    markers.push_back({"pistolwhiprifle.raw", {{15, 0x200}, {25, 4}}});
    // Each hand takes hold of the ledge again once a half cycle.
    markers.push_back({"hng_go_le.raw", {{12, 0x20}, {36, 0x20}}});
    markers.push_back({"hng_go_ri.raw", {{12, 0x20}, {36, 0x20}}});
    for (const datakit::AnimMarkerBlock& b : datakit::figureHandMarkers()) markers.push_back(b);
    // The healing start commits at its middle (before it a release cancels it); the blast lets
    // its power go at its middle.
    markers.push_back({"psyhlstrt.raw", {{20, 0x800}}});
    markers.push_back({"psyarea.raw", {{20, 0x20}}});
    for (const datakit::AnimMarkerBlock& b : datakit::figureDeathMarkers()) markers.push_back(b);
    for (const datakit::AnimMarkerBlock& b : datakit::figureBodyMarkers()) markers.push_back(b);
    main.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText(markers));

    datakit::PakWriter misc;
    misc.add(datakit::animMemberName("2gnlow"), datakit::writeAnim(pose()));
    misc.add(datakit::animMemberName("1hand"), datakit::writeAnim(pose()));

    return writePak(out + "/pak/anim/skelq7.pak", skel, error) && writePak(out + "/pak/anim/animq7.pak", main, error) &&
           writePak(out + "/pak/anim/gun/misc.pak", misc, error);
}

}  // namespace mkdata
