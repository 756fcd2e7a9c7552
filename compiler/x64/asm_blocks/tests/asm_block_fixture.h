#pragma once
// Whole compiles of units with asm routines through the library's start. The code generator of
// the tests stands in for the target's: each routine body's asm statement nodes go to EmitAsm,
// behind a prologue and before an epilogue the test gives for the routine, between a routine
// start and end of the branch records (whose end settles the body's jumps), and the fixture keeps
// each routine's tree and the place of its code.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asm_blocks.h"
#include "block_services.h"
#include "compile_fixture.h"

struct AsmRoutineCode {
    // The body's statements as generated (the tree itself goes with the expression arena): an asm
    // statement node as "asm" with its register flags in hex and its blocks, others by kind.
    std::vector<std::string> statements;
    std::int32_t start = 0;  // code offsets in the unit's code table
    std::int32_t end = 0;
};

// A fixup of the unit's code: absolute offset, kind, target.
struct AsmFixupAt {
    std::int32_t offset;
    std::uint8_t kind;
    Symbol* target;
};

class AsmBlockTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles a unit named U with the given implementation part (the interface declares nothing).
    UnitRecord* CompileUnit(const std::string& implementation, const std::string& interfacePart = "");
    // The same compile on a thread with the smallest stack a host gives the library.
    UnitRecord* CompileUnitOnSmallStack(const std::string& implementation);
    std::string MessageLines() const;
    // The statements of a routine's body, one per line.
    std::string Statements(const char* routine) const;
    // The code bytes a routine's body wrote, as hex.
    std::string CodeOf(const char* routine) const;
    std::vector<std::uint8_t> Code() const;
    std::vector<AsmFixupAt> FixupsOf(const char* routine) const;

    // Bytes written before and after a routine's body (its hand-made frame).
    std::map<std::string, std::vector<std::uint8_t>> prologues, epilogues;
    std::map<std::string, AsmRoutineCode> routines;
    UnitRecord* unit = nullptr;
    BlockServices saved{};
};

std::string Hex(const std::vector<std::uint8_t>& bytes);
// An asm statement node: "asm <flags>" and its blocks.
std::string DescribeAsmNode(const Node* node);
