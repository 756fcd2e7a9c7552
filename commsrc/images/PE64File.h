// The PE32+ (64-bit) image reader: headers, kept sections, export table with forwarders, the
// COFF string table of long section names, the runtime-function count and the debug-information
// kind of one module, read from the debuggee's memory where the module lies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DbkTypes.h"
#include "ExeFile.h"
#include "ExpSymTab.h"

class PE64File;

// Reads count bytes of the debuggee at address; answers the number of bytes read.
using PE64MemoryReader = std::function<int32_t(uint64_t address, void* buf, int32_t count)>;
// Resolves a forwarded export whose text ("module.name" or "module.#ordinal") lies at address in
// the debuggee; 0 when it cannot.
using PE64ForwarderResolver = std::function<uint64_t(uint64_t address)>;

// Whether the file holds a PE32+ image: its optional header has the PE32+ size.
bool isPE64File(FILE* f);

// One section the reader keeps: where it lies in the debuggee, its length and whether it is code.
struct PE64Section {
    uint64_t base;
    uint32_t len;
    bool isText;
    std::string name;
};

// The COFF string table of the module file, which holds long section names.
class PE64StringTab {
public:
    explicit PE64StringTab(PE64File& pe) : _pe(pe) {}
    // The name at offset from the table's start (its size field included); "" when there is none.
    const char* getName(uint32_t offset);

    int32_t size = -1;
    std::vector<char> data;

private:
    void read();
    bool readDone = false;
    PE64File& _pe;
};

class PE64File : public ExeFile, public ExportImage {
public:
    // file: the module file, owned and closed by the destructor; may be null. proc may be null
    // where no process owns the image.
    PE64File(IProc* proc, PE64MemoryReader reader, uint64_t loadAddress, FILE* file, const char* path);
    ~PE64File() override;

    // Reads the image; unknownModuleCount numbers the process's libraries without a readable name.
    bool pe64Init(int32_t& unknownModuleCount);
    bool isOK() const { return _isOK; }

    // Symbols come from the export table by name only; symbols by address come from the
    // evaluators, so the other questions answer nothing.
    int32_t getNSyms() override { return 0; }
    const char* getSym(int32_t) override { return nullptr; }
    bool getSym(const char* name, Sym& sym) override;
    uint64_t getSymAddr(const char* name) override;
    const char* getSymName(uint64_t) override { return nullptr; }
    void* getObjContents(int32_t) override { return nullptr; }
    uint64_t getAddrOfProcedure(uint64_t) override { return 0; }
    int32_t getNearestSymName(uint64_t address, char* buffer, int32_t size) override;
    int32_t findObj(const char*) override { return 0; }
    bool isXQCVKP() override { return _isXQCVKP; }

    uint32_t exceptionDirRVA() const { return rvaTable[3].rva; }
    int32_t getNRunFuncEntries() const { return runNFuncs; }
    // The module file the image was read from, or null.
    FILE* file() const { return hf; }
    uint32_t imageExportDirBase() const { return edField(16); }
    uint64_t imgToMem(uint64_t address) const { return address; }
    bool isLibrary() const;
    bool dwarfFound() const { return foundDwarf; }
    // The kept sections with their names (the base's section records hold the same ranges).
    const std::vector<PE64Section>& sections() const { return objects; }
    ExpSymTab& exports() { return *symTab; }
    PE64StringTab& strings() { return *stringTab; }

    // The kind of debug information: DWARF (with .pdata) first, else a companion symbol file with
    // the extension rsm or xqg, else none.
    DbkEvalTy_t findDbgSyms(const char* path) const;

    PE64ForwarderResolver resolveForwarder;

    ExportLayout exportLayout() const override;
    bool readExportBytes(uint64_t address, void* buf, uint32_t n) const override { return read(address, buf, n); }

    struct RVASIZE {
        uint32_t rva;
        uint32_t size;
    };

private:
    friend class PE64StringTab;

    bool read(uint64_t address, void* buf, uint32_t n) const;
    bool crackPEheader(uint64_t base);
    std::string pemodname(int32_t& unknownModuleCount);
    void setModName(const std::string& name);
    uint32_t edField(int off) const;
    uint32_t peField32(int off) const;
    uint16_t peField16(int off) const;

    PE64MemoryReader reader;
    bool _isOK = false;
    bool _cppDebugHookKnown = false;
    uint64_t _cppDebugHookAddr = 0;
    bool _isXQCVKP = false;
    uint8_t eh[64] = {};
    uint8_t pe[136] = {};
    uint8_t ed[40] = {};
    RVASIZE rvaTable[16] = {};
    int32_t runNFuncs = 0;
    int32_t ordSize = 0, addrSize = 0, nameSize = 0;
    FILE* hf;
    bool foundDwarf = false;
    std::vector<PE64Section> objects;
    ExpSymTab* symTab = nullptr;
    PE64StringTab* stringTab = nullptr;
};
