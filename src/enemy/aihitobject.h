// What a character does when a prop under rigid-body motion strikes it.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

// speed: the impact speed (negative, along the contact normal).
void aiHitByObject(PropRecord* chrObject, PropRecord* prop, f32 speed, const Vector3* hitPos, const Vector3* normal,
                   const Vector3* contact);
