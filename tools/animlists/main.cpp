// animlists <text> <output> [<groups output>]: writes the built-in animation lists
// (src/anim/animlists.inc) and, when asked, the animation group table (src/anim/animgroups.inc)
// from their description. The description holds, somewhere in its text:
//   - a block of lines, each one pack's list:
//       - "pak/anim/<pack>.pak" (<count>): <id> "<base name>", <id> "<base name>", ... .
//     the first such block, up to the first line of another shape, gives the packs in order;
//   - a table whose rows read | <id> | "<base name>" | kind | class | flags low | flags high | ...
//     (the first such table after a line starting "Telling rows"): rows whose class byte and
//     flag word are given as they are.
//   - the group table: after a line starting "`AnimGroup` table", rows that read
//       | <group> | <use> | <id>: <weight>, <id>: <weight>, ... |   (or "none" for an empty row)
//     numbered 0, 1, 2, ... up to the first line of another shape.
// Rows not in the table take their kind and class from the id sets below, and the flag word
// 0 for camera rows (names ending "_cam") and the gun model rows 1055..1209, the flag word of
// their id set where one gives it, else low 0x82, high 0x1800 (the root stays in place in x
// and z, the root delta carries the motion).
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string name;
    int id = 0;
    unsigned kind = 0, cls = 0, low = 0x82, high = 0x1800;
};
struct Pack {
    std::string name;
    std::vector<Row> rows;
};

struct IdRange {
    int first, last;
    unsigned value;
};
// Kinds: 1 crouched or low, 2 lying on the ground, 3 seated at a desk.
const IdRange KINDS[] = {
    {90, 90, 1}, {460, 460, 1}, {466, 466, 1}, {149, 149, 1},
    {230, 230, 2}, {386, 386, 2}, {102, 102, 2},
    {736, 744, 3},
};
// Classes: 1 walking, 2 running, 3 walking backwards, 4 running backwards, 5 coming to a stop,
// 6 starting to walk, 7 turning on the spot.
const IdRange CLASSES[] = {
    {78, 78, 1}, {448, 448, 1}, {547, 547, 1}, {572, 572, 1},
    {73, 73, 2}, {449, 449, 2},
    {81, 81, 3}, {89, 89, 3},
    {77, 77, 4},
    {549, 549, 5}, {689, 689, 5},
    {566, 571, 6}, {687, 688, 6},
    {480, 483, 7}, {723, 724, 7}, {730, 731, 7},
};
constexpr int GUN_MODEL_FIRST = 1055, GUN_MODEL_LAST = 1209;

// Rows that carry the flag words of a telling row of their kind rather than the plain 0x82 /
// 0x1800: the ladder's steps, mounts and slide (set pieces that hold the eye on the head and
// drive the body), the get-ups after "guphalf", the melee gaits as the walking cycles, and the
// player's reaches for doors, peeks, buttons, levers, the cabinet's way in and out and the vent
// (set pieces with the eye on the head). The cabinet's inside idle (524) stays plain: the
// cupboard keeps its own eye point, and the first-person view inside needs it not to be a set
// piece.
struct FlagRange {
    int first, last;
    unsigned low, high;
};
const FlagRange FLAGS[] = {
    {305, 308, 0x6008a, 0x1800},       {311, 319, 0x6008a, 0x1800},  {321, 321, 0x6008a, 0x1800},
    {412, 419, 0x400e028a, 0x182e},    {448, 449, 0x4200387, 0x1828}, {495, 523, 0x4008a, 0x1800},
    {525, 525, 0x4008a, 0x1800},       {638, 638, 0x4008a, 0x1800},
};

unsigned lookup(const IdRange* table, size_t n, int id) {
    for (size_t i = 0; i < n; ++i)
        if (id >= table[i].first && id <= table[i].last) return table[i].value;
    return 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "animlists: %s\n", message.c_str());
    return 1;
}

struct Group {
    int number = 0;
    std::string use;
    std::vector<std::pair<int, std::string>> entries;  // id and weight as written
};
constexpr size_t GROUP_SLOTS = 30;  // entries of a row, the terminator included

// A C++ string literal of the text: inner quotes and backslashes escaped.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

int writeGroups(const std::vector<Group>& groups, const char* path) {
    std::ostringstream out;
    out << "// generated; do not edit\n"
        << "// The animation groups: ANIM_GROUP(group, use) and then its entries, ANIM_ENTRY(id, weight).\n"
        << "// " << groups.size() << " groups.\n";
    for (const Group& g : groups) {
        out << "ANIM_GROUP(" << g.number << ", " << quoted(g.use) << ")\n";
        for (const auto& [id, weight] : g.entries) {
            std::string w = weight;
            if (w.find('.') == std::string::npos) w += ".0";
            out << "    ANIM_ENTRY(" << id << ", " << w << "f)\n";
        }
        out << "ANIM_GROUP_END(" << g.number << ")\n";
    }
    std::ofstream file(path, std::ios::binary);
    file << out.str();
    if (!file) return fail(std::string("cannot write ") + path);
    std::printf("animlists: %zu groups\n", groups.size());
    return 0;
}

