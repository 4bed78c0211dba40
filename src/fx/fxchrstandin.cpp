/*
 * Empty bodies satisfy the interface, so these calls leave a character's state untouched.
 */
#include "fx/fxchrstandin.h"

void fxChrUpdate(ChrRecord*) {}
void fxChrReset(ChrRecord*) {}
void fxChrExtinguish(ChrRecord*) {}
