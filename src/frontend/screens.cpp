#include "frontend/screens.h"

#include "frontend/frontend.h"
#include "frontend/widget.h"

namespace {

// Until the menu screens are built each row opens an empty panel in the middle of the menus
// (a spacer gives it its height, so that it is shown).
void screenStandInBuild(Widget*) {
    widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
    widgetAddSpacer(30.0f);
    widgetEndPanel();
}

const ScreenClass STAND_IN = {screenStandInBuild, nullptr, nullptr, nullptr};

}  // namespace

const ScreenClass frontendScreenTable[FRONTEND_SCREEN_COUNT] = {
    STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN,
    STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN,
    STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN, STAND_IN,
};

void frontendOpenProfileScreen() { widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[SCREEN_PROFILE]); }
