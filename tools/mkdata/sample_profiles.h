// The profiles' part of the sample data set.
#pragma once
#include <string>

// "profiles/Sample" under `out`: a profile that has completed the first two story levels
// (60 and 67) at the first skill preset, with the sample configuration's keys; and
// "profiles/Marlow", whose save file was cut short (listed, but it does not load). False
// with a message in *error.
bool mkdataSampleProfiles(const std::string& out, std::string* error);
