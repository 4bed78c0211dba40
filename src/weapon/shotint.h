// Inside the projectile module: helpers its files share.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// The player whose character is `object`, or null.
PlayerRecord* shotPlayerOfObject(const PropRecord* object);