int run(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: animlists <text> <output> [<groups output>]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    const std::regex listLine(R"re(^- "(pak/anim/[^"]+\.pak)" \((\d+)\): (.*)\.\s*$)re");
    const std::regex rowItem(R"re((\d+) "([^"]+)")re");
    const std::regex tableRow(
        R"re(^\| (\d+) \| "([^"]+)" \| (\d+) \| (\d+) \| (0x[0-9a-fA-F]+|\d+) \| (0x[0-9a-fA-F]+|\d+) \|)re");

    const std::regex groupRow(R"re(^\| (\d+) \| ([^|]+?) \| ([^|]+?) \|\s*$)re");
    const std::regex groupItem(R"re((\d+): ([0-9.]+))re");
    std::vector<Group> groups;
    bool afterGroupHeading = false, groupsDone = false;

    std::vector<Pack> packs;
    std::map<int, Row> telling;
    bool inLists = false, listsDone = false, afterTellingHeading = false, inTable = false, tableDone = false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (!listsDone && std::regex_match(line, m, listLine)) {
            inLists = true;
            Pack pack;
            pack.name = m[1];
            const size_t count = std::stoul(m[2]);
            const std::string items = m[3];
            for (std::sregex_iterator it(items.begin(), items.end(), rowItem), end; it != end; ++it) {
                Row row;
                row.id = std::stoi((*it)[1]);
                row.name = (*it)[2];
                pack.rows.push_back(row);
            }
            if (pack.rows.size() != count)
                return fail("line " + std::to_string(number) + ": " + pack.name + " says " + std::to_string(count) +
                            " rows and lists " + std::to_string(pack.rows.size()));
            packs.push_back(pack);
            continue;
        }
        if (inLists) listsDone = true, inLists = false;
        if (!groupsDone && line.rfind("`AnimGroup` table", 0) == 0) afterGroupHeading = true;
        if (afterGroupHeading && !groupsDone) {
            if (std::regex_match(line, m, groupRow) && std::stoi(m[1]) == static_cast<int>(groups.size())) {
                Group g;
                g.number = std::stoi(m[1]);
                g.use = m[2];
                const std::string items = m[3];
                if (items != "none") {
                    for (std::sregex_iterator it(items.begin(), items.end(), groupItem), end; it != end; ++it)
                        g.entries.emplace_back(std::stoi((*it)[1]), (*it)[2]);
                    if (g.entries.empty()) return fail("line " + std::to_string(number) + ": group without entries");
                }
                if (g.entries.size() >= GROUP_SLOTS)
                    return fail("line " + std::to_string(number) + ": group " + m[1].str() + " has too many entries");
                groups.push_back(g);
            } else if (!groups.empty() && line.empty()) {
                groupsDone = true;
            }
        }
        if (!tableDone && line.rfind("Telling rows", 0) == 0) afterTellingHeading = true;
        if (afterTellingHeading && !tableDone) {
            if (std::regex_search(line, m, tableRow)) {
                inTable = true;
                Row row;
                row.id = std::stoi(m[1]);
                row.name = m[2];
                row.kind = std::stoul(m[3]);
                row.cls = std::stoul(m[4]);
                row.low = std::stoul(m[5], nullptr, 0);
                row.high = std::stoul(m[6], nullptr, 0);
                telling[row.id] = row;
            } else if (inTable && line.empty()) {
                tableDone = true;
            }
        }
    }
    if (packs.empty()) return fail("no pack lists found");
    if (telling.empty()) return fail("no telling rows found");

    std::set<int> ids;
    size_t total = 0;
    for (Pack& pack : packs) {
        for (Row& row : pack.rows) {
            if (!ids.insert(row.id).second) return fail("id " + std::to_string(row.id) + " is listed twice");
            auto t = telling.find(row.id);
            if (t != telling.end()) {
                if (t->second.name != row.name)
                    return fail("id " + std::to_string(row.id) + " is \"" + row.name + "\" in its list and \"" +
                                t->second.name + "\" in the table");
                row = t->second;
                telling.erase(t);
                continue;
            }
            row.kind = lookup(KINDS, std::size(KINDS), row.id);
            row.cls = lookup(CLASSES, std::size(CLASSES), row.id);
            if (endsWith(row.name, "_cam") || (row.id >= GUN_MODEL_FIRST && row.id <= GUN_MODEL_LAST))
                row.low = row.high = 0;
            for (const FlagRange& f : FLAGS)
                if (row.id >= f.first && row.id <= f.last) row.low = f.low, row.high = f.high;
        }
        total += pack.rows.size();
    }
    if (!telling.empty()) return fail("table row " + std::to_string(telling.begin()->first) + " is in no list");

    std::ostringstream out;
    out << "// generated; do not edit\n"
        << "// The built-in animation lists, one per animation pack in the order the packs are tested:\n"
        << "// ANIM_PACK(pack file, row count) and then its rows,\n"
        << "// ANIM_ROW(base name, animation id, kind, class, flags low, flags high).\n"
        << "// " << packs.size() << " lists, " << total << " rows.\n";
    char buf[256];
    for (const Pack& pack : packs) {
        std::snprintf(buf, sizeof buf, "ANIM_PACK(\"%s\", %zu)\n", pack.name.c_str(), pack.rows.size());
        out << buf;
        for (const Row& row : pack.rows) {
            std::snprintf(buf, sizeof buf, "    ANIM_ROW(\"%s\", %d, %u, %u, 0x%x, 0x%x)\n", row.name.c_str(), row.id,
                          row.kind, row.cls, row.low, row.high);
            out << buf;
        }
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file) return fail(std::string("cannot write ") + argv[2]);
    std::printf("animlists: %zu lists, %zu rows\n", packs.size(), total);
    if (argc == 4) {
        if (groups.empty()) return fail("no group table found");
        return writeGroups(groups, argv[3]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
