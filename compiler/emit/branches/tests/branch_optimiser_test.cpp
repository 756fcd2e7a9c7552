// A routine's end over its branch records: the rewritten code of each case of threading,
// removal, inversion and shortening byte for byte; fixups and line records still on the
// instruction they marked; routines that compute the same in unicorn before and after in both
// encodings, with llvm-objdump's branch targets on the labels; the no-op fill, one instruction of
// its size each by llvm-mc; LOOP out of range; the entry code; routine alignment codes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_optimiser.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "line_numbers.h"
#include "no_op_fill.h"
#include "routine_alignment.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

#if __has_include(<unicorn/unicorn.h>) && !defined(_WIN32)
#include <unicorn/unicorn.h>
#define BRANCH_TESTS_UNICORN 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A routine as a list of steps: code bytes, labels, jumps by label number.
enum StepKind { kBytes, kLabel, kJmp, kJcc, kLoop, kAlign, kPool };
struct Step {
    StepKind kind;
    int label = 0;  // label number; condition code for kJcc in cc
    int cc = 0;
    Bytes bytes;
};
Step B(Bytes b) { return {kBytes, 0, 0, std::move(b)}; }
Step L(int n) { return {kLabel, n, 0, {}}; }
Step Jmp(int n) { return {kJmp, n, 0, {}}; }
Step Jcc(int cc, int n) { return {kJcc, n, cc, {}}; }
Step Loop(int n) { return {kLoop, n, 0, {}}; }
Step Align(int a) { return {kAlign, 0, a, {}}; }
Step Pool(int n) { return {kPool, n, 0, {}}; }
Bytes Fill(int n, std::uint8_t b = 0x90) { return Bytes(static_cast<std::size_t>(n), b); }

class BranchOptimiserTest : public EmissionTest {
protected:
    void SetUp() override {
        EmissionTest::SetUp();
        routine = Sym("R", kSymProc);
    }

    // Emits the steps through the branch records and ends the routine; its code after the rewrite.
    Bytes Run(const std::vector<Step>& steps) {
        StartProc(routine, 0);
        start = CodeOffset();
        labels.clear();
        for (const Step& s : steps) {
            switch (s.kind) {
                case kBytes: GenBlock(s.bytes.data(), static_cast<std::int32_t>(s.bytes.size())); break;
                case kLabel: SetLabel(At(s.label)); break;
                case kJmp: GenBra(At(s.label)); break;
                case kJcc: GenBcc(s.cc, At(s.label)); break;
                case kLoop: GenJcx(0xE2, At(s.label)); break;
                case kAlign: GenAlign(s.cc, 1); break;
                case kPool: StartConstPool(At(s.label)); break;
            }
            // Code after an unconditional jump is reachable only through a label in these cases.
            if (s.kind == kBytes) objOutState.deadCode = 0;
        }
        EndProcInTable(routine, 0, nullptr);
        Bytes code = Code();
        return Bytes(code.begin() + start, code.end());
    }
    Label* At(int n) {
        if (!labels.count(n)) labels[n] = NewLabel();
        return labels[n];
    }
    std::int32_t LabelAt(int n) { return labels.at(n)->offset - start; }

    Symbol* routine = nullptr;
    std::int32_t start = 0;
    std::map<int, Label*> labels;
};

std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (std::uint8_t x : b) {
        std::snprintf(t, sizeof t, "%02X", x);
        s += s.empty() ? "" : " ";
        s += t;
    }
    return s;
}

