// The kit's skinned figure: a 23-bone human of skeleton type 21 (one rigid box part per
// bone), its bind pose (animation 35, "human_23_bindpose.raw") and the animations it plays:
// standing, walking and running cycles, a quarter turn, a getting-up and a root-driven move.
#pragma once
#include "datakit/anim.h"
#include "datakit/dds.h"
#include "datakit/model.h"

#include <array>
#include <string>
#include <vector>

namespace datakit {

constexpr int FIGURE_BONES = 23;
constexpr int FIGURE_SKELETON_TYPE = 21;
constexpr float FIGURE_HIP_HEIGHT = 1.0f;
constexpr float FIGURE_BOX_HALF = 0.04f;     // the least half width of a part's box
constexpr float FIGURE_LIMB_FILL = 0.8f;     // a limb box's half width against its capsule radius
constexpr float FIGURE_STUB_LENGTH = 0.1f;   // the capsule of a bone without a child runs this far up
// Bones the pose corrections name: the spine and chest (aim and lean), the head and its jaw,
// the left forearm and hand (the powers' tremble); the hand prop, the toes and the right hand
// and forearm can be hidden.
constexpr int FIGURE_SPINE_BONE = 1, FIGURE_CHEST_BONE = 2, FIGURE_HEAD_BONE = 4, FIGURE_JAW_BONE = 21;
extern const char* const FIGURE_MODEL_NAME;  // "kitfigure"
// The jaw hinges inside the head and carries the chin, a box in front of the lower face. Its
// frame rests a quarter turn about the body's up axis, so its z axis runs across the face and a
// turn about z (the mouth's) drops the chin: in the bind pose and in every animation key.
constexpr float FIGURE_JAW_REST_TURN = 1.57079633f;  // radians about y
// A bone's rotation at rest (x, y, z, w): the jaw's quarter turn, none for the others.
std::array<float, 4> figureRestRotation(int bone);

// The figure's clothes: a 16 x 16 colour texture (A8R8G8B8, the full mip chain) of 4 x 4 texel
// cells, one per cloth, the cells row by row from the top left in the order below, unused cells
// black. Every face of a part takes the centre of its cloth's cell as its texture coordinate, so
// the filter stays inside the cell down to the 4 x 4 level. The skinned layout carries no vertex
// colour: the texture alone dresses the figure (its vertex colours are the neutral 0x80 grey).
constexpr uint32_t FIGURE_TEXTURE_ID = 0x20;  // "textures/000020.dds"
constexpr uint32_t FIGURE_TEXTURE_SIZE = 16, FIGURE_CELL_SIZE = 4;
enum FigureCloth : int {
    FIGURE_JACKET,    // chest, spine, arms and the hand prop: grey-blue
    FIGURE_TROUSERS,  // hips and legs: dark blue-grey
    FIGURE_SKIN,      // face, jaw and hands
    FIGURE_BOOTS,     // feet and toes: near black
    FIGURE_HAIR,      // the head's top, back and sides: dark brown
    FIGURE_NECK,      // the neck: shaded skin
    FIGURE_CLOTHS
};
// A cloth's colour, 0xAARRGGBB (opaque).
uint32_t figureClothColour(int cloth);
// The cloth of a part's face (faces: top, bottom, front (+z), back, right (+x), left).
int figureCloth(int bone, int face);
// The texture coordinate of a cloth: its cell's centre.
std::array<float, 2> figureClothUv(int cloth);
// The texture's top level.
DdsImage figureTexture();
// Writes it under the data folder `root` as "textures/000020.dds"; false when it cannot.
bool writeFigureTexture(const std::string& root);

// Parent bone of each bone (-1 for the root) and its offset from the parent at bind time.
const std::array<int, FIGURE_BONES>& figureParents();
const std::array<std::array<float, 3>, FIGURE_BONES>& figureBindOffsets();
// Bind-time model-space position of a bone (the offsets summed down the tree).
std::array<float, 3> figureBindPosition(int bone);

// The first child of a bone, -1 for none.
int figureFirstChild(int bone);
// The far end of bone `bone`'s capsule at bind time: its first child, else a short stub up
// (the jaw's runs forward and down to the chin).
std::array<float, 3> figureSegmentEnd(int bone);
// The radius of bone `bone`'s capsule, 0 for none.
float figureSegmentRadius(int bone);
// The box of part `bone` at bind time (model space): around its capsule's axis, a little
// inside the capsule's radius; a part without a capsule keeps a small cube at its bone.
void figureLimbBox(int bone, std::array<float, 3>* lo, std::array<float, 3>* hi);

// The model: part i is a box along bone i's limb, bone slot i, with a body zone and a capsule
// from bone i to its first child (the hands and toes: a short stub; the jaw: its chin); part 0 has one
// collision polygon (the box's top face) with its true normal. Its one texture row names
// FIGURE_TEXTURE_ID and every box is drawn with material 0 of that row.
ModelDesc figureModel();
// "assets/q7/models/kitfigure/win32/output/kitfigure.raw"
std::string figureModelFile();

// A bone's key at rest: its bind offset and rest rotation.
AnimKeyIn figureRestKey(int bone);
// Bind pose: one key per bone at rest.
AnimFileIn figureBindPose();

// The animations, by list base name.
AnimFileIn figureStand();         // "stand_j": looping, the root still
AnimFileIn figureWalk();          // "walk": looping 61 frames, root +1.0 z per cycle
AnimFileIn figureRun();           // "run": looping 41 frames, root +1.0 z per cycle, packed keys
AnimFileIn figureTurn();          // "turn90_l1": the root turns 90 degrees about y
AnimFileIn figureGetUp();         // "guphalf": the root rises from 0.5 to 1.0
AnimFileIn figureRootDriven();    // "kitrootmove": the root moves 2.0 along x
// A looping cycle of `frames` frames whose root travels (dx, dz) per cycle, the limbs swinging
// by `swing`; and a one-shot whose root moves (dx, dy, dz) over `frames` frames.
AnimFileIn figureMoveCycle(int frames, float dx, float dz, float swing);
AnimFileIn figureMoveOnce(int frames, float dx, float dy, float dz);
constexpr float FIGURE_CYCLE_TRAVEL = 1.0f;
constexpr float FIGURE_ROOT_MOVE = 2.0f;

// Their markers: walk mask 2 at 10 and 40, run mask 2 at 5 and 25, the turn mask 256 at 20.
std::vector<AnimMarkerBlock> figureMarkers();
// Every animation above as (base name, file).
std::vector<std::pair<std::string, AnimFileIn>> figureAnims();

}  // namespace datakit
