// An image record without symbols, for tests that need only the record.
#pragma once

#include <cstring>

#include "ExeFile.h"

class TestExe : public ExeFile {
public:
    TestExe(const char* path, uint64_t base, const char* modName = "") : ExeFile(nullptr, path, base) {
        std::strncpy(modNameBuf, modName, sizeof modNameBuf - 1);
    }
    int32_t getNSyms() override { return 0; }
    const char* getSym(int32_t) override { return nullptr; }
    bool getSym(const char*, Sym&) override { return false; }
    uint64_t getSymAddr(const char*) override { return 0; }
    const char* getSymName(uint64_t) override { return nullptr; }
    void* getObjContents(int32_t) override { return nullptr; }
    uint64_t getAddrOfProcedure(uint64_t) override { return 0; }
    int32_t getNearestSymName(uint64_t, char*, int32_t) override { return 0; }
    int32_t findObj(const char*) override { return 0; }
};
