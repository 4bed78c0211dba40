#include "mkdata/sample_props.h"

#include "datakit/datakit.h"
#include "datakit/model_mesh.h"
#include "datakit/proptable.h"

namespace mkdata {

namespace {
constexpr uint32_t WOOD = 0x7F20406Au, DARK_WOOD = 0x7F102A45u;
// Definition flags: hit by rays and walls that always count; active while seen.
constexpr uint32_t DEF_SOLID = 0x1 | 0x2 | 0x40;
}  // namespace

// A table top on four legs, 1.2 x 0.8, 0.75 high.
datakit::ModelDesc sampleTable() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.6f, 0.7f, -0.4f}, {0.6f, 0.75f, 0.4f}, 0, 3, WOOD);
    for (float x : {-0.55f, 0.5f})
        for (float z : {-0.35f, 0.3f}) {
            auto leg = datakit::boxPrimitives({x, 0.0f, z}, {x + 0.05f, 0.7f, z + 0.05f}, 0, 3, DARK_WOOD);
            p.passes[0].insert(p.passes[0].end(), leg.begin(), leg.end());
        }
    p.centre = {0.0f, 0.375f, 0.0f};
    p.halfExtents = {0.6f, 0.375f, 0.4f};
    m.parts = {p};
    return m;
}

bool writeSampleProps(const std::string& out, std::string* error) {
    std::vector<datakit::PropTableRow> rows = datakit::propTableDefaultRows();
    // Definition 0 is the people's model, the kit figure (skeleton type 21); the pickups'
    // stand-in objects share it until they have definitions of their own.
    rows[SAMPLE_DEF_PICKUP] = {8, "kitfigure", "kitfigure", 21, 0, 0, 0};
    rows[SAMPLE_DEF_CRATE] = {1, "crate", "mesh_crate", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_TABLE] = {1, "table", "mesh_table", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_PILLAR] = {1, "pillar", "mesh_pillar", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_SWITCH] = {0x20000, "wall_switch", "", 0xFFFF, 0, 0x1, 0};
    rows[SAMPLE_DEF_DOOR] = {4, "yard_door", "", 0xFFFF, 0, 0x1 | 0x2 | 0x200, 2};
    const std::vector<uint8_t> table = datakit::writePropTable(rows);
    const std::string path = out + "/" + datakit::PROP_TABLE_FILE;
    if (table.empty() || !datakit::writeFile(path, table.data(), table.size())) {
        *error = "cannot write " + path;
        return false;
    }
    const std::string dir = out + "/assets/q7/models/mesh_table/win32/output";
    if (!datakit::makeDirs(dir) || !datakit::writeModelFile(dir + "/mesh_table.raw", sampleTable())) {
        *error = "cannot write the sample model mesh_table";
        return false;
    }
    return true;
}

}  // namespace mkdata
