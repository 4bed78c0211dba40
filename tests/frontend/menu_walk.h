// A walk through the front-end menus from fed host input: level 101 from its title, the shown
// screen, an item chosen with the pointer and Return, typed characters, and a new profile typed
// into the profile list's name entry.
#pragma once
#include "boss/flow_fixture.h"

#include "core/gui.h"
#include "frontend/frontend.h"
#include "frontend/profilescreen.h"
#include "frontend/widget.h"

#include <cstring>
#include <string>

class MenuWalk : public FlowTest {
protected:
    static constexpr u8 KEY_TAB = 15;   // JOY_START in the default bindings: a confirm key of the messages

    // Level 101 from its first entry: the title, left with Tab, then the list of profiles
    // shown long enough that it takes presses.
    void enterMenus() {
        startLevel(setupFor(LEVEL_MENUS));
        enterFromTitle();
    }
    // The title of a menus level already started, left with Tab.
    void enterFromTitle() {
        runFrames(1);
        runFrames({flowKeyDown(KEY_TAB), flowKeyUp(KEY_TAB)});
        runFrames(40);
    }
    static Widget* shown() { return frontendGetRoot()->focus; }
    static const ScreenClass* shownRow() { return shown() ? shown()->row.get() : nullptr; }

    // The pointer over an item of the shown screen, Return pressed and let go.
    void choose(i32 id) {
        Widget* w = shown();
        ASSERT_NE(w, nullptr);
        WidgetItem* it = widgetFindItem(w, id);
        ASSERT_NE(it, nullptr) << "no item " << id;
        f32 r[4];
        widgetItemPixelRect(w, it, r);
        guiSetCursorPixel((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f);
        pressReturn();
    }
    // Return pressed and let go where the pointer is.
    void pressReturn() {
        testing::internal::CaptureStderr();   // each pointer hit is written to the debugger output
        runFrames({flowKeyDown(KEY_RETURN), flowKeyUp(KEY_RETURN)});
        testing::internal::GetCapturedStderr();
    }
    // One typed character a frame, as the text entry takes them.
    void type(const std::string& keys) {
        for (char c : keys) {
            FlowInput in;
            in.chars = std::string(1, c);
            runFrames({in});
        }
    }
    // From the list: the new-profile entry, the preset cleared, a name typed and Return.
    void newProfile(const std::string& name) {
        choose(-6);
        runFrames(2);
        ASSERT_EQ(g_profileScreen.state, PROFILE_STATE_NAME_ENTRY) << "the name entry of a new profile";
        type(std::string(std::strlen(PROFILE_DEFAULT_NAME), '\b') + name + "\r");
    }
};
