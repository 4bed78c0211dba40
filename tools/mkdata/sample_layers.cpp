/*
 * Builds the kit figure's layer animations and stores them in three animation packs. Members for
 * the two existing packs are gathered by name in maps, then merged into each pack by reading it
 * whole and writing it back; the rifle's pack is built from nothing. The first failure ends the
 * run, and packs already rewritten stay so.
 */
#include "mkdata/sample_layers.h"

#include "datakit/figure.h"
#include "datakit/figurelayers.h"
#include "datakit/pak.h"

#include <fstream>
#include <iterator>
#include <map>

namespace mkdata {

namespace {

// Rewrites the pak at `path` with `added` members in place of any of the same name.
bool addToPak(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& added, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<datakit::PakMember> members;
    if (!datakit::pakRead(image, &members)) {
        *error = "cannot read " + path;
        return false;
    }
    datakit::PakWriter pak;
    // Kept members retain their order and streamed flag. One that shares a name with an added
    // member is dropped here and comes back below, so a second run replaces it instead of storing
    // it twice.
    for (const datakit::PakMember& m : members)
        if (!added.count(m.name)) pak.add(m.name, m.data, m.streamed);
    for (const auto& [name, data] : added) pak.add(name, data);
    if (pak.write(path)) return true;
    *error = "cannot write " + path;
    return false;
}

}  // namespace

bool writeSampleFigureLayers(const std::string& out, std::string* error) {
    std::map<std::string, std::vector<uint8_t>> main, misc;
    for (const auto& [name, in] : datakit::figureIdles()) main[datakit::animMemberName(name)] = datakit::writeAnim(in);
    main[datakit::animMemberName("headonly_ubix")] = datakit::writeAnim(datakit::figureAimGrid(0x18));
    misc[datakit::animMemberName("plyreload_pistol")] = datakit::writeAnim(datakit::figureReload());
    misc[datakit::animMemberName("2gnlow")] = datakit::writeAnim(datakit::figureAimGrid(0x1c));
    misc[datakit::animMemberName("2hand1gun")] = datakit::writeAnim(datakit::figureAimGrid(datakit::FIGURE_PISTOL_POSE_MASK));
    // The main pack goes first: if it fails, the gun pack is left untouched.
    if (!addToPak(out + "/pak/anim/animq7.pak", main, error) || !addToPak(out + "/pak/anim/gun/misc.pak", misc, error))
        return false;
    // The rifle's own pack: its aim grid, the gun shouldered before the eyes.
    datakit::PakWriter rifle;
    // Uses the same mask as the pistol's two-handed grid; only the raise argument differs.
    rifle.add(datakit::animMemberName("sniperubix"),
              datakit::writeAnim(datakit::figureAimGrid(datakit::FIGURE_PISTOL_POSE_MASK, datakit::FIGURE_RIFLE_RAISE)));
    if (rifle.write(out + "/pak/anim/gun/srifle.pak")) return true;
    *error = "cannot write " + out + "/pak/anim/gun/srifle.pak";
    return false;
}

}  // namespace mkdata
