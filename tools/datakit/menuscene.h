// The menu scene object's model: one quad a little in front of the front end's fixed camera,
// that fills its view (60 degrees high, 4:3) and shows the painted menu texture, whose
// 512 x 448 used area maps onto the whole quad. The texture itself is the game's render
// texture: the quad's material names none.
#pragma once
#include <array>
#include <string>

#include "datakit/model.h"

namespace datakit {

constexpr int MENU_SCENE_DEF = 943;
constexpr const char* MENU_SCENE_MODEL = "menuscene";
// Where the front end's camera stands; it looks at the origin, where the object stands.
constexpr std::array<float, 3> MENU_SCENE_EYE = {28.678f, 0.3075f, 7.5f};
constexpr float MENU_SCENE_DISTANCE = 1.0f;   // of the quad from the eye

ModelDesc menuSceneModel();
// Writes the model under `root` as the game looks for it (assets/q7/models/<name>/...).
bool writeMenuSceneModel(const std::string& root);

}  // namespace datakit
