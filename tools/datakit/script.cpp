/*
 * Makes script images from text or from builder calls, prints them back as text, and packs them
 * into paks. The assembler splits a source into words, feeds one builder per script, and builds
 * that script when the next one starts or the source ends. Jump targets stay as names until the
 * build, because a label's final position depends on how many regions precede the code. The folder
 * function assembles all sources first, then sorts the scripts into paks by id.
 */
#include "datakit/script.h"

#include "datakit/datakit.h"
#include "datakit/pak.h"
#include "vm/vmtable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace datakit {

// The first character ends up in the highest byte: "abcd" gives 0x61626364. A null pointer gives
// 0.
uint32_t scriptTag(const char* s) {
    uint32_t t = 0;
    for (int i = 0; i < 4; ++i) t = t << 8 | static_cast<uint8_t>(s && s[i] ? s[i] : 0);
    return t;
}

// Keeps the bit pattern instead of converting the value: 1.0f gives 0x3F800000.
uint32_t scriptFloat(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// ---- Builder ----------------------------------------------------------------------------------

ScriptBuilder& ScriptBuilder::push(uint32_t value) { return op(OP_PUSH, {value}); }
ScriptBuilder& ScriptBuilder::pushFloat(float value) { return push(scriptFloat(value)); }
ScriptBuilder& ScriptBuilder::pushTag(const char* s) { return push(scriptTag(s)); }

ScriptBuilder& ScriptBuilder::cmd(int row, std::initializer_list<ScriptArg> args) {
    std::vector<uint32_t> words;
    for (const ScriptArg& a : args) words.push_back(a.word);
    return cmdArgs(row, words);
}

// Pushes from last to first so that the first argument is on top of the stack when the command
// runs. Arguments {1, 2, 3} become push 3, push 2, push 1, then the command.
ScriptBuilder& ScriptBuilder::cmdArgs(int row, const std::vector<uint32_t>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
    return op(OP_CMD, {static_cast<uint32_t>(row)});
}

// Does not check the operand count against the opcode; a wrong count would make the following
// words be read out of step.
ScriptBuilder& ScriptBuilder::op(uint32_t opcode, std::initializer_list<uint32_t> operands) {
    code_.push_back(opcode);
    code_.insert(code_.end(), operands.begin(), operands.end());
    return *this;
}

// Emits a zero in place of the label's position and notes where it is, so the label may be defined
// later. Operands in `before` come ahead of the label operand.
ScriptBuilder& ScriptBuilder::opTo(uint32_t opcode, const std::string& label, std::initializer_list<uint32_t> before) {
    op(opcode, before);
    fixups_.push_back({code_.size(), label});
    code_.push_back(0);
    return *this;
}

// The terminating zero is added before the padding, so a text whose length is a multiple of four
// takes one more word: "abc" fills one word, "abcd" two.
ScriptBuilder& ScriptBuilder::text(const std::string& s) {
    code_.push_back(OP_TEXT);
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    while (bytes.size() % 4) bytes.push_back(0);
    // Here the first character goes in the lowest byte, the reverse of a tag. The top byte is
    // widened to unsigned first, since shifting it as an int could reach the sign bit.
    for (size_t i = 0; i < bytes.size(); i += 4)
        code_.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    return *this;
}

ScriptBuilder& ScriptBuilder::word(uint32_t raw) {
    code_.push_back(raw);
    return *this;
}

// Stores an index into the code alone, not a final pc: regions may still be added, and each one
// moves the code by five words.
ScriptBuilder& ScriptBuilder::label(const std::string& name) {
    labels_.push_back({name, code_.size()});
    return *this;
}

ScriptBuilder& ScriptBuilder::region(const std::string& first, const std::string& last, const std::string& handler,
                                     uint32_t stackSize, uint32_t flags) {
    regions_.push_back({first, last, handler, stackSize, flags});
    return *this;
}

ScriptBuilder& ScriptBuilder::magic(uint32_t value) {
    magic_ = value;
    return *this;
}

// The image is the magic word, the region count, five words per region, then the code; with two
// regions the code starts at word 12. The builder is left unchanged, so it can be extended and
// built again. Only the first fault found is reported.
std::vector<uint32_t> ScriptBuilder::build(std::string* error) const {
    const uint32_t codeStart = 2 + 5 * static_cast<uint32_t>(regions_.size());
    std::string fault;
    std::map<std::string, uint32_t> pcs;
    for (const auto& [name, at] : labels_)
        if (!pcs.emplace(name, codeStart + static_cast<uint32_t>(at)).second && fault.empty())
            fault = "label \"" + name + "\" defined twice";
    // A name starting with '@' holds a number that is used as the pc as it stands. A missing label
    // gives 0 and records a fault, which lets the loops below run to their end.
    auto resolve = [&](const std::string& name) -> uint32_t {
        if (!name.empty() && name[0] == '@') return static_cast<uint32_t>(std::stoul(name.substr(1), nullptr, 0));
        auto it = pcs.find(name);
        if (it != pcs.end()) return it->second;
        if (fault.empty()) fault = "no label \"" + name + "\"";
        return 0;
    };
    std::vector<uint32_t> image = {magic_, static_cast<uint32_t>(regions_.size())};
    for (const Region& r : regions_) {
        image.push_back(resolve(r.first));
        image.push_back(resolve(r.last));
        image.push_back(resolve(r.handler));
        image.push_back(r.stackSize);
        image.push_back(r.flags);
    }
    const size_t codeAt = image.size();
    image.insert(image.end(), code_.begin(), code_.end());
    // Fixup positions count from the start of the code, so the header length is added.
    for (const Fixup& f : fixups_) image[codeAt + f.at] = resolve(f.label);
    // An empty result can only mean a fault, because even an empty script yields the two header
    // words. The assembler relies on this.
    if (!fault.empty()) {
        if (error) *error = fault;
        return {};
    }
    return image;
}

// ---- Assembler --------------------------------------------------------------------------------

namespace {

// The assembler uses the returned number as a subscript of VM_COMMAND_INFO, so the index field of
// a row must equal its position in the table.
int commandByName(const std::string& name) {
    for (const VmCommandInfo& c : VM_COMMAND_INFO)
        if (name == c.name) return c.index;
    return -1;
}

int opcodeByName(const std::string& name) {
    for (uint32_t i = 0; i < VM_OPCODE_COUNT; ++i)
        if (name == VM_OPCODES[i].mnemonic) return static_cast<int>(i);
    return -1;
}

// Returns null for an id that no pak's range covers.
const char* scriptNameOf(int id) {
    for (const VmPakInfo& p : VM_PAKS)
        if (id >= p.firstId && id < p.firstId + p.count) return p.names[id - p.firstId];
    return nullptr;
}

// Splits a line into words; a '...' tag or "..." text stays one word with its quotes.
bool splitWords(const std::string& line, std::vector<std::string>* words, std::string* why) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Outside quotes these characters start a comment even in the middle of a word: "push
        // 5;note" gives "push" and "5".
        if (c == '#' || c == ';') break;
        if (c == '\'' || c == '"') {
            // There is no escape character, so a quoted word cannot contain its own kind of quote.
            const size_t end = line.find(c, i + 1);
            if (end == std::string::npos) {
                *why = "unterminated quote";
                return false;
            }
            words->push_back(line.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#' &&
               line[end] != ';')
            ++end;
        words->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// An integer (decimal, 0x hex, negative), a float (holds '.', 'e' without 0x, or "nan"/"inf"),
// or a 'tag'.
bool parseValue(const std::string& w, uint32_t* out) {
    if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
        // Four characters and two quotes; shorter tags must be padded by the writer of the source.
        if (w.size() != 6) return false;
        *out = scriptTag(w.substr(1, 4).c_str());
        return true;
    }
    // Hex is tested first because a word such as 0x1e holds an 'e' and would otherwise be taken
    // for a float.
    const bool hex = w.find("0x") != std::string::npos || w.find("0X") != std::string::npos;
    const bool isFloat = !hex && (w.find('.') != std::string::npos || w.find('e') != std::string::npos ||
                                  w == "nan" || w == "-nan" || w == "inf" || w == "-inf");
    try {
        size_t used = 0;
        if (isFloat) {
            const float f = std::stof(w, &used);
            if (used != w.size()) return false;
            *out = scriptFloat(f);
            return true;
        }
        // Base 0 accepts hex and also reads a leading zero as octal, so 010 is 8.
        const long long v = std::stoll(w, &used, 0);
        // The range covers both signed and unsigned 32-bit values: -1 becomes 0xFFFFFFFF and
        // 4294967295 gives the same word.
        if (used != w.size() || v < -2147483648LL || v > 0xFFFFFFFFLL) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    } catch (...) {
        // The conversions throw on text that is not a number and on values out of their range;
        // both count as a bad value.
        return false;
    }
}

// Looks at the first character before parsing, so tags and the bare words "nan" and "inf" are not
// numbers here.
bool isNumber(const std::string& w) {
    uint32_t v;
    return !w.empty() && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-') && parseValue(w, &v);
}

// A label, or "@pc" for a number.
std::string target(const std::string& w) {
    // Rewrites the number in decimal behind '@', the form the builder's resolve takes as a fixed
    // pc: "0x10" becomes "@16".
    if (isNumber(w)) {
        uint32_t v;
        parseValue(w, &v);
        return "@" + std::to_string(v);
    }
    return w;
}

// "nan" and "inf" are kept for float values, so a label with either name could not be pushed.
bool isLabel(const std::string& w) {
    return !w.empty() && (std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_') && w != "nan" && w != "inf";
}

// Takes a plain number or names joined by '|' without blanks, as in "interrupt|noskip", since a
// blank would split the word. An unknown name leaves *out unset by the name branch.
bool parseFlags(const std::string& w, uint32_t* out) {
    if (parseValue(w, out)) return true;
    uint32_t flags = 0;
    std::stringstream ss(w);
    std::string part;
    while (std::getline(ss, part, '|')) {
        if (part == "interrupt") flags |= VM_REGION_INTERRUPT;
        else if (part == "skip") flags |= VM_REGION_SKIP;
        else if (part == "noskip") flags |= VM_REGION_NOSKIP;
        else return false;
    }
    *out = flags;
    return true;
}

// One script in progress. `line` is where its "script" statement stands, used for problems that
// show up at build time.
struct Pending {
    AssembledScript script;
    ScriptBuilder builder;
    int line = 0;
};

}  // namespace

// Appends to *out once the whole source has assembled, so a failure adds none of its scripts. On
// failure *error names the file and line.
bool assembleScripts(const std::string& source, const std::string& fileName, std::vector<AssembledScript>* out,
                     std::string* error) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    std::vector<Pending> scripts;
    std::string why;
    auto fail = [&](const std::string& message) {
        *error = fileName + ":" + std::to_string(number) + ": " + message;
        return false;
    };
    // Builds the script being collected, and does nothing when there is none yet.
    auto finish = [&]() {
        if (scripts.empty()) return true;
        Pending& p = scripts.back();
        std::string e;
        p.script.image = p.builder.build(&e);
        if (p.script.image.empty()) {
            // Label faults appear long after the line that caused them, so the message points at
            // the script's first line instead.
            number = p.line;
            return fail("script " + p.script.name + ": " + e);
        }
        // A skipped script retries a jump to such a handler on every instruction.
        const std::vector<uint32_t>& img = p.script.image;
        // Both ends of a region count as inside: a region from 12 to 20 with its handler at 20
        // gets the warning. Warnings do not stop the assembly.
        for (uint32_t r = 0; r < img[1]; ++r) {
            const uint32_t* row = &img[2 + 5 * r];
            if (row[2] >= row[0] && row[2] <= row[1])
                p.script.warnings.push_back(fileName + ":" + std::to_string(p.line) + ": script " + p.script.name +
                                            ": the handler of region " + std::to_string(r) +
                                            " lies inside its own region");
        }
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> w;
        if (!splitWords(line, &w, &why)) return fail(why);
        if (w.empty()) continue;
        const std::string& head = w[0];
        if (head == "script") {
            if (w.size() != 3) return fail("expected \"script NAME ID\"");
            // Stays 0 for a shared script, and the folder function recognises such scripts by that
            // value.
            uint32_t id = 0;
            // "shared": a script without a row of the game's table, kept in the shared pak under
            // its own name for the level code that starts it by that name.
            if (w[2] == "shared") {
                if (w[1].empty() || w[1].size() > 40) return fail("a shared script needs a name of 1 .. 40 characters");
            } else {
                if (!parseValue(w[2], &id) || id < 1 || id >= static_cast<uint32_t>(VM_SCRIPT_ROWS))
                    return fail("script id must be 1 .. 361");
                const char* name = scriptNameOf(static_cast<int>(id));
                if (!name || w[1] != name)
                    return fail("script " + w[2] + " is named \"" + std::string(name ? name : "") + "\", not \"" +
                                w[1] + "\"");
            }
            // Must come before the new entry is added, because finish works on the last one in the
            // list.
            if (!finish()) return false;
            scripts.emplace_back();
            scripts.back().script.name = w[1];
            scripts.back().script.id = static_cast<int>(id);
            scripts.back().line = number;
            continue;
        }
        if (scripts.empty()) return fail("statement before the first \"script\" line");
        // Fetched anew for each line, since adding a script can move the list's elements.
        ScriptBuilder& b = scripts.back().builder;
        // Tested before the statement names, so a lone word ending in ':' is a label even if it
        // spells a keyword.
        if (w.size() == 1 && head.size() > 1 && head.back() == ':') {
            b.label(head.substr(0, head.size() - 1));
            continue;
        }
        uint32_t v = 0;
        if (head == "region") {
            uint32_t stack = 0, flags = 0;
            if (w.size() != 6) return fail("expected \"region FIRST LAST HANDLER STACK FLAGS\"");
            if (!parseValue(w[4], &stack)) return fail("bad stack size \"" + w[4] + "\"");
            if (!parseFlags(w[5], &flags)) return fail("bad region flags \"" + w[5] + "\"");
            b.region(target(w[1]), target(w[2]), target(w[3]), stack, flags);
        } else if (head == "push") {
            if (w.size() != 2) return fail("push takes one value");
            // A label here pushes its pc as a value.
            if (isLabel(w[1])) b.opTo(OP_PUSH, w[1]);
            else if (!parseValue(w[1], &v)) return fail("bad value \"" + w[1] + "\"");
            else b.push(v);
        } else if (head == "cmd") {
            if (w.size() < 2) return fail("cmd needs a command");
            int row = -1;
            if (isNumber(w[1])) {
                parseValue(w[1], &v);
                row = static_cast<int>(v);
            } else {
                row = commandByName(w[1]);
            }
            // Also catches a huge number that turned negative in the conversion to int.
            if (row < 0 || row >= VM_COMMAND_COUNT) return fail("no command \"" + w[1] + "\"");
            const VmCommandInfo& info = VM_COMMAND_INFO[row];
            // Arguments in pop order: values, or labels that stand for their pc.
            std::vector<std::string> args(w.begin() + 2, w.end());
            // Checks all values before any code is emitted; the parsed result is discarded and
            // computed again below.
            for (const std::string& a : args)
                if (!isLabel(a) && !parseValue(a, &v)) return fail("bad value \"" + a + "\"");
            // A command written with no arguments passes whatever its pop count, which leaves it
            // to earlier statements to fill the stack.
            if (!args.empty()) {
                if (info.variadic) {
                    if (args.size() < info.pops) return fail(std::string(info.name) + " takes its count first");
                } else if (args.size() != info.pops) {
                    return fail(std::string(info.name) + " takes " + std::to_string(info.pops) + " arguments, not " +
                                std::to_string(args.size()));
                }
            }
            // Same reversed order as cmdArgs, written out here because an argument may be a label
            // that needs a fixup.
            for (auto it = args.rbegin(); it != args.rend(); ++it) {
                if (isLabel(*it)) {
                    b.opTo(OP_PUSH, *it);
                } else {
                    parseValue(*it, &v);
                    b.push(v);
                }
            }
            b.op(OP_CMD, {static_cast<uint32_t>(row)});
        } else if (head == "text") {
            // The word splitter has already made sure that a word starting with a quote also ends
            // with one.
            if (w.size() != 2 || w[1].size() < 2 || w[1].front() != '"') return fail("text takes one \"quoted\" text");
            b.text(w[1].substr(1, w[1].size() - 2));
        } else if (head == "word" || head == "magic") {
            // "word" adds to the code at this point, while "magic" changes the header, so it may
            // stand anywhere in the script and the last one counts.
            if (w.size() != 2 || !parseValue(w[1], &v)) return fail(head + " takes one value");
            if (head == "word") b.word(v);
            else b.magic(v);
        } else {
            const int op = opcodeByName(head);
            if (op < 0) return fail("unknown statement \"" + head + "\"");
            const int operands = VM_OPCODES[op].operands;
            if (static_cast<int>(w.size()) - 1 != operands) return fail(head + " takes " + std::to_string(operands) + " operands");
            // The opcodes whose last operand may be a label. Another opcode added here with
            // operands before its label would need them passed on below, as is done for OP_CALL.
            const bool toLabel = op == OP_JUMP || op == OP_JZ || op == OP_JNZ || op == OP_CALL || op == OP_FRAME;
            std::vector<uint32_t> ops;
            for (int i = 1; i <= operands; ++i) {
                // Stopping early leaves `ops` one short, which is the sign below that the last
                // operand is a label.
                if (toLabel && i == operands && !isNumber(w[i])) break;
                if (!parseValue(w[i], &v)) return fail("bad operand \"" + w[i] + "\"");
                ops.push_back(v);
            }
            if (static_cast<int>(ops.size()) < operands) {
                // The last operand is a label: its pc is known when the image is built.
                if (op == OP_CALL) b.opTo(OP_CALL, w[operands], {ops[0]});
                else b.opTo(static_cast<uint32_t>(op), w[operands]);
                continue;
            }
            // The operand count is known only at run time, so the operands follow as raw words
            // instead of through the initializer list.
            b.op(static_cast<uint32_t>(op), {});
            for (uint32_t o : ops) b.word(o);
        }
    }
    // The last script has no following "script" line to close it.
    if (!finish()) return false;
    for (Pending& p : scripts) out->push_back(std::move(p.script));
    return true;
}

bool assembleScriptFile(const std::string& path, std::vector<AssembledScript>* out, std::string* error) {
    // Binary mode keeps line ends as they are; the word splitter treats a carriage return as a
    // blank.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return assembleScripts(ss.str(), path, out, error);
}

// ---- Disassembler -----------------------------------------------------------------------------

std::string disassembleScript(const std::vector<uint32_t>& image) {
    std::ostringstream s;
    if (image.size() < 2) {
        s << "(image of " << image.size() << " words)\n";
        return s.str();
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "magic %08x\n", image[0]);
    s << buf;
    const uint32_t n = image[1];
    size_t pc = 2;
    // Stops when a full region row no longer fits, so a region count larger than the image does
    // not read past its end.
    for (uint32_t i = 0; i < n && pc + 5 <= image.size(); ++i, pc += 5)
        s << "region " << image[pc] << " " << image[pc + 1] << " " << image[pc + 2] << " " << image[pc + 3] << " "
          << image[pc + 4] << "\n";
    while (pc < image.size()) {
        const uint32_t op = image[pc];
        s << pc << ": ";
        ++pc;
        // An unknown opcode is printed as a raw word and decoding goes on at the next one.
        if (op >= VM_OPCODE_COUNT) {
            s << "word " << op << "\n";
            continue;
        }
        s << VM_OPCODES[op].mnemonic;
        if (op == OP_TEXT) {
            std::string text;
            // Reads up to the first word holding a zero byte; bytes after that zero are ignored,
            // as they are padding. Without a zero the text runs to the end of the image.
            while (pc < image.size()) {
                const uint32_t w = image[pc++];
                bool end = false;
                for (int b = 0; b < 4; ++b) {
                    const char c = static_cast<char>(w >> (8 * b) & 0xFF);
                    if (!c) end = true;
                    else if (!end) text += c;
                }
                if (end) break;
            }
            s << " \"" << text << "\"\n";
            continue;
        }
        // Operands cut off by the end of the image are left out.
        for (int i = 0; i < VM_OPCODES[op].operands && pc < image.size(); ++i, ++pc) {
            const uint32_t v = image[pc];
            // Numbers print as signed, so 0xFFFFFFFF shows as -1, which parseValue turns back into
            // the same word.
            if (op == OP_CMD && v < static_cast<uint32_t>(VM_COMMAND_COUNT)) s << " " << VM_COMMAND_INFO[v].name;
            else s << " " << static_cast<int32_t>(v);
        }
        s << "\n";
    }
    return s.str();
}

// ---- Paks -------------------------------------------------------------------------------------

namespace {
PakWriter pakOf(const std::vector<AssembledScript>& scripts) {
    PakWriter pak;
    for (const AssembledScript& s : scripts) {
        // Words are copied in the host's byte order.
        std::vector<uint8_t> bytes(s.image.size() * 4);
        std::memcpy(bytes.data(), s.image.data(), bytes.size());
        pak.add(std::string(VM_SCRIPT_FOLDER) + s.name + VM_SCRIPT_SUFFIX, bytes);
    }
    return pak;
}
}  // namespace

std::vector<uint8_t> scriptPakImage(const std::vector<AssembledScript>& scripts) { return pakOf(scripts).build(); }
bool writeScriptPak(const std::string& path, const std::vector<AssembledScript>& scripts) {
    return pakOf(scripts).write(path);
}

bool writeScriptPaksFromFolder(const std::string& folder, const std::string& outRoot, std::string* error,
                               bool everyPak) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".vms") files.push_back(e.path());
    // A folder that cannot be opened gives an empty loop rather than an exception, so the error is
    // looked at afterwards.
    if (ec) {
        *error = "cannot read the folder " + folder;
        return false;
    }
    // Directory order is unspecified; sorting makes the order of scripts in the paks repeatable.
    std::sort(files.begin(), files.end());
    std::vector<AssembledScript> all;
    // All sources are assembled before any pak is written, so a source error leaves the output
    // untouched.
    for (const fs::path& f : files)
        if (!assembleScriptFile(f.string(), &all, error)) return false;
    for (const AssembledScript& s : all)
        for (const std::string& w : s.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    // Scripts with id 0 go to the pak of level 0.
    for (const VmPakInfo& pak : VM_PAKS) {
        std::vector<AssembledScript> mine;
        for (const AssembledScript& s : all)
            if ((s.id >= pak.firstId && s.id < pak.firstId + pak.count) || (s.id == 0 && pak.level == 0)) mine.push_back(s);
        // The level 0 pak is written even when it has no scripts; other empty paks need everyPak.
        if (mine.empty() && pak.level != 0 && !everyPak) continue;
        if (!writeScriptPak(outRoot + "/" + pak.pak, mine)) {
            *error = "cannot write " + outRoot + "/" + pak.pak;
            return false;
        }
    }
    return true;
}

}  // namespace datakit
