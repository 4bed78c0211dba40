// The storeroom's monitor shot from the first person on the sample level, as a player at the
// keyboard and mouse plays it from the level's start: over the pistol's pickup and back
// towards the table, the pistol chosen on its class's hot key (2), the view taken into the eyes
// (V), turned left onto the table and lowered onto the monitor on it; the aim raised and the
// trigger pulled every half second. The same route runs in the game's window from a play script
// and headless from fed input (under both every frame is one tick), so the state the headless
// run reads is the state the window shows.
//
// The mouse moves are those of a profile at the front end's default sensitivity (8), as a new
// player's profile starts.
#pragma once

constexpr int MONITOR_ROUTE_AIM = 730;                // the aim raised
constexpr int MONITOR_ROUTE_FIRST_PULL = 760;         // then a pull each half second
constexpr int MONITOR_ROUTE_PULLS = 5;
constexpr int MONITOR_ROUTE_SENSITIVITY = 8;

// `Script` takes timed input the way `PlayScript` does: keys by their SDL names, mouse moves and
// mouse buttons (0 fire, 1 aim).
template <class Script> void monitorRoute(Script& s) {
    s.down(300, "W").hold(300, 10, "A").up(376, "W");  // over the pistol's pickup
    s.hold(380, 35, "S");                               // back towards the camera, beside the table
    s.press(420, "2");
    s.press(520, "V");
    s.sweep(570, 90, -30, 0);  // turned left onto the table and the crates behind it
    s.sweep(670, 46, 0, 30);   // lowered onto the monitor
    s.button(MONITOR_ROUTE_AIM, 1, true);
    for (int k = 0; k < MONITOR_ROUTE_PULLS; ++k) {
        const int pull = MONITOR_ROUTE_FIRST_PULL + 30 * k;
        s.button(pull, 0, true).button(pull + 3, 0, false);
    }
}
