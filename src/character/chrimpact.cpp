#include "character/chrimpact.h"

// Stand-in until characters react to objects that strike them.
void chrImpactKnock(PropRecord*, f32, f32, const Vector3*, const Vector3*) {}
