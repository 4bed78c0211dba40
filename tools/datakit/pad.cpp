/*
 * Serialises two unrelated descriptions: a pad graph as little-endian 32-bit words, and sound pads
 * with their switches as keyword text. Both writers put the records in the order given, without
 * sorting or checking references. Both let a description override its counts, so a file can claim
 * more or fewer records than it holds. padGridGraph builds a graph that can be passed straight to
 * writePadFile.
 */
#include "datakit/pad.h"

#include <cstring>
#include <sstream>

namespace datakit {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putf(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

// A record is 32 bytes in version 2 and 28 in any other version, so the version must be the one in
// the file's header.
void putPad(std::vector<uint8_t>& out, const PadDesc& p, uint32_t version) {
    put32(out, static_cast<uint32_t>(p.id));
    put32(out, p.flags);
    put32(out, static_cast<uint32_t>(p.zone));
    putf(out, p.x);
    putf(out, p.y);
    putf(out, p.z);
    putf(out, p.angle);
    if (version == 2) put32(out, p.sizeClass);
}

// Any negative value selects the real count. A forced 5 with two records writes 5 and still only
// two records.
uint32_t count(int64_t forced, size_t real) { return static_cast<uint32_t>(forced >= 0 ? forced : static_cast<int64_t>(real)); }

}  // namespace

std::string padFileName(int level) { return "pad/data/level" + std::to_string(level) + ".raw"; }
std::string soundPadFileName(int level) { return "pad/soundpaddata/level" + std::to_string(level) + ".s"; }

// The second list's count stands right before its pads, not with the other two at the top. Two
// main pads, one link and no second pads in version 2 take 12 + 64 + 20 + 4 = 100 bytes.
std::vector<uint8_t> writePadFile(const PadFileDesc& f) {
    std::vector<uint8_t> out;
    put32(out, f.version);
    put32(out, count(f.mainCount, f.main.size()));
    put32(out, count(f.linkCount, f.links.size()));
    for (const PadDesc& p : f.main) putPad(out, p, f.version);
    for (const PadLinkDesc& l : f.links) {
        put32(out, l.word);
        put32(out, static_cast<uint32_t>(l.padA));
        put32(out, static_cast<uint32_t>(l.padB));
        // Two zero words fill each link up to 20 bytes.
        put32(out, 0);
        put32(out, 0);
    }
    put32(out, count(f.secondCount, f.second.size()));
    for (const PadDesc& p : f.second) putPad(out, p, f.version);
    return out;
}

PadFileDesc padGridGraph(int zones, int padsPerZone) {
    PadFileDesc f;
    for (int z = 0; z < zones; ++z)
        for (int i = 0; i < padsPerZone; ++i) {
            PadDesc p;
            // Ids run on without gaps across zones, which keeps them ascending and makes id - 1
            // the pad before. Two zones of three pads get 1001 to 1006.
            p.id = 1001 + z * padsPerZone + i;
            p.zone = z;
            p.flags = 1 | (1u << 13);  // placed without a level: no room needed
            p.x = static_cast<float>(z * padsPerZone + i) * 2.0f;
            p.z = static_cast<float>(i % 2);
            f.main.push_back(p);
            // Inner link to the previous pad of the same zone.
            if (i > 0) f.links.push_back({0, p.id - 1, p.id});
            // For a zone's first pad, id - 1 is the last pad of the zone before: 1003 to 1004 in
            // the example above.
            if (i == 0 && z > 0) f.links.push_back({0, p.id - 1, p.id});
        }
    return f;
}

std::string writeSoundPadText(const SoundPadFileDesc& f) {
    std::ostringstream s;
    // Here only -1 selects the real count; other negative numbers are written as they are, unlike
    // in count above.
    auto n = [](int forced, size_t real) { return forced != -1 ? forced : static_cast<int>(real); };
    s << "headerBegin\n"
      << " numSoundPads " << n(f.numSoundPads, f.sounds.size()) << "\n"
      << " numSwitchPads " << n(f.numSwitchPads, f.switches.size()) << "\n"
      << " numSwitch2SoundLinks " << n(f.numSwitch2SoundLinks, f.switchToSound.size()) << "\n"
      << " numSwitch2SwitchLinks " << n(f.numSwitch2SwitchLinks, f.switchToSwitch.size()) << "\n"
      << "headerEnd\n";
    // Floats use the stream's default format of six significant digits, so 1.0f appears as "1".
    for (const SoundPadDesc& p : f.sounds) {
        s << "soundPadBegin\n extref " << p.extref << "\n room " << p.room << "\n sound " << p.sound << "\n env";
        for (float e : p.env) s << " " << e;
        s << "\n pitch " << p.pitch << "\n pos " << p.pos[0] << " " << p.pos[1] << " " << p.pos[2] << "\n rect";
        for (float r : p.rect) s << " " << r;
        s << "\n floor " << p.floor << "\n roof " << p.roof << "\n radius " << p.radius << "\n roty " << p.roty
          << "\n falloff " << p.falloff << "\n falloffxz";
        for (float r : p.falloffxz) s << " " << r;
        s << "\n minvol " << p.minvol << "\n maxvol " << p.maxvol << "\n flags " << p.flags << "\nsoundPadEnd\n";
    }
    for (const SwitchPadDesc& p : f.switches)
        s << "switchPadBegin\n extref " << p.extref << "\n room " << p.room << "\n pos " << p.pos[0] << " " << p.pos[1]
          << " " << p.pos[2] << "\n floor " << p.floor << "\n roof " << p.roof << "\n radius " << p.radius << "\n roty "
          << p.roty << "\nswitchPadEnd\n";
    // Links name pads by extref, not by position in the lists.
    for (const auto& l : f.switchToSound)
        s << "switch2SoundLinkBegin\n switchref " << l.first << "\n soundref " << l.second << "\nswitch2SoundLinkEnd\n";
    for (const auto& l : f.switchToSwitch)
        s << "switch2SwitchLinkBegin\n switchref1 " << l.first << "\n switchref2 " << l.second << "\nswitch2SwitchLinkEnd\n";
    return s.str();
}

}  // namespace datakit
