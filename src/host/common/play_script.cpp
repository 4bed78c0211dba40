#include "host/common/play_script.h"

#include "host/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct PlayShot {
    u32 frame;
    std::string path;
};

struct PlayScript {
    bool loaded = false, on = false;
    std::vector<PlayEvent> input;  // in the file's order, which is kept within a frame
    std::vector<PlayShot> shots;
    size_t nextInput = 0;
    u32 readFrame = 0, reads = 0;  // the clock's readings in the frame `readFrame`
    u64 waited = 0;                // what the waits on the clock moved it on, in nanoseconds
};

PlayScript g_script;

// What a line of the script is: an input event, a key pressed and let go in one frame (the
// event is its press), a screenshot, or nothing the script knows.
enum class PlayLine { Bad, Input, KeyPress, Shot };

PlayLine playParseLine(const std::string& line, PlayEvent* event, PlayShot* shot) {
    std::istringstream in(line);
    long frame = -1;
    std::string what;
    if (!(in >> frame >> what) || frame < 0) return PlayLine::Bad;
    event->frame = shot->frame = static_cast<u32>(frame);
    if (what == "key") {
        std::string how, name;
        if (!(in >> how)) return PlayLine::Bad;
        std::getline(in >> std::ws, name);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
        if (name.empty() || (how != "down" && how != "up" && how != "press")) return PlayLine::Bad;
        event->key = name;
        event->kind = how == "up" ? PLAY_KEY_UP : PLAY_KEY_DOWN;
        return how == "press" ? PlayLine::KeyPress : PlayLine::Input;
    }
    if (what == "mouse") {
        event->kind = PLAY_MOUSE_MOVE;
        return in >> event->a >> event->b ? PlayLine::Input : PlayLine::Bad;
    }
    if (what == "button") {
        std::string how;
        if (!(in >> event->a >> how) || event->a < 0 || event->a > 3 || (how != "down" && how != "up"))
            return PlayLine::Bad;
        event->kind = how == "down" ? PLAY_BUTTON_DOWN : PLAY_BUTTON_UP;
        return PlayLine::Input;
    }
    if (what == "shot") {
        std::getline(in >> std::ws, shot->path);
        return shot->path.empty() ? PlayLine::Bad : PlayLine::Shot;
    }
    return PlayLine::Bad;
}

void playLoad() {
    if (g_script.loaded) return;
    g_script.loaded = true;
    const char* path = std::getenv("ORVANE_PLAY_SCRIPT");
    if (!path || !*path) return;
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "host: cannot read the play script %s\n", path);
        return;
    }
    g_script.on = true;
    std::string line;
    for (u32 number = 1; std::getline(file, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        PlayEvent event{};
        PlayShot shot{};
        const PlayLine kind = playParseLine(line, &event, &shot);
        if (kind == PlayLine::Bad) {
            std::fprintf(stderr, "host: %s:%u: not a play script event: %s\n", path, number, line.c_str());
            continue;
        }
        if (kind == PlayLine::Shot) {
            g_script.shots.push_back(shot);
            continue;
        }
        g_script.input.push_back(event);
        if (kind == PlayLine::KeyPress) {
            event.kind = PLAY_KEY_UP;
            g_script.input.push_back(event);
        }
    }
    // Events are handed out by frame; within a frame in the file's order.
    std::stable_sort(g_script.input.begin(), g_script.input.end(),
                     [](const PlayEvent& a, const PlayEvent& b) { return a.frame < b.frame; });
}

}  // namespace

bool hostPlayScriptOn() {
    playLoad();
    return g_script.on;
}

u64 hostPlayScriptClockNs(HostClockRead read) {
    // 1/60 s rounded up, so that each frame makes at least one whole tick of the game's clock.
    constexpr u64 FRAME_NS = 16666667;
    // More readings than this in one frame are a wait on the clock: from then on each reading
    // moves the clock on (and every later reading with it), so that the wait ends.
    constexpr u32 WAIT_READS = 10000;
    const u32 frame = appFrameCount();
    if (frame != g_script.readFrame) {
        g_script.readFrame = frame;
        g_script.reads = 0;
    }
    if (++g_script.reads > WAIT_READS) g_script.waited += read == HOST_CLOCK_TICK_COUNT ? 1000000ull : 1000ull;
    return static_cast<u64>(frame) * FRAME_NS + g_script.waited;
}

bool hostPlayScriptNextInput(u32 frame, PlayEvent* out) {
    playLoad();
    if (g_script.nextInput >= g_script.input.size() || g_script.input[g_script.nextInput].frame > frame) return false;
    *out = g_script.input[g_script.nextInput++];
    return true;
}

void hostPlayScriptFramePresented(u32 frame, bool (*save)(const char* path)) {
    if (!hostPlayScriptOn()) return;
    for (const PlayShot& s : g_script.shots)
        if (s.frame == frame) save(s.path.c_str());  // a shot that cannot be saved says so itself
}
