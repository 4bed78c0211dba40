/*
 * Turns each level line of levels.txt into a set of folders and two paks without members. Lines
 * are handled as they are read, so a bad line stops the run but leaves the output of the lines
 * before it in place.
 */
#include "mkdata/sample_level.h"

#include "datakit/datakit.h"
#include "datakit/pak.h"

#include <fstream>
#include <sstream>

namespace mkdata {

std::vector<std::string> sampleLevelPaks(int level) {
    // A story game opens "pak/storymem/l_<level>_stm.pak" whole and "pak/story/l_<level>_st.pak"
    // from its file.
    const std::string n = std::to_string(level);
    return {"pak/storymem/l_" + n + "_stm.pak", "pak/story/l_" + n + "_st.pak"};
}

std::vector<std::string> sampleLevelFolders(int level) {
    const std::string n = std::to_string(level);
    return {"assets/q7/models/level" + n + "/level" + n + "/win32/output", "pad/data", "pad/soundpaddata"};
}

bool writeSampleLevels(const std::string& src, const std::string& out, std::string* error) {
    const std::string path = src + "/levels.txt";
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' counts only in the first column; an indented one, or a line of blanks, is reported
        // as an error.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string what;
        int level = -1;
        std::string rest;
        // The last read must fail, since it looks for anything after the number: "level 10"
        // passes, while "level 10 x", "level 10x" and "level 100" are rejected.
        if (!(words >> what >> level) || what != "level" || level < 0 || level >= 100 || (words >> rest)) {
            *error = path + ":" + std::to_string(number) + ": expected \"level <story level number>\"";
            return false;
        }
        for (const std::string& folder : sampleLevelFolders(level)) {
            if (!datakit::makeDirs(out + "/" + folder)) {
                *error = "cannot make " + out + "/" + folder;
                return false;
            }
        }
        for (const std::string& pak : sampleLevelPaks(level)) {
            // The writer has no members, so this must run before writeSampleFigure, whose
            // l_10_stm.pak it would otherwise replace with an empty one.
            if (!datakit::PakWriter().write(out + "/" + pak)) {
                *error = "cannot write " + out + "/" + pak;
                return false;
            }
        }
    }
    return true;
}

}  // namespace mkdata
