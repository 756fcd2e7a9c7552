// An image record filled from a 32-bit PE image: its kept sections, its module name and its
// kind of debug information, read from the debuggee's memory, an open file or a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "ExeFile.h"
#include "ExpSymTab.h"

class PEFile;

// One code section of an image as the process keeps it.
struct TextSegItem {
    uint32_t start;
    uint32_t size;
    PEFile* pe;
    // addr when it is non-zero and inside the section, else the section's start.
    uint32_t clamp(uint32_t addr) const { return addr != 0 && addr >= start && addr - start < size ? addr : start; }
};

class PEFile : public ExeFile, public ExportImage {
public:
    enum IoType : int32_t {
        ioMemory = 0,  // the debuggee's memory through the process, at the image base
        ioHandle = 1,  // an open file handle (a file descriptor off Windows), closed by the reader
        ioPath = 2,    // the image file named by the path
    };

    // The record is complete after construction; the reader keeps no file open.
    PEFile(int32_t ioType, IProc* proc, uint32_t imageBase, intptr_t fileHandle, const char* path);
    // An image mapped into a native debuggee: its headers and exports come from the debuggee's
    // memory at the base. With a file (a handle, else the path opened here) the module name is the
    // export directory's, else "UNKNOWN_MODULE_n" numbered by unknownModules (an executable takes
    // the process's program name instead); without one it is "UNKNOWN".
    PEFile(IProc* proc, uint32_t imageBase, intptr_t fileHandle, const char* fullName, int32_t& unknownModules);
    ~PEFile() override;

    // A mapped image's symbols are its named exports, in the image's name order. The other
    // readers have none: each operation reports its assertion and answers 0.
    int32_t getNSyms() override;
    const char* getSym(int32_t index) override;
    bool getSym(const char* name, Sym& sym) override;
    uint64_t getSymAddr(const char* name) override;
    const char* getSymName(uint64_t address) override;
    void* getObjContents(int32_t index) override;
    uint64_t getAddrOfProcedure(uint64_t address) override;
    int32_t getNearestSymName(uint64_t address, char* buffer, int32_t size) override;
    int32_t findObj(const char* name) override;

    // The kind of debug information whose symbol file lies beside the image: the image's
    // extension replaced by "rsm", "xqg" and "qds" in turn, the first that exists deciding.
    static DbkEvalTy_t findDbgSyms(const char* path);

    // Finds ___CPPdebugHook among the exports; the answer is final afterwards.
    void cppDebugHookAddrSet();
    // Calls back with each named export's name, address and the user value in the image's name
    // order until the callback answers 0.
    using ExportVisitor = int (*)(const char* name, uint32_t address, void* user);
    // Without a visitor: the named export's address (a forwarder resolved), 0 when absent. With
    // one: the 1-based number of the export at which it answered 0, or the named exports plus 1.
    uint32_t lookupExport(const char* name, ExportVisitor visitor = nullptr, void* user = nullptr);
    // The evaluator's export questions.
    uint32_t namedExportCount();
    uint32_t namedExportItem(uint32_t i, const char** name);
    // The i-th named export's address, a forwarded one at its target where that resolves.
    uint32_t namedExportTarget(uint32_t i, const char** name);
    uint32_t exportAddress(const char* name, int (*compare)(const char*, const char*));
    const char* exportName(uint32_t address);
    ExpSymTab& expSyms() { return exports; }
    // The export directory's ordinal base: the ordinal of the first export.
    uint32_t ordinalBase() const;
    // The headers' SizeOfImage: the extent of the mapped image from its base (0 when unread).
    uint32_t imageSize() const;
    // The code sections, for the process's set of code segments.
    std::vector<TextSegItem> textSegments();

    ExportLayout exportLayout() const override;
    bool readExportBytes(uint64_t address, void* buf, uint32_t n) const override;

    // Resolves the forwarding text at an address in the debuggee; 0 when it cannot.
    std::function<uint32_t(uint32_t address)> resolveForwarder;

    // The client's answer before the image was announced: no symbols are to be read for it (only
    // the evaluator without debug information takes it), and the directories of its symbols.
    bool ignoreSymbols = false;
    std::string symDirs;
    bool isReadable = false;
    bool hookKnown = false;
    uint32_t cppDebugHook = 0;
    bool isPackage = false;
    bool linkerStampNew = false;  // the linker's stamp in the DOS header, version 0x40 or later
    bool linkerStampOld = false;
    bool sectionsCracked = false;
    uint32_t nExpFuncs = 0;
    uint32_t nExpNames = 0;

private:
    bool readAt(uint32_t offset, void* buf, uint32_t n);
    // Reads at a relative virtual address: in memory at the image base, in a file at the
    // offset the section table gives.
    bool readRva(uint32_t rva, void* buf, uint32_t n);
    void crackPEheader();
    // The export directory's module name read from the debuggee, headers taken from the file.
    bool readModNameFromFile();
    uint32_t exportSymAddress(const ExpSym& sym);

    int32_t ioType;
    IProc* ourProc;
    uint32_t imageBase;
    FILE* ioFP = nullptr;
    uint8_t dosHdr[64] = {};
    uint8_t peHdr[120] = {};
    uint8_t dataDirs[128] = {};
    uint8_t exportDir[40] = {};
    // Raw section headers, kept while the header is read to map addresses to file offsets.
    uint8_t* sectionHdrs = nullptr;
    uint32_t nSections = 0;
    bool nativeNaming = false;  // the module name is settled by the native constructor
    ExpSymTab exports{*this};
};

// Logs the debuggee's address space region by region when VESSIK_DUMPVM is set.
void dumpProcessVm(IProc* proc);
