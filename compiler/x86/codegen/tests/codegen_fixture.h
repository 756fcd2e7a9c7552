#pragma once
// The x86 code generator's test scaffolding, shared by the handlers' tests: a System unit that
// declares the run-time helpers by name, a unit whose emission is open with one routine started,
// a tree builder over the real node records that sets each node's register need, stand-in leaf
// handlers for globals, frame variables and constants and an ordinal addition, and the code and
// fixups emitted since a mark.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lookup_fixture.h"

struct Node;
struct Symbol;
struct TypeRecord;

using Bytes = std::vector<std::uint8_t>;

class CodeGenTest : public LookupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh routine's generation: the allocator's sets from the routine's registers.
    void StartRoutine(bool frameless = false, std::int32_t frameLow = 0);
    // Only these registers free (and scratch).
    void FreeOnly(std::uint32_t regs);
    // The unit's code thrown away and the routine started again, for the next case of a table.
    void Restart();

public:
    // Tree builder.
    Symbol* Global(const char* name, TypeRecord* type);
    Symbol* Local(const char* name, TypeRecord* type, std::int32_t offset);
    Node* Int(std::int32_t value, TypeRecord* type = nullptr);
    Node* Int64(std::int64_t value);
    // An ordinal addition; its need by the two-operand rule unless given.
    Node* Add(Node* left, Node* right, int need = -1);
    // A comparison of the kind, Boolean, its need by the two-operand rule (at least one register).
    Node* Compare(int kind, Node* left, Node* right);
    // A node standing at a location: kind 27 with the location, displacement and scale set.
    Node* At(int loc, TypeRecord* type, std::int32_t disp = 0, int scale = 0);
    TypeRecord* Std(int slot);

    // The code emitted since the last Mark (or the routine's start).
    void Mark();
    Bytes Emitted() const;
    struct Fix {
        std::int32_t offset;  // from the mark
        std::uint8_t kind;
        Symbol* target;
    };
    std::vector<Fix> EmittedFixes() const;
    // The text of the fatal error the body ends with, or "" when it returns.
    std::string FailureOf(const std::function<void()>& body);

    UnitRecord* sys = nullptr;
    UnitRecord* mainUnit = nullptr;
    Symbol* routine = nullptr;
    std::int32_t mark = 0;
    std::int32_t fixMark = 0;
};

// Hex text of bytes, "8B 45 00".
std::string HexOf(const Bytes& b);
// Run-time helpers the test System declares.
extern const char* const kTestHelpers[];
