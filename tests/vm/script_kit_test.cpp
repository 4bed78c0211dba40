// The data kit's script assembler against its builder, and the assembler's messages.
#include "datakit/script.h"
#include "vm/vmtable.h"

#include <gtest/gtest.h>

namespace {

using datakit::AssembledScript;
using datakit::ScriptBuilder;

std::vector<uint32_t> assembleOne(const std::string& body, std::string* error) {
    std::vector<AssembledScript> out;
    if (!datakit::assembleScripts("script genericlevelscript 5\n" + body, "t.vms", &out, error)) return {};
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::vector<uint32_t>{} : out[0].image;
}

TEST(ScriptKit, AssemblerAndBuilderMakeTheSameImages) {
    struct Case {
        const char* source;
        ScriptBuilder built;
    };
    // Each source stands beside the builder calls that must give the same words. Arguments are
    // pushed last to first, so the first ends on top: `vmRandomJump 2 1.0 l` pushes l, 1.0 and 2,
    // then runs command 2. A command written without arguments pushes nothing and takes what the
    // stack already holds. A region may name word offsets instead of labels, which the builder
    // writes as "@2".
    const Case cases[] = {
        {"push 5\npush -1\npush 0x10\nend\n", ScriptBuilder().push(5).push(0xFFFFFFFFu).push(16).op(OP_END)},
        {"push 1.5   # a float\n push 'ABCD' ; a tag\n", ScriptBuilder().pushFloat(1.5f).pushTag("ABCD")},
        {"cmd vmWait 0.5\ncmd 78 0.5\n", ScriptBuilder().cmd(78, {0.5f}).cmd(78, {0.5f})},
        {"cmd vmSetVarCmd 'KEY_' 3\n", ScriptBuilder().cmd(22, {datakit::scriptTag("KEY_"), 3})},
        {"cmd vmSetVarCmd\n", ScriptBuilder().op(OP_CMD, {22})},
        {"top:\njump top\njz top\njnz end\nend:\n",
         ScriptBuilder().label("top").opTo(OP_JUMP, "top").opTo(OP_JZ, "top").opTo(OP_JNZ, "end").label("end")},
        {"frame back\ncall 2 f\nback:\nend\nf:\nret\n",
         ScriptBuilder().opTo(OP_FRAME, "back").opTo(OP_CALL, "f", {2}).label("back").op(OP_END).label("f").op(OP_RET)},
        {"region a b h 3 interrupt|noskip\na:\nnop\nb:\nh:\nend\n",
         ScriptBuilder().region("a", "b", "h", 3, 5).label("a").op(OP_NOP).label("b").label("h").op(OP_END)},
        {"region 2 9 4 0 2\nend\n", ScriptBuilder().region("@2", "@9", "@4", 0, 2).op(OP_END)},
        {"text \"hi there\"\nlocals 3\ngetlocal 1\nsetrel 2\n",
         ScriptBuilder().text("hi there").op(OP_LOCALS, {3}).op(OP_GETLOCAL, {1}).op(OP_SETREL, {2})},
        {"magic 0x1234\nword 99\n", ScriptBuilder().magic(0x1234).word(99)},
        {"cmd vmRandomJump 2 1.0 l\nl:\n", ScriptBuilder().opTo(OP_PUSH, "l").pushFloat(1.0f).push(2).op(OP_CMD, {2}).label("l")},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::vector<uint32_t> text = assembleOne(c.source, &error);
        const std::vector<uint32_t> built = c.built.build(&error);
        // A source that fails to assemble gives an empty image, which differs from the built one,
        // so it fails here too. Both listings are printed because raw words are hard to compare.
        EXPECT_EQ(text, built) << c.source << error << "\nassembled:\n"
                               << datakit::disassembleScript(text) << "built:\n"
                               << datakit::disassembleScript(built);
    }
}

TEST(ScriptKit, AssemblerMessagesNameTheFileAndLine) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"script genericlevelscript 5\ncmd vmWait 1.0 2.0\n", "t.vms:2: vmWait takes 1 arguments, not 2"},
        {"script genericlevelscript 5\n\ncmd vmNoSuch\n", "t.vms:3: no command \"vmNoSuch\""},
        {"script genericlevelscript 5\njump nowhere\n", "t.vms:1: script genericlevelscript: no label \"nowhere\""},
        {"script genericlevelscript 5\nx:\nx:\n", "t.vms:1: script genericlevelscript: label \"x\" defined twice"},
        {"script standnoidle 5\n", "t.vms:1: script 5 is named \"genericlevelscript\", not \"standnoidle\""},
        {"script a 400\n", "t.vms:1: script id must be 1 .. 361"},
        {"push 1\n", "t.vms:1: statement before the first \"script\" line"},
        {"script genericlevelscript 5\npush 1 2\n", "t.vms:2: push takes one value"},
        {"script genericlevelscript 5\npush 'AB'\n", "t.vms:2: bad value \"'AB'\""},
        {"script genericlevelscript 5\nfrobnicate\n", "t.vms:2: unknown statement \"frobnicate\""},
        {"script genericlevelscript 5\nlocals\n", "t.vms:2: locals takes 1 operands"},
        {"script genericlevelscript 5\nregion a b\n", "t.vms:2: expected \"region FIRST LAST HANDLER STACK FLAGS\""},
        {"script genericlevelscript 5\ntext \"open\n", "t.vms:2: unterminated quote"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by one source cannot satisfy the next.
        std::vector<AssembledScript> out;
        std::string error;
        EXPECT_FALSE(datakit::assembleScripts(c.source, "t.vms", &out, &error)) << c.source;
        // The whole text is compared, so rewording a message in the assembler means changing it
        // here too.
        EXPECT_EQ(error, c.message) << c.source;
    }
    // a variadic command takes any number of words after its count
    std::vector<AssembledScript> out;
    std::string error;
    EXPECT_TRUE(datakit::assembleScripts("script genericlevelscript 5\ncmd vmBeginConversation 2 'AAAA' 'BBBB'\n", "t.vms",
                                         &out, &error))
        << error;
}

