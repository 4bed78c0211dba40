// Until the start-item table is built: no entry names an item, so nothing is given.
#include "props/propstartitems.h"

void propGiveStartItem(PropRecord*, i32) {}
