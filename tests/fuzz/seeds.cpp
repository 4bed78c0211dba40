// fuzzseeds <sample data folder> <output folder>: the seed corpus of every fuzz harness,
// one folder per harness, from what the data kit wrote: loose files of the sample data set,
// members of its paks, and a few files written here by the kit's writers.
#include "datakit/consoletex.h"
#include "datakit/figure.h"
#include "datakit/model.h"
#include "datakit/pad.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

// A file that cannot be opened gives an empty vector, which the seed lambda in main drops, so an
// absent sample file is passed over without stopping the run.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeAll(const fs::path& p, const Bytes& b) {
    // An error here is not looked at: without its folder the file fails to open, and the stream
    // state returned below reports it.
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// A word that would run past the end reads as 0, so callers may ask before checking sizes. The
// copy through memcpy needs no alignment.
uint32_t word(const Bytes& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Every plain member of a pak: its name and bytes (a 16-byte header, the data, then the
// directory of 16-byte entries and the name table at the end).
void pakMembers(const Bytes& pak, const std::function<void(const std::string&, const Bytes&)>& each) {
    const uint32_t dir = word(pak, 8), names = word(pak, 12);
    // The sum is taken in 64 bits, so two huge sizes cannot wrap round to a small one. The 16
    // added keeps the tables clear of the header.
    if (pak.size() < 16 || uint64_t{dir} + names + 16 > pak.size()) return;
    // The tables are found from the end: a 100-byte pak with a 32-byte directory and 20 bytes of
    // names has its directory at 48 and its names at 80.
    const size_t at = pak.size() - dir - names;
    // The condition asks for a whole entry, so a remainder shorter than 16 bytes is left unread.
    for (uint32_t e = 0; e + 16 <= dir; e += 16) {
        const uint32_t nameOff = word(pak, at + e), off = word(pak, at + e + 4), size = word(pak, at + e + 8);
        // Name offsets count from the start of the directory, hence the limit of both tables
        // together. An entry with a nonzero fourth word is not a plain member and is passed over,
        // as is one whose data leaves the pak.
        if (word(pak, at + e + 12) != 0 || nameOff >= dir + names || uint64_t{off} + size > pak.size()) continue;
        const char* name = reinterpret_cast<const char*>(pak.data() + at + nameOff);
        // The length is limited to what is left of the tables, as the last name may lack its
        // terminator.
        each(std::string(name, strnlen(name, dir + names - nameOff)), Bytes(pak.begin() + off, pak.begin() + off + size));
    }
}

// Flattens a path into one file name: "pad/data/level10.raw" becomes "pad_data_level10.raw". Each
// harness folder thus stays flat, which the replay program relies on, since it does not descend
// into subfolders.
std::string leaf(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '/') c = '_';
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzzseeds <sample data folder> <output folder>\n");
        return 2;
    }
    const fs::path sample = argv[1], out = argv[2];
    std::error_code ec;
    // The whole output folder is deleted first, so it must hold nothing but seeds.
    fs::remove_all(out, ec);
    int written = 0;
    auto seed = [&](const char* harness, const std::string& name, const Bytes& bytes) {
        // Seeds above 1 MiB (1,048,576 bytes) are left out, as are empty ones.
        if (bytes.empty() || bytes.size() > (1u << 20)) return;
        if (writeAll(out / harness / leaf(name), bytes)) ++written;
    };
    // The path inside the sample also serves as the seed's name, so files from different folders
    // keep apart after flattening.
    auto loose = [&](const char* harness, const char* path) { seed(harness, path, readAll(sample / path)); };

    loose("bg", "assets/q7/models/level10/level10/win32/output/level10.raw");
    for (const char* m : {"mesh_crate", "mesh_pillar", "mesh_chain"})
        loose("model", (std::string("assets/q7/models/") + m + "/win32/output/" + m + ".raw").c_str());
    loose("pad", "pad/data/level10.raw");
    loose("soundpad", "pad/soundpaddata/level10.s");
    loose("lvdesc", "data/lvdesc10.raw");
    loose("leveldata", "data/q7sample.raw");
    loose("sounddefs", "sound/sounddata");
    loose("cspak", "pak/csa/s/a0start.pak");
    loose("csstream", "pak/csa/s/a0start_s.raw.pak");
    loose("profile", "profiles/Sample/orvane.sav");
    loose("profile", "profiles/Sample/orvane.nfo");
    loose("route", "pad/data/level10.raw");
    for (const char* m : {"mesh_crate", "mesh_pillar", "mesh_chain"}) {
        const std::string path = std::string("assets/q7/models/") + m + "/win32/output/" + m + ".raw";
        for (const char* h : {"mesh", "bindpose", "collision"}) loose(h, path.c_str());
    }
    // The listing is not recursive, which is why textures/misc stands beside textures. A folder
    // that is missing sets the error code and yields no entries.
    for (const char* f : {"data", "trailers", "textures", "textures/misc"}) {
        for (const auto& e : fs::directory_iterator(sample / f, ec)) {
            if (!e.is_regular_file()) continue;
            const std::string name = fs::relative(e.path(), sample).string(), ext = e.path().extension().string();
            // The extension picks the harness. Images directly in textures are all taken, but from
            // the other folders just decal.dds and ui118.dds.
            if (ext == ".bs") seed("strings", name, readAll(e.path()));
            else if (ext == ".ogg") seed("ogg", name, readAll(e.path()));
            else if (ext == ".raw" && std::string(f) == "trailers") seed("movie", name, readAll(e.path()));
            else if (ext == ".dds" && (std::string(f) == "textures" || e.path().filename() == "decal.dds" || e.path().filename() == "ui118.dds"))
                seed("texture", name, readAll(e.path()));
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(sample / "pak", ec)) {
        if (!e.is_regular_file()) continue;
        const Bytes pak = readAll(e.path());
        seed("pak", fs::relative(e.path(), sample).string(), pak);
        // Members are taken even from a pak too large to be a seed itself, since the size limit
        // applies to each seed on its own.
        pakMembers(pak, [&](const std::string& name, const Bytes& b) {
            // The first match wins, so a member under anim/data/ goes to "anim" whatever its
            // extension. Ogg members must be below 64 KiB, a limit the loose ogg files do not
            // have.
            if (name.rfind("anim/data/", 0) == 0) seed("anim", name, b);
            else if (name.rfind("vm/scripts/", 0) == 0) seed("script", name, b);
            else if (name.find("csinfo") != std::string::npos) seed("csinfo", name, b);
            else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0 && b.size() < (64u << 10))
                seed("ogg", name, b);
            else if (name.find("/win32/output/") != std::string::npos && name.size() > 4 &&
                     name.compare(name.size() - 4, 4, ".raw") == 0)
                seed("model", name, b);
        });
    }
    // Kit files the sample lacks: a model whose part has every list, and pads with links.
    datakit::ModelDesc m;
    datakit::ModelPartDesc p;
    p.passes[0] = {datakit::quadBatch(0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})};
    datakit::FloorFaceDesc f;
    f.verts = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    p.floors = {f};
    p.walls = {{{0, 0, 0}, {2, 0, 0}, 0x40}};
    p.points = {{1, 2, 3}};
    p.shapes = {{1, {1, 1, 1}, {0.5f, 2, 0.5f}}};
    datakit::CollisionPolyDesc poly;
    poly.indices = {0, 1, 2};
    p.collision = {poly};
    // Both parts are copies of the same description. The parent and child indices set next must
    // agree with each other: part 0 names part 1 as its child, and part 1 names part 0 as its
    // parent.
    m.parts = {p, p};
    m.parts[0].child = 1;
    m.parts[1].parent = 0;
    m.textureRows = {{7, 0}};
    m.materials = {{0, 0, 0}};
    m.skeletonWorkSize = 64;
    seed("model", "kit_part_lists.raw", datakit::writeModel(m));
    for (const char* h : {"mesh", "collision"}) seed(h, "kit_part_lists.raw", datakit::writeModel(m));
    seed("bindpose", "kit_figure.raw", datakit::writeModel(datakit::figureModel()));
    seed("mesh", "kit_figure.raw", datakit::writeModel(datakit::figureModel()));
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    t.palette[1] = {200, 10, 10, 128};
    // One index per texel, 16 x 16 = 256, all pointing at the palette entry set above.
    t.indices.assign(256, 1);
    seed("texture", "kit_console_16.raw", datakit::consoleTexEncode(t));
    std::printf("fuzzseeds: %d seeds\n", written);
    // A run that wrote nothing fails, so a wrong sample folder does not pass as an empty corpus.
    return written > 0 ? 0 : 1;
}
