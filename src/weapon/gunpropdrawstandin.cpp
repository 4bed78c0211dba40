// Until the held weapons' drawing is built, a weapon object draws as it stands.
#include "weapon/gunpropdraw.h"

void gunPropDrawHook(PropRecord*, i32) {}
