/*
 * Hands the scripts folder under src to datakit, whose result is returned unchanged.
 */
#include "mkdata/sample_scripts.h"

#include "datakit/script.h"

namespace mkdata {

bool writeSampleScripts(const std::string& src, const std::string& out, std::string* error) {
    return datakit::writeScriptPaksFromFolder(src + "/scripts", out, error);
}

}  // namespace mkdata