// The cases of the optimiser, each with the code it must leave.
TEST_F(BranchOptimiserTest, EachCaseLeavesItsCode) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* code;
    };
    const Case cases[] = {
        {"je L1; jmp L2; L1: becomes jne L2", {Jcc(4, 1), Jmp(2), L(1), B({0x40}), L(2), B({0xC3})}, "75 01 40 C3"},
        {"a jump to the next instruction vanishes", {B({0x40}), Jmp(1), L(1), B({0xC3})}, "40 C3"},
        {"a conditional jump to the next instruction vanishes", {B({0x40}), Jcc(4, 1), L(1), B({0xC3})}, "40 C3"},
        {"a jump to a 1-byte exit becomes its copy",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0xC3})},
         "74 02 40 C3 41 C3"},
        {"a jump to a 3-byte exit becomes its copy",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0x5D, 0x5B, 0xC3})},
         "74 04 40 5D 5B C3 41 5D 5B C3"},
        {"a 4-byte exit stays a jump",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0x5D, 0x5B, 0x5E, 0xC3})},
         "74 03 40 EB 01 41 5D 5B 5E C3"},
        // Labels 5 to 8 are referred to by nothing: they end a jump's span without stopping a walk.
        {"a chain of jumps threads to its end, whose exit the last one copies",
         {Jmp(1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), Jmp(3), L(7), B({0x42}), L(3), B({0xC3})},
         "EB 06 40 EB 03 41 C3 42 C3"},
        {"a conditional jump threads through a plain jump",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), B({0x5D, 0x5B, 0x5E, 0xC3})},
         "74 04 40 EB 01 41 5D 5B 5E C3"},
        {"a conditional jump threads through one of its own condition",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jcc(4, 2), L(6), B({0x41}), L(2), B({0xC3})},
         "74 04 40 74 01 41 C3"},
        {"a conditional jump stops at one of another condition",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jcc(5, 2), L(6), B({0x41}), L(2), B({0xC3})},
         "74 01 40 75 01 41 C3"},
        {"an unreachable jump behind a jump is removed",
         {Jmp(1), L(8), Jmp(2), L(9), B({0x40}), L(1), B({0x41}), L(2), B({0xC3})},
         "EB 01 40 41 C3"},
        {"a branch to a label never placed stops threading, inverting and removing; lengths still shrink",
         {Jcc(5, 10), Jcc(4, 1), Jmp(2), L(1), B({0x40}), L(2), B({0xC3})},
         "0F 85 F9 7F 00 00 74 02 EB 01 40 C3"},
    };
    for (const Case& c : cases) {
        FreeCode();
        StartUnit();
        routine = Sym("R", kSymProc);
        Bytes code = Run(c.steps);
        EXPECT_EQ(Hex(code), c.code) << c.what;
    }
}

// -128 from a jump's end is short, -129 long; a forward jump measures as if it and the jumps
// before it were short already.
TEST_F(BranchOptimiserTest, ShortFormsReachExactlyAByte) {
    struct Case {
        int fill;
        bool backward;
        std::size_t jumpBytes;
    };
    for (const Case& c : {Case{126, true, 2}, Case{127, true, 5}, Case{127, false, 2}, Case{128, false, 5}}) {
        FreeCode();
        StartUnit();
        routine = Sym("R", kSymProc);
        std::vector<Step> steps;
        if (c.backward)
            steps = {L(1), B(Fill(c.fill)), Jmp(1), B({0xC3})};
        else
            steps = {Jmp(1), B(Fill(c.fill)), L(1), B({0xC3})};
        Bytes code = Run(steps);
        EXPECT_EQ(code.size(), static_cast<std::size_t>(c.fill) + c.jumpBytes + 1) << c.fill << " " << c.backward;
    }
}

// A forward jump across an alignment stays long in that pass, and the padding follows the code's
// final layout.
TEST_F(BranchOptimiserTest, AForwardJumpAcrossAnAlignmentStaysLong) {
    Bytes code = Run({Jcc(4, 1), B({0x40}), Align(16), B({0x41}), L(1), B({0xC3})});
    ASSERT_GE(code.size(), 6u);
    EXPECT_EQ(code[0], 0x0F);
    EXPECT_EQ(code[1], 0x84);
    // jcc (6) + inc (1) = 7: padding of 9 up to 16.
    EXPECT_EQ(code.size(), 16u + 2u);
    EXPECT_EQ(code[16], 0x41);
    EXPECT_EQ(code[7], NopBytes(1)[0]) << "the padding is no-op instructions";
    EXPECT_EQ(code[8], NopBytes(8)[0]);
    // A backward jump across it is short.
    FreeCode();
    StartUnit();
    routine = Sym("R", kSymProc);
    code = Run({L(1), B({0x40}), Align(8), B({0x41}), Jmp(1), B({0xC3})});
    EXPECT_EQ(Hex(Bytes(code.end() - 3, code.end())), "EB F5 C3");
}

