// Stand-ins until doors and switches carry their records: none is offered to a use.
#include "props/propuse.h"

bool propDoorOffered(const PropRecord*) { return false; }
PropRecord* propDoorSwitchProp(const PropRecord*) { return nullptr; }
bool propDoorLeftToThirdPerson(const PropRecord*) { return true; }
bool propDoorUseRefused(const PropRecord*) { return true; }
bool propSwitchOffered(const PropRecord*, const PropRecord*) { return false; }
