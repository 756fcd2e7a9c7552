// A recording callback table for whole statements: every call is logged in order, lookups are
// answered from a small set of fake symbols, and a stand-in matcher encodes a few instruction
// forms so that the writing of instructions can be seen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_callbacks.h"
#include "instruction_matcher.h"

namespace asm_recorder {

// Fake compiler symbols; their addresses are what the assembler carries.
extern int var2, var4, var8, record_var, label_sym, local_label, routine_sym, virtual_method, dynamic_method;

struct Fixup {
    std::int32_t cls;
    void* symbol;
    std::int64_t addend;
    std::int32_t width;
    bool operator==(const Fixup&) const = default;
};

struct Jump {
    std::int8_t opcode;
    void* target;
    std::int32_t addend;
    bool operator==(const Jump&) const = default;
};

struct Lookup {
    const char* name;  // the pointer handed over
    void* context;     // the context the lookup was asked in
};

struct Log {
    std::vector<std::string> calls;  // slot names in call order
    std::vector<std::uint8_t> bytes;
    std::vector<Fixup> fixups;
    std::vector<Jump> jumps;
    std::vector<const char*> labels;
    std::vector<Lookup> lookups;
    std::vector<std::int32_t> aligns;
    std::vector<std::int32_t> pushes;
    std::vector<std::pair<std::int32_t, std::int32_t>> prologues;
};

extern Log recorded;
extern const CHASM64::AsmCallbacks table;

// The stand-in matcher: NOP, MOVSB, CMPSB, JMP to a symbol, a few MOV forms, LEA of anything
// (nothing checked, opcode 8D only), and CMPXCHG with every prefix field set.
bool FixtureMatcher();

// Installs the table's log afresh and the stand-in matcher for each test.
class AsmStatementTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles text (kept in a buffer with one character before it) and returns the result;
    // stop receives the offset in text where the assembler stopped.
    std::int32_t Assemble(const std::string& text, std::uint16_t flags = CHASM64::kAsmAllowAlign);

    std::string buffer_;
    const char* text_ = nullptr;  // the statement's first character within buffer_
    CHASM64::AsmLine line_{};
    CHASM64::InstructionMatcher previous_ = nullptr;
};

// The same with the assembler's own form lists in place of the stand-in matcher.
class AsmFormsTest : public AsmStatementTest {
protected:
    void SetUp() override;
};

}  // namespace asm_recorder
