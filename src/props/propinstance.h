// Model instances made for an object from another definition (a character's lower-detail
// models), and what the character core asks of the pickups.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;
struct ModelInstance;
struct PropRecord;

// Loads the definition's model when needed and makes an instance of it for the object; null
// when the definition is outside the table, has no model or no instance is free.
ModelInstance* propMakeModelInstance(PropRecord* object, i32 definition);
// A door's flag word and its object, as the character passages ask for them.
#include "props/door.h"
#include "props/pickup.h"  // pickupEnableGunPage
