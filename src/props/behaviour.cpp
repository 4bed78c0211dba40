#include "props/behaviour.h"

// Stand-ins until the object behaviours are built: a prop keeps the core's defaults.
void propInstallJolt(PropRecord*, i32) {}
void propInstallSwing(PropRecord*, i32) {}
void propInstallCloth(PropRecord*, i32) {}
void propInstallSwing2(PropRecord*, i32) {}
void propInstallJoltEmitter(PropRecord*, i32) {}
void propInstallJet(PropRecord*, i32) {}
void propInstallPhysics(PropRecord*, i32) {}
void propInstallBreakable(PropRecord*, i32) {}
void propInstallBreakablePhysics(PropRecord*, i32) {}
void propInstallFloater(PropRecord*, i32) {}
void propInstallHum(PropRecord*, i32) {}
void propInstallExplosivePhysics(PropRecord*, i32) {}
void propInstallExplosive(PropRecord*, i32) {}
