// mkdata <descriptions folder> <output folder>: builds the sample data set.
#include "datakit/config.h"
#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "datakit/sample_files.h"
#include "mkdata/sample_anim.h"
#include "mkdata/sample_audio.h"
#include "mkdata/sample_bg.h"
#include "mkdata/sample_figure.h"
#include "mkdata/sample_cameras.h"
#include "mkdata/sample_cutscene.h"
#include "mkdata/sample_fonts.h"
#include "mkdata/sample_layers.h"
#include "mkdata/sample_level.h"
#include "mkdata/sample_lv60.h"
#include "mkdata/sample_meshes.h"
#include "mkdata/sample_minimal.h"
#include "mkdata/sample_sound.h"
#include "mkdata/sample_leveldata.h"
#include "mkdata/sample_pads.h"
#include "mkdata/sample_profiles.h"
#include "mkdata/sample_props.h"
#include "mkdata/sample_scripts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each line of layout.txt is a folder path relative to the output; empty lines and those starting
// with '#' are skipped. A missing list or a folder that cannot be made gives false, and folders
// made before that stay.
bool makeLayout(const std::string& src, const std::string& out) {
    std::ifstream in(src + "/layout.txt");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (!datakit::makeDirs(out + "/" + line)) return false;
    }
    return true;
}

// The effect files are our own sources (data/win32/fx beside the descriptions' folder).
bool copyEffects(const std::string& src, const std::string& out, std::string* error) {
    namespace fs = std::filesystem;
    // Passing an error code keeps file system failures from throwing, so they can be returned as a
    // message like those of the other steps.
    std::error_code ec;
    fs::path from = fs::path(src) / ".." / "win32" / "fx";
    fs::create_directories(fs::path(out) / "win32" / "fx", ec);
    // Overwriting lets the tool run again over an earlier output; without it, a file already there
    // would count as an error. The recursive option brings subfolders along.
    fs::copy(from, fs::path(out) / "win32" / "fx", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) *error = "cannot copy the effect files from " + from.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

// The exit code is 2 for a wrong argument count, 1 when a step fails and 0 once the whole set is
// written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdata <descriptions> <output>\n");
        return 2;
    }
    const std::string src = argv[1], out = argv[2];
    // The output folder and its layout come before everything else, so that the steps below find
    // the listed folders in place.
    if (!datakit::makeDirs(out) || !makeLayout(src, out)) {
        std::fprintf(stderr, "mkdata: cannot make the folders of %s\n", out.c_str());
        return 1;
    }
    datakit::ConfigEntries config;
    // The description is parsed into entries, which are then written as the game's configuration.
    // A failed read skips the write, and both failures share the message below.
    if (!datakit::readConfigDescription(src + "/config.txt", &config) ||
        !datakit::writeConfig(out + "/orvane.cfg", config)) {
        std::fprintf(stderr, "mkdata: cannot write %s/orvane.cfg\n", out.c_str());
        return 1;
    }
    // All steps share this string. The && chain stops at the first step that returns false, so the
    // text printed is that step's own. A step added to the chain must therefore set the message
    // before it returns false.
    std::string error;
    // One step per line: each part of the data set adds its own.
    const bool ok =
        datakit::writeSampleStringTables(src, out, &error) &&
        datakit::writeSampleTextures(src, out, &error) &&
        copyEffects(src, out, &error) &&
        datakit::writeSampleLevelPaks(src, out, &error) &&
        mkdata::writeSampleLevels(src, out, &error) &&
        mkdataSampleFonts(out, &error) &&
        mkdata::writeSampleAnimPaks(out, &error) &&
        mkdata::writeSampleFigureLayers(out, &error) &&
        mkdata::writeSampleLevelData(out, &error) &&
        mkdataSampleProfiles(out, &error) &&
        mkdata::writeSampleSounds(out, &error) &&
        mkdata::writeSampleScripts(src, out, &error) &&
        mkdata::writeSampleBackground(out, &error) &&
        mkdata::writeSampleCameras(out, &error) &&
        mkdata::writeSamplePads(out, &error) &&
        mkdata::writeSampleAudio(out, &error) &&
        mkdata::writeSampleMeshes(out, &error) &&
        mkdata::writeSampleProps(out, &error) &&
        mkdata::writeSampleFigure(out, &error) &&
        mkdata::writeSampleCutscene(out, &error) &&
        mkdata::writeSampleMinimalLevels(out, &error) &&
        mkdata::writeSampleMedicalLevel(out, &error);
    // Files written by the steps before the failing one are not removed, so a failed run can leave
    // a partial data set.
    if (!ok) {
        std::fprintf(stderr, "mkdata: %s\n", error.c_str());
        return 1;
    }
    std::printf("mkdata: sample data set in %s\n", out.c_str());
    return 0;
}
