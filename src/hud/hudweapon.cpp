// The weapon row's clip picture: how a clip's cartridges are laid out in rows of the strip.
#include "hud/hud.h"

// For k = 0, 1, ...: m = B * 2^k cartridges fit across; the columns are the largest number
// not above m that divides the clip evenly, the rows what is left; stop at one row or at no
// more rows than a quarter of m. A base of 0 is taken as 1.
HudClipLayout hudClipLayout(i32 clip, i32 base, i32 players) {
    HudClipLayout l{};
    const i32 b = base > 0 ? base : 1;
    const i32 c = clip > 0 ? clip : 0;
    for (i32 k = 0; k < 24; ++k) {
        l.across = b << k;
        l.columns = 1;
        for (i32 n = l.across; n > 1; --n)
            if (c % n == 0) {
                l.columns = n;
                break;
            }
        l.repeats = 1 << k;
        l.rows = c / l.columns;
        if (l.rows <= 1 || l.rows <= l.across / 4) break;
    }
    l.asNumber = players >= 2 && l.rows > 1;
    return l;
}
