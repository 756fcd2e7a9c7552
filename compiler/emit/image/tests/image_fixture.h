#pragma once
// Hand-made units linked into an image held by the in-memory host: a System with a code block, a
// SysInit with the symbols the linker asks for, and a program or library whose main block returns
// a value; the image's bytes and readers of its headers and sections.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "link_fixture_units.h"

struct ImageSection {
    std::string name;
    std::uint32_t virtualSize, rva, rawSize, rawOffset, characteristics;
};

// The headers and section table of an image as written.
struct ImageView {
    explicit ImageView(const std::string& bytes);
    std::uint32_t U16(std::size_t at) const;
    std::uint32_t U32(std::size_t at) const;
    std::uint64_t U64(std::size_t at) const;
    // Offsets of the file header and optional header.
    std::size_t file = 0, optional = 0;
    bool plus = false;
    std::vector<ImageSection> sections;
    // {rva, size} of a data directory.
    std::pair<std::uint32_t, std::uint32_t> Directory(int index) const;
    const ImageSection* Find(const std::string& name) const;
    std::vector<std::string> Names() const;
    std::string bytes;
};

class ImageTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The units: System with one routine, SysInit, and the main unit (flags kUnitLibrary for a DLL)
    // whose main block is code; with a data pointer in ".data" to its variable; with thread
    // variables when tls.
    // With functionTable (x64), the main block gets a function-table entry; with absolute32 (and a
    // data pointer), the main block holds the variable's 32-bit absolute address.
    void MakeUnits(std::uint32_t mainFlags, const std::vector<std::uint8_t>& code, bool dataPointer, bool tls,
                   bool functionTable = false, bool absolute32 = false);
    // Gives a unit the line table of a compiled unit: each code block with its size (in the order
    // of the unit's code), and the line entries as (line step, code step) pairs.
    static void SetLines(UnitRecord* unit, const std::vector<std::pair<Symbol*, std::uint32_t>>& blocks,
                         const std::vector<std::pair<std::int16_t, std::uint16_t>>& steps);
    // Links into name; LinkToDisk's result, and the trap's result in *trap.
    bool Link(const char* name, int* trap = nullptr);
    std::vector<std::string> Messages() const;
    // The image written to a real file of the test's directory; its path.
    std::string OnDisk(const std::string& name);

    RecordingHost host;
    std::unique_ptr<FixtureUnit> system, sysinit, main;
    Symbol* systemRoutine = nullptr;
    Symbol* mainBlock = nullptr;
    // The data pointer and the variable it points to (with dataPointer).
    Symbol* dataCell = nullptr;
    Symbol* dataTarget = nullptr;
    std::string dir;
};
