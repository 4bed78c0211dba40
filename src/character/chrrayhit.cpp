// Stand-ins until the characters' bodies answer rays: no body is hit.
#include "character/chrrayhit.h"

i32 chrRayHitTest(PropRecord*, const Vector3*, const Vector3*, i32, i32, Vector3*, Vector3*, i32) { return 0; }
void chrCommitHitPart(u32) {}
