// Script images for the game's script machine: a builder, a text assembler on top of it, a
// disassembler for test messages, and the writer of script paks.
//
// An image is little-endian words: the magic 0xFE2334F2, the number N of handler regions,
// N regions of {first pc, last pc, handler pc, stack size, flags}, then the code. Every pc
// counts words from word 0 of the image.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace datakit {

// A four-character tag as the game compares it: the first character in the high byte.
uint32_t scriptTag(const char* fourChars);
uint32_t scriptFloat(float f);

// A word pushed as a command argument: an integer, a float's bits or a tag.
struct ScriptArg {
    uint32_t word;
    ScriptArg(int v) : word(static_cast<uint32_t>(v)) {}
    ScriptArg(unsigned v) : word(v) {}
    ScriptArg(float f) : word(scriptFloat(f)) {}
    ScriptArg(double f) : word(scriptFloat(static_cast<float>(f))) {}
};

class ScriptBuilder {
public:
    ScriptBuilder& push(uint32_t value);
    ScriptBuilder& pushFloat(float value);
    ScriptBuilder& pushTag(const char* fourChars);
    // Pushes the arguments so that the command pops them in the order given, then calls it.
    ScriptBuilder& cmd(int row, std::initializer_list<ScriptArg> argsInPopOrder = {});
    ScriptBuilder& cmdArgs(int row, const std::vector<uint32_t>& argsInPopOrder);
    // An opcode and its operands as words.
    ScriptBuilder& op(uint32_t opcode, std::initializer_list<uint32_t> operands = {});
    // An opcode whose last operand is the pc of a label (jump, jz, jnz, call, frame).
    ScriptBuilder& opTo(uint32_t opcode, const std::string& label, std::initializer_list<uint32_t> before = {});
    ScriptBuilder& text(const std::string& s);  // opcode 3 with its inline text
    ScriptBuilder& word(uint32_t raw);          // any word, for broken images
    ScriptBuilder& label(const std::string& name);
    // A handler region over labels (or "@<pc>" for a literal pc).
    ScriptBuilder& region(const std::string& first, const std::string& last, const std::string& handler,
                          uint32_t stackSize, uint32_t flags);
    ScriptBuilder& magic(uint32_t value);

    // The image; empty with *error set when a label is missing or defined twice.
    std::vector<uint32_t> build(std::string* error = nullptr) const;
    // The code words written so far (the pc of the next word is 2 + 5 * regions + this).
    size_t codeSize() const { return code_.size(); }

private:
    struct Fixup { size_t at; std::string label; };
    struct Region { std::string first, last, handler; uint32_t stackSize, flags; };
    std::vector<uint32_t> code_;
    std::vector<Fixup> fixups_;
    std::vector<std::pair<std::string, size_t>> labels_;
    std::vector<Region> regions_;
    uint32_t magic_ = 0xFE2334F2u;
};

struct AssembledScript {
    std::string name;  // the game's name for its id
    int id = 0;        // 0: a shared script known by its name only
    std::vector<uint32_t> image;
    std::vector<std::string> warnings;  // "file:line: message" lines the assembler found
};

// Assembles a script source. The syntax, one statement a line:
//   # or ; begins a comment
//   script NAME ID        begins a script; NAME must be the game's name of script ID
//   script NAME shared    a script of the shared pak that level code starts by its name (id 0)
//   NAME:                 a label
//   region FIRST LAST HANDLER STACK FLAGS   FLAGS a number or interrupt|skip|noskip joined by '|'
//   push V                V an integer, a float (with '.'), or a tag in single quotes ('ABCD')
//   cmd NAME|INDEX args   the arguments in pop order; their number must be the command's
//                         unless it is variadic; none at all: they are already on the stack
//   jump|jz|jnz L, call N L, frame L   a label or a number
//   text "..."            the inline text opcode
//   word V, magic V       a raw word / the image's magic, for broken images
//   any other mnemonic with its operands as integers
// False with "file:line: message" in *error on the first fault.
bool assembleScripts(const std::string& source, const std::string& fileName, std::vector<AssembledScript>* out,
                     std::string* error);
bool assembleScriptFile(const std::string& path, std::vector<AssembledScript>* out, std::string* error);

// One line per instruction: "pc: mnemonic operands", commands by name.
std::string disassembleScript(const std::vector<uint32_t>& image);

// A script pak: each script stored plain as "vm/scripts/NAME.raw", 16-byte aligned.
std::vector<uint8_t> scriptPakImage(const std::vector<AssembledScript>& scripts);
bool writeScriptPak(const std::string& path, const std::vector<AssembledScript>& scripts);

// Assembles every "*.vms" file of `folder` and writes, under `outRoot`, the shared script
// pak (always) and the pak of each level that has scripts; with everyPak the other levels'
// paks too, empty (test fixtures that start any level).
bool writeScriptPaksFromFolder(const std::string& folder, const std::string& outRoot, std::string* error,
                               bool everyPak = false);

}  // namespace datakit