// A constant pool starts at a multiple of 4 from the block start, padded with zeros.
TEST_F(BranchOptimiserTest, TheConstantPoolStartsOnFourBytes) {
    Symbol* table = Sym("T");
    std::vector<Step> steps = {Jmp(1), B({0x40}), L(1), B({0xC3}), Pool(7)};
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    for (const Step& s : steps) {
        if (s.kind == kBytes) GenBlock(s.bytes.data(), static_cast<std::int32_t>(s.bytes.size()));
        if (s.kind == kLabel) SetLabel(At(s.label));
        if (s.kind == kJmp) GenBra(At(s.label));
        if (s.kind == kPool) StartConstPool(At(s.label));
    }
    GenFixup(fixAbs32, table);
    GenLong(0x11223344);
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "EB 01 40 C3 44 33 22 11");
    EXPECT_EQ(LabelAt(7), 4);
    // No bytes saved before a pool that needs padding: the code after it moves up.
    FreeCode();
    StartUnit();
    routine = Sym("R", kSymProc);
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    GenBlock(Bytes{0x40, 0xC3}.data(), 2);
    StartConstPool(At(1));
    GenFixup(fixAbs32, table);
    GenLong(0x11223344);
    EndProcInTable(routine, 0, nullptr);
    code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "40 C3 00 00 44 33 22 11");
    std::vector<Fix> f = Fixes();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back().offset, start + 4) << "the pool's fixup moved with its padding";
    EXPECT_EQ(objOutState.lastFixupOffset, start + 4);
}

// Fixups and line records mark instructions: after the rewrite each still stands on the
// immediate or the instruction it marked (found by the marker value the instruction carries).
TEST_F(BranchOptimiserTest, FixupsAndLinesStayOnTheirInstructions) {
    Symbol* target = Sym("Target");
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    std::map<std::uint32_t, int> lineOf;
    int marker = 0x1000;
    auto marked = [&](bool withFixup) {
        GenLineNum(marker);
        GenByte(0xB8);  // mov eax, marker
        if (withFixup) GenFixup(fixAbs32, target);
        GenLong(static_cast<std::uint32_t>(marker));
        ++marker;
    };
    marked(true);
    GenBcc(4, At(1));
    marked(false);
    GenBra(At(2));
    SetLabel(At(1));
    marked(true);
    GenBra(At(3));
    SetLabel(At(3));
    marked(true);
    SetLabel(At(2));
    marked(false);
    GenBra(At(4));
    marked(true);
    SetLabel(At(4));
    marked(true);
    GenByte(0xC3);
    std::int32_t before = CodeOffset() - start;
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    EXPECT_LT(static_cast<std::int32_t>(code.size()) - start, before);
    int checked = 0;
    for (const Fix& f : Fixes()) {
        if (f.kind != fixAbs32) continue;
        ASSERT_LE(static_cast<std::size_t>(f.offset) + 4, code.size());
        EXPECT_EQ(code[static_cast<std::size_t>(f.offset) - 1], 0xB8) << f.offset;
        ++checked;
    }
    EXPECT_EQ(checked, 5);
    const OutTab& lines = objOutState.tabs[kTabLines];
    std::int32_t line = 0;
    std::int32_t offset = 0;
    int lineRecords = 0;
    for (const std::uint8_t* at = lines.base; at < lines.fill; at += sizeof(LineRecord)) {
        auto* l = reinterpret_cast<const LineRecord*>(at);
        line += l->line;
        offset += l->offset;
        if (line < 0x1000) continue;
        ASSERT_LT(static_cast<std::size_t>(offset) + 5, code.size());
        EXPECT_EQ(code[static_cast<std::size_t>(offset)], 0xB8) << line;
        std::uint32_t value = code[offset + 1] | code[offset + 2] << 8 | code[offset + 3] << 16 |
                              static_cast<std::uint32_t>(code[offset + 4]) << 24;
        EXPECT_EQ(value, static_cast<std::uint32_t>(line)) << "line record " << line << " at " << offset;
        ++lineRecords;
    }
    EXPECT_EQ(lineRecords, marker - 0x1000);
    EXPECT_EQ(objOutState.lastLineOffset, offset);
}

