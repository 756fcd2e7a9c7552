// An image record filled from a 32-bit PE image: its kept sections, its module name and its
// kind of debug information, read from the debuggee's memory, an open file or a path.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ExeFile.h"

class PEFile : public ExeFile {
public:
    enum IoType : int32_t {
        ioMemory = 0,  // the debuggee's memory through the process, at the image base
        ioHandle = 1,  // an open file handle (a file descriptor off Windows), closed by the reader
        ioPath = 2,    // the image file named by the path
    };

    // The record is complete after construction; the reader keeps no file open.
    PEFile(int32_t ioType, IProc* proc, uint32_t imageBase, intptr_t fileHandle, const char* path);
    ~PEFile() override;

    // This reader has no symbols: each operation reports its assertion and answers 0.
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

    bool isReadable = false;

private:
    bool readAt(uint32_t offset, void* buf, uint32_t n);
    // Reads at a relative virtual address: in memory at the image base, in a file at the
    // offset the section table gives.
    bool readRva(uint32_t rva, void* buf, uint32_t n);
    void crackPEheader();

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
};

// Logs the debuggee's address space region by region when VESSIK_DUMPVM is set.
void dumpProcessVm(IProc* proc);