TEST(ScriptKit, DisassemblerNamesCommands) {
    // The numbers in the listing are word offsets. The header takes words 0 and 1, the push 2 and
    // 3, and the command 4 and 5. The text takes its opcode and one word for "ab" with its closing
    // zero, which puts the end at 8. The push prints 1056964608, the bits of 0.5f, because an
    // image does not record which words are floats.
    const std::vector<uint32_t> image = ScriptBuilder().cmd(78, {0.5f}).text("ab").op(OP_END).build();
    EXPECT_EQ(datakit::disassembleScript(image), "magic fe2334f2\n2: push 1056964608\n4: cmd vmWait\n6: text \"ab\"\n8: end\n");
}

TEST(ScriptKit, TheSampleScriptsAssemble) {
    std::vector<AssembledScript> out;
    std::string error;
    ASSERT_TRUE(datakit::assembleScriptFile(ORVANE_SOURCE_DIR "/data/sample/scripts/shared.vms", &out, &error)) << error;
    // The loop below indexes six entries, so a different count has to stop the test first. A
    // script added to the sample file changes both numbers, and the ids must run from 1 in file
    // order.
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i].id, i + 1);
    for (const AssembledScript& a : out) EXPECT_TRUE(a.warnings.empty()) << a.name;
}

// A skipped script whose handler lies inside its own region would jump to it again on every
// instruction: the assembler warns, and the handler outside the region is quiet.
TEST(ScriptKit, AHandlerInsideItsOwnRegionIsWarnedAbout) {
    // The two sources differ only in where `h` stands: between `a` and `b` in the first, after the
    // `end` that follows `b` in the second.
    const std::string inside = "script genericlevelscript 5\nregion a b h 0 skip\na:\nh:\ncmd vmWait 1.0\nb:\nend\n";
    const std::string outside = "script genericlevelscript 5\nregion a b h 0 skip\na:\ncmd vmWait 1.0\nb:\nend\nh:\nend\n";
    std::vector<AssembledScript> in, out;
    std::string error;
    // The warning does not fail the assembly: the image is still made, and the message is kept
    // with the script it concerns.
    ASSERT_TRUE(datakit::assembleScripts(inside, "t.vms", &in, &error)) << error;
    ASSERT_TRUE(datakit::assembleScripts(outside, "t.vms", &out, &error)) << error;
    ASSERT_EQ(in.at(0).warnings.size(), 1u);
    EXPECT_EQ(in[0].warnings[0], "t.vms:1: script genericlevelscript: the handler of region 0 lies inside its own region");
    EXPECT_TRUE(out.at(0).warnings.empty());
}

}  // namespace
