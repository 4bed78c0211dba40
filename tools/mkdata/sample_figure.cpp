#include "mkdata/sample_figure.h"

#include "datakit/datakit.h"
#include "datakit/figure.h"
#include "datakit/pak.h"

namespace mkdata {

// The people's model, the kit figure, is held in the story memory pak of each level with people:
// the sample level and the medical facility; its clothes' texture is in the by-id store.
bool writeSampleFigure(const std::string& out, std::string* error) {
    if (!datakit::writeFigureTexture(out)) {
        *error = "cannot write " + out + "/" + datakit::ddsPathById(datakit::FIGURE_TEXTURE_ID);
        return false;
    }
    datakit::PakWriter pak;
    pak.add(datakit::figureModelFile(), datakit::writeModel(datakit::figureModel()));
    for (const char* level : {"10", "60"}) {
        const std::string path = out + "/pak/storymem/l_" + level + "_stm.pak";
        if (!pak.write(path)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace mkdata
