#pragma once
// Images that import, delay-load and export, linked from hand-made units: routines as code with
// their fixups, DLL imports by name or by ordinal reached through 6-byte jump stubs, delay-loaded
// routines with their stubs, thunks and the DLL's loader, a SysInit whose delay-load helper loads
// the DLL and finds the routine, and export entries. Readers of the written tables.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "link_fixture_units.h"

// A block of code or data: its symbol, bytes and fixups.
struct CodeBlock {
    Symbol* symbol;
    std::vector<std::uint8_t> bytes;
    std::vector<FixtureUnit::Fix> fixes;
};

// One import of the lookup table as read back: its DLL, and the name with the hint or the ordinal.
struct ReadImport {
    std::string dll, name;
    std::uint32_t hint = 0;
    bool byOrdinal = false;
    std::uint64_t entry = 0;    // the lookup entry as written
    std::uint32_t slotRva = 0;  // its address-table slot
};

class ImportTablesTest : public ImageTest {
protected:
    void SetUp() override;
    // A unit whose symbols are added in block order; Finish lays the blocks out.
    struct Unit {
        std::unique_ptr<FixtureUnit> fixture;
        std::vector<CodeBlock> blocks;
        Symbol* Routine(const char* name, bool stub = false);
        Symbol* Data(const char* name, std::int32_t size, std::uint8_t alignCode = 2);
        void Code(Symbol* sym, std::vector<std::uint8_t> bytes, std::vector<FixtureUnit::Fix> fixes = {});
        // The import entry of a DLL's routine: by name with the hint, or by ordinal when name is "".
        Symbol* Import(const char* dll, const char* name, std::int16_t number = 0);
        // A 6-byte stub jumping through the entry's slot.
        Symbol* ImportStub(const char* name, Symbol* entry);
        // A routine delay-loaded from dll: its 8-byte stub, its thunk and, once per DLL, the loader
        // that calls the helper.
        Symbol* DelayedStub(const char* dll, const char* name, Symbol* helper);
        void Export(Symbol* sym, const char* name, std::int32_t index = 0);
        void Finish();
    };
    // System with one routine, SysInit with PtrToNil, TlsIndex, __ImageBase and, given its name, a
    // delay-load helper importing LoadLibraryA and GetProcAddress; the main unit begun.
    void BeginImage(std::uint32_t mainFlags, const char* helperName = nullptr);
    // The main block's code, then every unit finished.
    void EndImage(std::vector<std::uint8_t> code, std::vector<FixtureUnit::Fix> fixes);

    // The image's bytes at an RVA.
    static std::uint32_t At(const ImageView& image, std::uint32_t rva);
    static std::string StringAt(const ImageView& image, std::uint32_t rva);
    // The import directory read back, DLL by DLL.
    static std::vector<ReadImport> ReadImports(const ImageView& image);
    // Every base relocation as (type, rva).
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Relocations(const ImageView& image);
    // llvm-readobj's listing of the image (the host build); the test ends when it is missing.
#ifndef _WIN32
    void Readobj(const std::string& file, const char* options, std::string* out);
#endif

    Unit sys, init, prog;
    Symbol* helper = nullptr;
};
