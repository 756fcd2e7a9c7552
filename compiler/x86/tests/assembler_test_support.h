// Test support for the x86 assembler: a callback table that records what leaves the assembler and
// answers lookups from a few fake symbols, and helpers that run the scanner or the operand
// grammar over a text and report the assembler error that stopped them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_interface.h"

namespace x86asm_test {

// Fake compiler symbols; their addresses are the handles the assembler carries.
extern int var1, var2, var4, var8, rec, label_sym, virtual_method, dynamic_method, routine;

struct Fixup {
    std::int32_t low, high;
    void* symbol;
    std::int32_t cls;
    bool operator==(const Fixup&) const = default;
};

struct Jump {
    std::int32_t offset;
    void* symbol;
    std::uint8_t opcode;
    bool operator==(const Jump&) const = default;
};

struct Recorded {
    std::vector<std::uint8_t> bytes;
    std::vector<Fixup> fixups;
    std::vector<Jump> jumps;
    std::vector<std::string> labels;  // from the character before the name, as handed out
    std::vector<std::int32_t> alignments;
    std::vector<std::string> events;      // every call in order: "byte 66", "fixup", "jump E2", ...
    std::vector<std::string> names;       // names handed to lookup, from the character before them
    std::vector<std::intptr_t> contexts;  // the record's context at each lookup
};

extern Recorded recorded;
extern const CHASM::AsmCallbacks recording_table;

// What a run ended with: the grammar's result, or the code of the assembler error raised.
struct Outcome {
    int result = 0;  // 1 parsed, 0 nothing, -1 syntax failure
    int error = 0;   // the internal code raised, 0 none
};

// A whole statement through the entry point.
struct Assembled {
    std::int32_t result = 0;
    std::string rest;            // the text from the returned position on
    std::uint32_t modified = 0;  // the returned mask
};
Assembled assemble(const std::string& text, std::uint32_t flags = 1);

// Starts a statement over text (operand position unless at_instruction) with the recording table.
void start_statement(const std::string& text, bool at_instruction = false);
// Parses text as an operand list into CHASM::ops.
Outcome parse_operands(const std::string& text);
// Runs a data directive's item list over text.
Outcome parse_data(int (*list)(), const std::string& text);

class AssemblerTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace x86asm_test
