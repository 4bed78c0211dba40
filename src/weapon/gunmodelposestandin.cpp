// Until held models are adjusted after their pose, the pose is left as it is.
#include "weapon/gunmodelpose.h"

void gunModelPose(PropRecord*) {}
