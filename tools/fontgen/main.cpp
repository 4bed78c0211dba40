// fontgen <folder>: lays out the three font sheets from their DejaVu fonts and writes the
// glyph, class and kerning tables the game compiles in as <folder>/font_tables_<name>.inc
// (the game's are in src/core). mkdata renders the sheets from the tables written here.
#include "datakit/datakit.h"
#include "datakit/font.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fontgen <folder, normally src/core>\n");
        return 2;
    }
    for (int f = 0; f < datakit::FONT_SHEET_COUNT; ++f) {
        const datakit::FontSheetSpec& spec = datakit::fontSheetSpec(f);
        datakit::FontLayout layout;
        std::string error;
        if (!datakit::fontBuildLayout(spec, &layout, &error)) {
            std::fprintf(stderr, "fontgen: %s\n", error.c_str());
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/font_tables_" + spec.name + ".inc";
        if (!datakit::writeText(path, datakit::fontTablesSource(spec, layout))) {
            std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("fontgen: %s\n", path.c_str());
    }
    return 0;
}
