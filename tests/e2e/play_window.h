// The game as `scripts/play` runs it, played from a script: the real program in a window of the
// sdl backend under its own Xvfb (SDL's offscreen driver where there is none) on the whole sample
// data set, with the play script test hook (ORVANE_PLAY_SCRIPT) pressing its keys and mouse
// buttons and saving its screenshots at chosen frames. Under the script every frame counts
// exactly 1/60 s, so a run does the same at the same frame on a quiet or a loaded machine and a
// test can look at chosen pixels of each picture.
#pragma once
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <cstdio>
#include <map>
#include <string>

// The script's lines, written frame by frame (a frame is the moment after that many presented
// frames); keys by their SDL names.
class PlayScript {
public:
    PlayScript& down(int frame, const std::string& key) { return line(frame, "key down " + key); }
    PlayScript& up(int frame, const std::string& key) { return line(frame, "key up " + key); }
    PlayScript& press(int frame, const std::string& key) { return line(frame, "key press " + key); }
    // The key held from `frame` for `frames` frames.
    PlayScript& hold(int frame, int frames, const std::string& key) { return down(frame, key).up(frame + frames, key); }
    PlayScript& mouse(int frame, int dx, int dy) {
        return line(frame, "mouse " + std::to_string(dx) + " " + std::to_string(dy));
    }
    // The mouse moved by (dx, dy) in each of `frames` frames from `frame`.
    PlayScript& sweep(int frame, int frames, int dx, int dy) {
        for (int f = 0; f < frames; ++f) mouse(frame + f, dx, dy);
        return *this;
    }
    PlayScript& button(int frame, int b, bool isDown) {
        return line(frame, "button " + std::to_string(b) + (isDown ? " down" : " up"));
    }
    PlayScript& shot(int frame, const std::string& name) {
        shots_[name] = frame;
        return line(frame, "shot " + name + ".ppm");
    }
    const std::string& text() const { return text_; }
    const std::map<std::string, int>& shots() const { return shots_; }

private:
    PlayScript& line(int frame, const std::string& what) {
        text_ += std::to_string(frame) + " " + what + "\n";
        return *this;
    }
    std::string text_;
    std::map<std::string, int> shots_;
};

// What a scripted window run left: the game's output, its log and the named screenshots.
struct PlayRun : WindowRun {
    std::string log;                       // orvane_pc.log, with -log among the arguments
    std::map<std::string, PpmShot> shots;  // by the script's names; the last frame as "last"
    const PpmShot& at(const std::string& name) const {
        static const PpmShot none;
        auto it = shots.find(name);
        return it == shots.end() ? none : it->second;
    }
};

// The sample data set written into the current folder and the program run on it with
// `arguments` and `script` for `frames` frames. Each picture the script names that cannot be
// read fails the test; a test returns early when `ran` is false (skipped: no video driver).
inline PlayRun playWindow(const std::string& arguments, const PlayScript& script, int frames) {
    PlayRun run;
    {
        std::FILE* f = std::fopen("play.txt", "w");
        if (!f || std::fputs(script.text().c_str(), f) < 0) {
            ADD_FAILURE() << "cannot write the play script";
            if (f) std::fclose(f);
            return run;
        }
        std::fclose(f);
    }
    PpmShot last;
    static_cast<WindowRun&>(run) = windowShot(arguments, frames, &last, "ORVANE_PLAY_SCRIPT=play.txt");
    run.log = TempDir::read("orvane_pc.log");
    if (!run.ran) return run;
    run.shots["last"] = last;
    for (const auto& [name, frame] : script.shots()) {
        PpmShot s;
        if (!s.load(TempDir::read(name + ".ppm"))) {
            ADD_FAILURE() << "no picture " << name << " at frame " << frame << "\n" << run.output;
            run.ran = false;
            continue;
        }
        run.shots[name] = s;
        // Kept beside the program for a look.
        const std::filesystem::path kept = std::filesystem::path(ORVANE_BINARY).parent_path() / ("play_" + name + ".ppm");
        std::error_code ec;
        std::filesystem::copy_file(name + ".ppm", kept, std::filesystem::copy_options::overwrite_existing, ec);
    }
    return run;
}
