#include "character/chr.h"

#include "core/maths.h"
#include "props/prop.h"
#include "world/floor.h"

// Stand-in until characters keep their floor: the face under the character's position.
void* chrGetFloorInfo(PropRecord* chrProp) {
    if (!chrProp) return nullptr;
    const Vector3 p = {chrProp->position[0], chrProp->position[1], chrProp->position[2]};
    void* face = nullptr;
    u32 flags = 0;
    floorGetHeight(&p, 1.0f, 0.0f, &face, &flags, 0, 0);
    return face;
}
