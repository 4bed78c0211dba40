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
    // the keys of the sample configuration: D and A along the first stick's x, S and W its y
    d.axisBindings = {0x20, 1, 0x1E, static_cast<uint32_t>(-1), 0x1F, 2, 0x11, static_cast<uint32_t>(-2)};
    if (!datakit::writeProfile(out + "/profiles", "Sample", d)) {
        *error = "cannot write " + out + "/profiles/Sample";
        return false;
    }
    const std::vector<uint8_t> info = datakit::profileInfo("Marlow");
    std::vector<uint8_t> save = datakit::profileImage(datakit::ProfileDesc{});
    save.resize(save.size() / 2);
    if (!datakit::writeProfileFolder(out + "/profiles", "Marlow", &info, &save)) {
        *error = "cannot write " + out + "/profiles/Marlow";
        return false;
    }
    return true;
}
