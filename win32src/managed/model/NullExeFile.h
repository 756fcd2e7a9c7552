// The image record of a managed module that has no image file to read (a module made in memory,
// or one whose file the kernel cannot open): it carries the module's name and base address for
// the link units on it and answers every symbol question with nothing.
#pragma once

#include <cstdint>

#include "ExeFile.h"

class NullExeFile : public ExeFile {
public:
    NullExeFile(IProc* proc, const char* name, uint64_t baseAddress);
    ~NullExeFile() override;

    int32_t getNSyms() override { return 0; }
    const char* getSym(int32_t) override { return nullptr; }
    bool getSym(const char*, Sym&) override { return false; }
    uint64_t getSymAddr(const char*) override { return 0; }
    const char* getSymName(uint64_t) override { return nullptr; }
    void* getObjContents(int32_t) override { return nullptr; }
    uint64_t getAddrOfProcedure(uint64_t) override { return 0; }
    int32_t getNearestSymName(uint64_t, char* buffer, int32_t size) override;
    int32_t findObj(const char*) override { return 0; }
};
