// Stand-ins for the kit's scrolling, clipping and drawing until they are built: panels do
// not scroll by themselves and nothing is drawn. A selection shown at once takes full
// highlight and its scroll target, and a reset scroll is back at the top.
#include "frontend/widget.h"

void widgetScrollStep(Widget*) {}
void widgetClip(Widget*) {}
void widgetScrollKeys(Widget*) {}
void widgetScrollToItem(Widget*, WidgetItem*) {}

void widgetShowSelection(Widget* w) {
    if (!w) return;
    if (w->selected) w->selected->highlight = 1.0f;
    w->scrollOffset = w->scrollTarget;
}

void widgetResetScroll(Widget* w) {
    if (!w) return;
    w->scrollOffset = w->scrollTarget = w->scrollPixels = 0.0f;
}

void widgetDraw(Widget*) {}
void widgetDrawRoot(Widget*) {}
void menuStyleDefaultBackground(Widget*) {}
