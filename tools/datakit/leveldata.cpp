/*
 * Serialises level data into byte images made of 32-bit words, whose tables are found through byte
 * offsets counted from the image start. LevelDataWriter gathers rows per section and build() lays
 * them out behind a header, while buildDescriptorImage does the same for a second, smaller image.
 * Both start with a zeroed header and patch its offsets and counts as each table is appended, so a
 * word left at zero means an absent table. The functions ending in Words turn a description into
 * the word list of one row, in the form addRow takes.
 */
#include "datakit/leveldata.h"

#include <cstring>

namespace datakit {

// Bytes per row, each a multiple of 4; a zero marks a section that addRow refuses. 224, for
// example, holds the 56 words of chrSpawnDefWords.
const uint32_t LEVELDATA_ROW_SIZE[LEVELDATA_SECTIONS] = {224, 88, 96, 124, 100, 28, 24, 0, 20, 0, 60, 72, 88, 92, 8};

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, not 1.
uint32_t floatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

namespace {
// Overwrites four bytes that must already exist. Positions are passed as offsets, not pointers,
// because append can move the buffer.
void put(std::vector<uint8_t>& out, uint32_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void append(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put(out, static_cast<uint32_t>(out.size() - 4), v);
}
}  // namespace

void LevelDataWriter::addStartPoint(uint32_t filter, int32_t padId, uint32_t kindBits, int32_t weapon, int32_t count) {
    // The row order differs from the parameter order: word 3 is all ones, then count comes before
    // weapon.
    addRow(LD_SPAWN_PADS, {filter, static_cast<uint32_t>(padId), kindBits, static_cast<uint32_t>(-1),
                           static_cast<uint32_t>(count), static_cast<uint32_t>(weapon)});
}

bool LevelDataWriter::addRow(int section, const std::vector<uint32_t>& words) {
    if (section < 0 || section >= LEVELDATA_SECTIONS || LEVELDATA_ROW_SIZE[section] == 0) return false;
    // A longer row is refused, a shorter one is filled up with zeros: five words in a 24-byte row
    // leave the sixth at 0.
    if (words.size() * 4 > LEVELDATA_ROW_SIZE[section]) return false;
    std::vector<uint32_t> row(LEVELDATA_ROW_SIZE[section] / 4, 0);
    std::copy(words.begin(), words.end(), row.begin());
    rows_[section].push_back(row);
    return true;
}

void LevelDataWriter::overrideSection(int section, uint32_t offset, uint32_t count) {
    if (section < 0 || section >= LEVELDATA_SECTIONS) return;
    // Only the header entry is replaced; build() still writes the rows added to this section.
    overridden_[section] = true;
    overOffset_[section] = offset;
    overCount_[section] = count;
}

std::vector<uint8_t> LevelDataWriter::build() const {
    const size_t groups = rows_[LD_PAD_GROUPS].size();
    // Group lists are either left out altogether or given once per group; a mismatch yields an
    // empty image.
    if (!groupLists_.empty() && groupLists_.size() != groups) return {};
    std::vector<uint8_t> out(LEVELDATA_HEADER, 0);
    for (int k = 0; k < LEVELDATA_SECTIONS; ++k) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        for (const std::vector<uint32_t>& row : rows_[k])
            for (uint32_t w : row) append(out, w);
        const uint32_t count = static_cast<uint32_t>(rows_[k].size());
        // Each section has a 12-byte header entry, offset then count, so section 2 starts at byte
        // 36. Its third word is not written here.
        put(out, 0x0C + 12 * k, overridden_[k] ? overOffset_[k] : (count ? offset : 0));
        put(out, 0x0C + 12 * k + 4, overridden_[k] ? overCount_[k] : count);
    }
    if (groups) {
        // The game hands the i-th count to group n-1-i: the lists go in from the last group.
        put(out, 0x08, static_cast<uint32_t>(out.size()));
        // All counts come before any list values, in the same reversed order. Lists of 2, 0 and 5
        // values give the counts 5, 0, 2, then the five values of group 2 and the two of group 0.
        // Without lists each group gets a zero count.
        for (size_t i = 0; i < groups; ++i)
            append(out, groupLists_.empty() ? 0 : static_cast<uint32_t>(groupLists_[groups - 1 - i].size()));
        for (size_t i = 0; i < groups && !groupLists_.empty(); ++i)
            for (uint32_t v : groupLists_[groups - 1 - i]) append(out, v);
    }
    return out;
}

std::string descriptorImageName(int level) { return "data/lvdesc" + std::to_string(level) + ".raw"; }

std::vector<uint8_t> buildDescriptorImage(const DescriptorImage& d) {
    // 68 header words, so word 67, the data file's offset, is the last one.
    std::vector<uint8_t> out(272, 0);
    put(out, 0, 128);
    put(out, 4, static_cast<uint32_t>(d.weaponSet));
    put(out, 15 * 4, static_cast<uint32_t>(d.chapter));
    put(out, 32 * 4, d.footstepSet);
    put(out, 33 * 4, static_cast<uint32_t>(d.levelNumberWord));
    put(out, 35 * 4, d.startTime[0]);
    put(out, 36 * 4, d.startTime[1]);
    // Puts a table's offset in header word `word` and its row count in the next. The offset is
    // taken before the first append, when the image's end is the table's start. Rows are cut or
    // zero-filled to wordsPerRow.
    auto rows = [&](uint32_t word, const std::vector<std::vector<uint32_t>>& list, size_t wordsPerRow) {
        if (list.empty()) return;
        put(out, word * 4, static_cast<uint32_t>(out.size()));
        put(out, (word + 1) * 4, static_cast<uint32_t>(list.size()));
        for (const std::vector<uint32_t>& r : list)
            for (size_t k = 0; k < wordsPerRow; ++k) append(out, k < r.size() ? r[k] : 0);
    };
    rows(16, d.padLinks, 7);
    rows(52, d.fxGens, 9);
    rows(48, d.preloads, 6);
    rows(60, d.motions, 13);
    rows(42, d.zoneGroups, 23);
    rows(18, d.zoneDoors, 2);
    rows(24, d.announcements, 3);
    rows(22, d.flocks, 10);
    if (d.spawnTypes) {
        const uint32_t list = static_cast<uint32_t>(out.size());
        put(out, 2 * 4, list);
        for (uint32_t w : {static_cast<uint32_t>(d.defaultType), 0u, d.fxWord, static_cast<uint32_t>(d.propDef),
                           static_cast<uint32_t>(d.spawnPairs.size()), 0u})
            append(out, w);
        if (!d.spawnPairs.empty()) {
            // The sixth word of the record just written. With the record at 272 its six words end
            // at 296, so the word at 292 receives 296; without pairs it stays 0.
            put(out, list + 20, static_cast<uint32_t>(out.size()));
            for (const auto& p : d.spawnPairs) {
                append(out, static_cast<uint32_t>(p.first));
                append(out, p.second);
            }
        }
    }
    std::vector<uint32_t> nameAt;
    uint32_t objectives = 0;
    if (!d.objectives.empty()) {
        objectives = static_cast<uint32_t>(out.size());
        put(out, 62 * 4, objectives);
        put(out, 63 * 4, static_cast<uint32_t>(d.objectives.size()));
        for (const auto& o : d.objectives) {
            append(out, o.first);
            // Holds the place of the text offset, which is known only once the strings are
            // appended behind the whole table.
            append(out, 0);
        }
    }
    // Appends the text with its terminator and pads to a multiple of 4: "abc" takes 4 bytes,
    // "abcd" takes 8.
    auto string = [&](const std::string& s) {
        const uint32_t at = static_cast<uint32_t>(out.size());
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        while (out.size() % 4) out.push_back(0);
        return at;
    };
    // The argument string(...) grows the image before put runs, so put writes into the current
    // buffer. With the table at 272, the second objective's offset goes to 284.
    for (size_t i = 0; i < d.objectives.size(); ++i) put(out, objectives + 8 * static_cast<uint32_t>(i) + 4, string(d.objectives[i].second));
    if (!d.dataFile.empty()) put(out, 67 * 4, string(d.dataFile));
    return out;
}

std::vector<uint32_t> chrSpawnDefWords(const ChrSpawnDefDesc& d) {
    std::vector<uint32_t> w(56, 0);
    // Negative values keep their bit pattern: -1 becomes 0xFFFFFFFF.
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    w[0] = d.tag;
    w[1] = d.placementFlags;
    w[2] = u(d.padId);
    w[3] = u(d.typeIndex);
    w[4] = u(d.weapon);
    w[6] = d.behaviour[0];
    w[7] = d.behaviour[1];
    w[8] = u(d.removalGroup);
    w[14] = u(d.guardPad);
    w[15] = d.flagsA;
    w[16] = d.flagsB;
    w[17] = d.flagsC;
    w[18] = u(d.aliveMax);
    w[19] = u(d.totalCount);
    w[9] = u(d.activationA);
    w[10] = u(d.activationB);
    w[12] = u(d.activationC);
    w[13] = u(d.activationD);
    w[20] = floatWord(d.respawn);
    w[21] = u(d.patrol);
    w[22] = d.activation;
    w[23] = d.groupMask;
    w[27] = u(d.alarmZone);
    // The narrowing to 8 bits keeps a negative variant out of the top byte: -1 gives 0x00FF0000.
    w[28] = static_cast<uint32_t>(static_cast<uint8_t>(d.variant)) << 16;
    w[29] = d.extra;
    w[35] = u(d.provokeStep);
    w[33] = floatWord(d.senseA);
    w[34] = floatWord(d.senseB);
    w[36] = u(d.provokeStepQuiet);
    w[37] = u(d.area);
    w[38] = u(d.waveKind);
    w[39] = u(d.waveId);
    w[40] = u(d.waveIndex);
    w[41] = u(d.squad);
    w[42] = d.ignoredEvents;
    w[46] = u(d.globalFlag);
    w[43] = d.senseRange;
    w[44] = d.viewCos;
    w[48] = d.fireCount;
    w[49] = floatWord(d.one);
    w[50] = d.firePose;
    w[51] = d.fireCountValue;
    w[52] = d.firePoseValue[0];
    w[53] = d.firePoseValue[1];
    w[54] = u(d.nameText);
    w[55] = floatWord(d.float220);
    return w;
}

std::vector<uint32_t> alarmWaveWords(const AlarmWaveDesc& d) {
    std::vector<uint32_t> w(22, 0);
    w[0] = static_cast<uint32_t>(d.zone);
    // The ten pad ids fill words 1 to 10, all copied as they are, so unused entries must already
    // hold their filler value.
    for (int k = 0; k < 10; ++k) w[1 + k] = static_cast<uint32_t>(d.padIds[k]);
    w[11] = static_cast<uint32_t>(d.limitAlarm);
    w[12] = static_cast<uint32_t>(d.limitInvestigate);
    w[13] = floatWord(d.minGap);
    w[14] = floatWord(d.pause);
    w[15] = floatWord(d.calmDelay);
    for (int k = 0; k < 4; ++k) w[16 + k] = static_cast<uint32_t>(d.steps[k]);
    w[20] = static_cast<uint32_t>(d.maxSpawns);
    w[21] = d.callback;
    return w;
}

std::vector<uint32_t> switchWords(const SwitchDesc& d, uint32_t filter) {
    std::vector<uint32_t> w(24, 0);
    w[0] = d.id;
    // The filter comes from the caller, so one description can serve several rows with different
    // filters.
    w[1] = filter;
    w[2] = static_cast<uint32_t>(d.def);
    w[3] = floatWord(d.at[0]), w[4] = floatWord(d.at[1]), w[5] = floatWord(d.at[2]);
    w[6] = floatWord(d.yaw);
    w[8] = d.flags;
    w[9] = d.action;
    w[10] = static_cast<uint32_t>(d.pad);
    w[11] = d.target;
    w[14] = static_cast<uint32_t>(-1);
    w[17] = static_cast<uint32_t>(d.keyItem);
    w[21] = static_cast<uint32_t>(d.linkKind);
    return w;
}

std::vector<uint32_t> reinforcementWords(const ReinforcementDesc& d) {
    std::vector<uint32_t> w(23, 0);
    w[0] = static_cast<uint32_t>(d.area);
    for (int k = 0; k < 10; ++k) w[1 + k] = static_cast<uint32_t>(d.padIds[k]);
    w[11] = d.firstTag;
    w[12] = d.secondTag;
    // Five post groups fill words 13 to 17, directly before the float in word 18.
    for (int k = 0; k < 5; ++k) w[13 + k] = static_cast<uint32_t>(d.postGroups[k]);
    w[18] = floatWord(d.awaySeconds);
    w[19] = static_cast<uint32_t>(d.burst);
    w[20] = floatWord(d.radioWait);
    w[21] = static_cast<uint32_t>(d.linkId);
    w[22] = d.radioFlags;
    return w;
}

std::vector<uint8_t> buildMinimalLevelData(int32_t startPad) {
    LevelDataWriter w;
    // One start point with filter 0x380 is the only row; sections without rows keep offset and
    // count 0.
    w.addStartPoint(0x80 | 0x100 | 0x200, startPad, 2);
    return w.build();
}

}  // namespace datakit
