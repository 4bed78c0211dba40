// The profile screen, the front end's title screen: the profiles found on disk, a new one
// named in the text entry, and the messages of a failed load or save. A picked or created
// profile becomes profile 0 and the main menu opens. Beside it, the saving of profile 0
// after option changes and from the in-game menus, with its error dialog.
#pragma once
#include "core/types.h"

struct Widget;

constexpr i32 PROFILE_LIST_MAX = 30;
constexpr i32 PROFILE_NAME_BUFFER = 32;
constexpr i32 PROFILE_NAME_LIMIT = 30;
constexpr f32 PROFILE_CONFIRM_GUARD_SECONDS = 0.5f;
constexpr u32 PROFILE_CONFIRM_KEYS = 0x280;      // JOY_DOWN2 | JOY_START
constexpr u32 PROFILE_CANCEL_KEYS = 0x20120;     // JOY_RIGHT2 | JOY_BACK | JOY_ESCAPE
constexpr const char* PROFILE_DEFAULT_NAME = "NAME";

// Screen states.
constexpr i32 PROFILE_STATE_ENTER = 1;           // the profiles are listed again
constexpr i32 PROFILE_STATE_CHOOSE = 2;
constexpr i32 PROFILE_STATE_NAME_START = 3;
constexpr i32 PROFILE_STATE_NAME_ENTRY = 4;      // the text entry runs
constexpr i32 PROFILE_STATE_MESSAGE = 6;         // a message with OK, then the return state
constexpr i32 PROFILE_STATE_NAME_USED = 7;
constexpr i32 PROFILE_STATE_LOW_SPACE = 8;

struct ProfileListEntry {
    char folder[512];    // ends in a separator
    char name[64];
};
static_assert(sizeof(ProfileListEntry) == 576);

struct ProfileScreenState {
    i32 state;
    i32 returnState;     // of the message state
    i32 messageText;
    f32 stateSeconds;    // in the current state
    char name[PROFILE_NAME_BUFFER];
    char message[256];   // the low-space message
};

typedef void (*FrontendContinuation)();

struct ProfileSaveError {
    i32 code;
    Widget* root;
    FrontendContinuation continuation;
    u32 pending;
    f32 shownSeconds;
};

extern ProfileListEntry g_profileList[PROFILE_LIST_MAX];
extern i32 g_profileListCount;
extern ProfileScreenState g_profileScreen;
extern ProfileSaveError g_profileSaveError;

// Fills the list from the profile folders; the number listed.
i32 profileListFill();

// frontendOpenProfileScreen (screens.h) opens it.
void frontendEnterTitle();
// Writes profile 0: 0 when it is a profile that is never saved (or there is none) and nothing
// was done, 1 otherwise. A failure shows the error dialog on root, whose confirmation runs
// the continuation; a success runs it and, on the front end's root, closes the shown screen.
i32 frontendSaveProfile(FrontendContinuation continuation, Widget* root);

// Rows 29 and 30 of the screen table.
void profileErrorBuild(Widget* w);
i32 profileErrorUpdate(Widget* w);
void profileScreenBuild(Widget* w);
i32 profileScreenUpdate(Widget* w);
void profileScreenDraw(Widget* w);
