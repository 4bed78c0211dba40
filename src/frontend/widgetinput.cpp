// Stand-ins for the kit's input half until it is built: the menu keys are not read, the
// pointer does not move, and navigation and activation do nothing.
#include "frontend/widget.h"

void widgetReadInput(Widget*) {}
void widgetPointerUpdate(Widget*) {}
void widgetNavigate(Widget*) {}
void widgetPageKey(Widget*) {}
void widgetActivate(Widget*) {}