// A conditional jump whose target chain loops back on itself ends its walk.
TEST_F(BranchOptimiserTest, AJumpCycleEndsTheThreading) {
    Bytes code = Run({Jcc(4, 1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), Jmp(1), L(7), B({0xC3})});
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code.back(), 0xC3);
    // Whichever label the walk stopped at, the conditional jump goes to one of the cycle's jumps.
    EXPECT_EQ(code[0], 0x74);
    std::int32_t target = 2 + static_cast<std::int8_t>(code[1]);
    EXPECT_TRUE(target == LabelAt(1) || target == LabelAt(2)) << Hex(code);
}

TEST_F(BranchOptimiserTest, ALoopOutOfRangeIsReported) {
    std::string error = ErrorOf([&] { Run({L(1), B(Fill(200)), Loop(1), B({0xC3})}); });
    EXPECT_EQ(error, "");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "E2120 LOOP/JCXZ distance out of range");
    host.messages.clear();
    FreeCode();
    StartUnit();
    routine = Sym("R", kSymProc);
    Bytes code = Run({L(1), B(Fill(126)), Loop(1), B({0xC3})});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Hex(Bytes(code.end() - 3, code.end())), "E2 80 C3");
}

// The entry code goes to the end of the reserved area; the unused part is dropped.
TEST_F(BranchOptimiserTest, EntryCodeFillsTheEndOfItsArea) {
    StartProc(routine, 8);
    start = CodeOffset() - 8;
    labels.clear();
    GenBra(At(1));
    GenByte(0x40);
    SetLabel(At(1));
    GenByte(0xC3);
    const std::uint8_t entry[] = {0x55, 0x53};
    EndProcInTable(routine, 2, entry);
    Bytes code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "55 53 EB 01 40 C3");
    EXPECT_EQ(ErrorOf([&] {
                  StartProc(routine, 1);
                  EndProcInTable(routine, 2, entry);
              }),
              "F2084 Internal Error: O2641");
}

TEST_F(BranchOptimiserTest, RoutineAlignmentCodes) {
    struct Case {
        std::uint32_t alignment;
        std::uint8_t code;
    };
#ifdef QX_TARGET_X86
    const std::uint8_t defaultCode = 2;
#else
    const std::uint8_t defaultCode = 4;
#endif
    for (const Case& c : {Case{0, defaultCode}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{5, 3}, Case{16, 4},
                          Case{32, 5}, Case{4096, 12}})
        EXPECT_EQ(ProcAlignCode(c.alignment), c.code) << c.alignment;
    TypeRecord type{};
    type.align = 0xA3;
    routine->type = &type;
    SetProcAlign(routine, 16);
    EXPECT_EQ(type.align, 0xA4);
    routine->type = nullptr;
}

// ---- oracles -------------------------------------------------------------------------------

std::string BranchToolOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

bool BranchToolMissing(const char* tool) {
    return BranchToolOutput(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

#ifdef QX_TARGET_X86
constexpr const char* kTriple = "i386";
#else
constexpr const char* kTriple = "x86_64";
#endif

// Every no-op of the table is one instruction of exactly its size: llvm-objdump finds the next
// instruction right behind it.
TEST_F(BranchOptimiserTest, EveryNoOpIsOneInstructionOfItsSize) {
    for (const char* tool : {"llvm-mc", "llvm-objdump"})
        if (BranchToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);
    char folder[] = "/tmp/nops_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    for (int size = 1; size <= 8; ++size) {
        const std::uint8_t* nop = NopBytes(size);
        {
            std::ofstream out(dir + "/n.s");
            out << ".byte ";
            for (int i = 0; i < size; ++i) out << (i ? "," : "") << static_cast<int>(nop[i]);
            out << "\nint3\n";
        }
        BranchToolOutput(std::string("llvm-mc -triple=") + kTriple + " -filetype=obj " + dir + "/n.s -o " + dir +
                         "/n.o 2>&1");
        std::istringstream in(BranchToolOutput("llvm-objdump -d --no-show-raw-insn " + dir + "/n.o"));
        std::vector<std::pair<long, std::string>> lines;
        for (std::string line; std::getline(in, line);) {
            std::size_t colon = line.find(':');
            std::size_t tab = line.find('\t');
            if (line.empty() || line[0] != ' ' || colon == std::string::npos || tab == std::string::npos || tab < colon)
                continue;
            lines.push_back({std::strtol(line.c_str(), nullptr, 16), line.substr(tab + 1)});
        }
        ASSERT_EQ(lines.size(), 2u) << size;
        EXPECT_EQ(lines[0].first, 0) << size;
        EXPECT_EQ(lines[1].first, size) << size << ": " << lines[0].second;
        EXPECT_EQ(lines[1].second.substr(0, 4), "int3") << size;
        EXPECT_EQ(lines[0].second.find("bad"), std::string::npos) << lines[0].second;
    }
    BranchToolOutput("rm -rf " + dir);
    std::uint8_t buffer[20];
    FillNop(buffer, 19, 1);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(NopBytes(3), NopBytes(3) + 3));
    EXPECT_EQ(Bytes(buffer + 11, buffer + 19), Bytes(NopBytes(8), NopBytes(8) + 8));
    FillNop(buffer, 5, 0);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(5, 0));
}

