// Object behaviours: the creation callbacks that the prop table's create indices name.
#pragma once
#include "core/types.h"

// Thirteen callbacks that share one signature, so that they can stand side by side in a table and
// be called alike; their bodies in behaviour.cpp are empty, and calling one leaves the prop as it
// was.
struct PropRecord;

void propInstallJolt(PropRecord* prop, i32 arg);
void propInstallSwing(PropRecord* prop, i32 arg);
void propInstallCloth(PropRecord* prop, i32 arg);
void propInstallSwing2(PropRecord* prop, i32 arg);
void propInstallJoltEmitter(PropRecord* prop, i32 arg);
void propInstallJet(PropRecord* prop, i32 arg);
void propInstallPhysics(PropRecord* prop, i32 arg);
void propInstallBreakable(PropRecord* prop, i32 arg);
void propInstallBreakablePhysics(PropRecord* prop, i32 arg);
void propInstallFloater(PropRecord* prop, i32 arg);
void propInstallHum(PropRecord* prop, i32 arg);
void propInstallExplosivePhysics(PropRecord* prop, i32 arg);
void propInstallExplosive(PropRecord* prop, i32 arg);
