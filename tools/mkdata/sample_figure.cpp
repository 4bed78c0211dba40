#include "mkdata/sample_figure.h"

#include "datakit/datakit.h"
#include "datakit/figure.h"
#include "datakit/pak.h"

namespace mkdata {

bool writeSampleFigure(const std::string& out, std::string* error) {
    const std::string path = out + "/pak/storymem/l_10_stm.pak";
    datakit::PakWriter pak;
    pak.add(datakit::figureModelFile(), datakit::writeModel(datakit::figureModel()));
    if (pak.write(path)) return true;
    *error = "cannot write " + path;
    return false;
}

}  // namespace mkdata