// The steps assembled directly with every jump long, as the code stood before the optimiser.
Bytes LongForm(const std::vector<Step>& steps) {
    std::map<int, std::int32_t> at;
    auto size = [](const Step& s) -> std::int32_t {
        switch (s.kind) {
            case kBytes: return static_cast<std::int32_t>(s.bytes.size());
            case kJmp: return 5;
            case kJcc: return 6;
            case kLoop: return 2;
            default: return 0;
        }
    };
    std::int32_t pos = 0;
    for (const Step& s : steps) {
        if (s.kind == kLabel) at[s.label] = pos;
        pos += size(s);
    }
    Bytes code;
    auto put32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (const Step& s : steps) {
        auto here = static_cast<std::int32_t>(code.size());
        switch (s.kind) {
            case kBytes: code.insert(code.end(), s.bytes.begin(), s.bytes.end()); break;
            case kJmp:
                code.push_back(0xE9);
                put32(at[s.label] - here - 5);
                break;
            case kJcc:
                code.push_back(0x0F);
                code.push_back(static_cast<std::uint8_t>(0x80 + s.cc));
                put32(at[s.label] - here - 6);
                break;
            case kLoop:
                code.push_back(0xE2);
                code.push_back(static_cast<std::uint8_t>(at[s.label] - here - 2));
                break;
            default: break;
        }
    }
    return code;
}

// Instructions both encodings read alike.
const Bytes kIncEax = {0x05, 1, 0, 0, 0};   // add eax, 1
const Bytes kAdd10 = {0x05, 10, 0, 0, 0};   // add eax, 10
const Bytes kCmpEcx3 = {0x83, 0xF9, 0x03};  // cmp ecx, 3
const Bytes kDecEcx = {0xFF, 0xC9};         // dec ecx
const Bytes kTestEcx = {0x85, 0xC9};        // test ecx, ecx
const Bytes kRet = {0xC3};

// Routines over eax (the result) and ecx (the argument).
std::vector<std::vector<Step>> Programs() {
    return {
        // if ecx = 3 then eax += 10 else eax += 1, through a jump over a jump.
        {B(kCmpEcx3), Jcc(4, 1), Jmp(2), L(1), B(kAdd10), Jmp(3), L(2), B(kIncEax), L(3), B(kRet)},
        // while ecx <> 0: eax += 1, ecx -= 1; with chains and an exit copy.
        {L(1), B(kTestEcx), Jcc(4, 2), B(kIncEax), B(kDecEcx), Jmp(4), L(4), Jmp(1), L(2), B(kAdd10), Jmp(5),
         B(kIncEax), L(5), B(kRet)},
        // LOOP counting ecx down, with a long body that keeps one jump long.
        {B(kTestEcx), Jcc(4, 9), L(1), B(kIncEax), Loop(1), Jmp(9), B(Fill(140)), L(9), B(kRet)},
    };
}

