#pragma once
// Blocks of symbolic debug information written through the linker's output into the in-memory
// host and read back by the block reader; types from whole compiles through the library's start
// or made by hand, numbered into a block through its one unit's symbols.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "debug_block.h"
#include "debug_info_reader.h"

struct Symbol;
struct TypeRecord;

class DebugInfoTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The block's bytes as WriteDebugInfo writes them from the start of a file, and its result; a
    // fatal error ends the block (lastTrap says so) and the file holds what was written.
    std::string WriteBlock(const DebugBlockSource& source, DebugBases bases, std::uint32_t sectionRva = 0,
                           std::uint32_t fileOffset = 0, std::uint32_t* result = nullptr);
    // A block whose one unit "U" numbers the types (indices go to indices) and lists a type-name
    // record for each; read back.
    DebugInfoReader TypesBlock(const std::vector<TypeRecord*>& types, std::vector<std::uint32_t>* indices);
    // Compiles unit U with the type section over the tests' System (TObject, IInterface); the unit
    // or null. The type of a type or variable symbol of U by name.
    UnitRecord* CompileTypes(const std::string& types, const std::string& vars = "",
                             const std::string& implementation = "");
    TypeRecord* TypeOf(const char* name);

    // Hand-made records, zeroed, freed with the test.
    TypeRecord* NewType(std::uint8_t form, std::int32_t size);
    Symbol* NewSym(std::uint8_t kind, const char* name, TypeRecord* type);

    std::vector<std::string> Messages() const;

    int lastTrap = 0;
    static constexpr bool kPacked = kDebugRecordsPacked;

private:
    std::deque<TypeRecord> types_;
    std::vector<std::unique_ptr<std::uint8_t[]>> symbols_;
};
