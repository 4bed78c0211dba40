// Models: the collision records of a model part and the vertex fetch that reads their
// positions (their layouts belong to geometry, which reads them).
#pragma once
#include "core/geomtypes.h"
