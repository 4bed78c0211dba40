// Until the AI's target return is built: the character keeps whatever it was doing.
#include "enemy/aireturn.h"

void aiReturnToTarget(PropRecord*, i32) {}