#ifdef BRANCH_TESTS_UNICORN
std::uint32_t Emulate(const Bytes& code, std::uint32_t ecx, bool x64) {
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_X86, x64 ? UC_MODE_64 : UC_MODE_32, &uc) != UC_ERR_OK) return 0xDEADBEEF;
    const std::uint64_t base = 0x100000, stack = 0x200000;
    uc_mem_map(uc, base, 0x10000, UC_PROT_ALL);
    uc_mem_map(uc, stack, 0x10000, UC_PROT_ALL);
    uc_mem_write(uc, base, code.data(), code.size());
    // The return address leads to a halt past the code.
    std::uint64_t sp = stack + 0x8000;
    std::uint64_t ret = base + 0x8000;
    std::uint8_t hlt = 0xF4;
    uc_mem_write(uc, ret, &hlt, 1);
    uc_mem_write(uc, sp, &ret, x64 ? 8 : 4);
    std::uint64_t zero = 0, c = ecx;
    uc_reg_write(uc, x64 ? UC_X86_REG_RSP : UC_X86_REG_ESP, &sp);
    uc_reg_write(uc, x64 ? UC_X86_REG_RAX : UC_X86_REG_EAX, &zero);
    uc_reg_write(uc, x64 ? UC_X86_REG_RCX : UC_X86_REG_ECX, &c);
    uc_emu_start(uc, base, ret, 0, 100000);
    std::uint64_t eax = 0;
    uc_reg_read(uc, x64 ? UC_X86_REG_RAX : UC_X86_REG_EAX, &eax);
    uc_close(uc);
    return static_cast<std::uint32_t>(eax);
}
#endif

TEST_F(BranchOptimiserTest, RewrittenRoutinesComputeTheSameInBothEncodings) {
#ifndef BRANCH_TESTS_UNICORN
    SKIP_OR_FAIL_MISSING("unicorn");
#else
    for (const auto& program : Programs()) {
        FreeCode();
        StartUnit();
        routine = Sym("R", kSymProc);
        Bytes before = LongForm(program);
        Bytes after = Run(program);
        EXPECT_LE(after.size(), before.size());
        for (bool x64 : {false, true})
            for (std::uint32_t ecx : {0u, 1u, 3u, 7u})
                EXPECT_EQ(Emulate(after, ecx, x64), Emulate(before, ecx, x64)) << Hex(after) << " ecx " << ecx;
    }
#endif
}

// llvm-objdump reads the rewritten jumps' targets as the labels' offsets.
TEST_F(BranchOptimiserTest, ObjdumpFindsTheJumpsOnTheirLabels) {
    for (const char* tool : {"llvm-mc", "llvm-objdump"})
        if (BranchToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);
    char folder[] = "/tmp/branches_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    for (const auto& program : Programs()) {
        FreeCode();
        StartUnit();
        routine = Sym("R", kSymProc);
        Bytes code = Run(program);
        std::set<std::int32_t> labelOffsets;
        for (auto& [n, label] : labels) labelOffsets.insert(label->offset - start);
        {
            std::ofstream out(dir + "/r.s");
            out << ".byte ";
            for (std::size_t k = 0; k < code.size(); ++k) out << (k ? "," : "") << static_cast<int>(code[k]);
            out << "\n";
        }
        BranchToolOutput(std::string("llvm-mc -triple=") + kTriple + " -filetype=obj " + dir + "/r.s -o " + dir +
                         "/r.o 2>&1");
        std::istringstream in(BranchToolOutput("llvm-objdump -d --no-show-raw-insn " + dir + "/r.o"));
        int jumps = 0;
        for (std::string line; std::getline(in, line);) {
            std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.find(':') == std::string::npos) continue;
            std::string text = line.substr(tab + 1);
            if (text[0] != 'j' && text.rfind("loop", 0) != 0) continue;
            std::size_t hex = text.find("0x");
            ASSERT_NE(hex, std::string::npos) << line;
            auto target = static_cast<std::int32_t>(std::strtol(text.c_str() + hex, nullptr, 16));
            EXPECT_TRUE(labelOffsets.count(target)) << line;
            ++jumps;
        }
        EXPECT_GT(jumps, 0);
    }
    BranchToolOutput("rm -rf " + dir);
}

}  // namespace
