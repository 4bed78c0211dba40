// mkdata <descriptions folder> <output folder>: builds the sample data set.
#include "datakit/config.h"
#include "datakit/datakit.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdata <descriptions> <output>\n");
        return 2;
    }
    const std::string src = argv[1], out = argv[2];
    if (!datakit::makeDirs(out) || !makeLayout(src, out)) {
        std::fprintf(stderr, "mkdata: cannot make the folders of %s\n", out.c_str());
        return 1;
    }
    datakit::ConfigEntries config;
    if (!datakit::readConfigDescription(src + "/config.txt", &config) ||
        !datakit::writeConfig(out + "/orvane.cfg", config)) {
        std::fprintf(stderr, "mkdata: cannot write %s/orvane.cfg\n", out.c_str());
        return 1;
    }
    std::printf("mkdata: sample data set in %s\n", out.c_str());
    return 0;
}
