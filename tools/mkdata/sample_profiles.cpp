#include "mkdata/sample_profiles.h"

#include "datakit/profile.h"

bool mkdataSampleProfiles(const std::string& out, std::string* error) {
    datakit::ProfileDesc d;
    d.progress[0] = 1u << 0 | 1u << 1 | 1u << 20 | 1u << 21;  // the cutscenes of both levels seen
    d.progress[2] = 1u << 0 | 1u << 1;                        // progression rows 0 and 1 completed
    // times played, completed, best rating, best percentage, total time, best time, kills
    const float level60[] = {1, 1, 72.5f, 100, 5400, 5400, 0, 0, 3, 3};
    const float level67[] = {2, 1, 64.0f, 80, 9000, 4800, 0, 0, 7, 5};
    for (int index = 0; index < 2; ++index) {
        datakit::ProfileLevelDesc l;
        l.index = index;
        const float* v = index == 0 ? level60 : level67;
        for (int w = 0; w < 10; ++w) l.values[w] = v[w];
        d.levels.push_back(l);
    }
    if (!datakit::writeProfile(out + "/profiles", "Sample", d)) {
        *error = "cannot write " + out + "/profiles/Sample";
        return false;
    }
    return true;
}
