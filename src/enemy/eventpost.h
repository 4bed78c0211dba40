// Noticeable events posted at a point, and what made them (the posting calls of enemy/event.h).
#pragma once
#include "enemy/event.h"
