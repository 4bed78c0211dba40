// mkdata <descriptions folder> <output folder>: builds the sample data set.
#include "datakit/datakit.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdata <descriptions> <output>\n");
        return 2;
    }
    if (!datakit::makeDirs(argv[2])) {
        std::fprintf(stderr, "mkdata: cannot create %s\n", argv[2]);
        return 1;
    }
    return 0;
}
