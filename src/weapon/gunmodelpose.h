// The weapons code's adjustment of a held model (objects of type 16) after its pose.
#pragma once

struct PropRecord;

void gunModelPose(PropRecord* object);
