// The native process's evaluator without debug information over real i686 DLLs in the fake
// debuggee, with llvm-objdump's listing of each DLL as the oracle, and a small kernel32 of known
// exports made by the fake's image builder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "EvalAsm.h"
#include "FakeW32Image.h"
#include "LinkUnitAsm.h"
#include "ObjdumpExports.h"
#include "W32ImageFixtures.h"

class W32AsmEvalTest : public W32ImageTest {
protected:
    // The fake kernel32's exports: offsets in its code, which starts at RVA 0x1000.
    static constexpr uint32_t kK32Base = 0x70000000;
    static const std::vector<std::pair<std::string, uint32_t>>& k32Exports() {
        static const std::vector<std::pair<std::string, uint32_t>> exports = {
            {"ExitThread", 0x00}, {"Sleep", 0x10}, {"WaitForMultipleObjectsEx", 0x20}};
        return exports;
    }

    // The DLL's listing in out; a missing llvm-objdump skips the test (fails it under CI).
    void listing(const char* dll, ObjdumpExports& out) {
        const std::string objdump = FAKE_W32_OBJDUMP;
        if (objdump.empty() || objdump.find("NOTFOUND") != std::string::npos) SKIP_OR_FAIL_MISSING("llvm-objdump");
        out = objdumpExports(objdump, dll);
        ASSERT_FALSE(out.rva.empty()) << objdump << " -p " << dll;
    }
    // A DLL of the fake's image builder written into the test's directory and loaded.
    fakew32::FakeDllLoad loadBuilt(const std::string& dllName, const std::string& fileName, uint32_t base,
                                   const std::vector<std::pair<std::string, uint32_t>>& exports) {
        const std::vector<uint8_t> bytes =
            fakew32::fakeDllFile(dllName, base, std::vector<uint8_t>(0x40, 0xC3), exports);
        const std::string path = (dir.path / fileName).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return loadDll(path);
    }
    EvalAsm* asmEval() { return dynamic_cast<EvalAsm*>(proc->findEvaluator(DbkEval_ASM)); }
    LinkUnitAsm* unitAt(uint32_t base) {
        EvalAsm* e = asmEval();
        if (!e) return nullptr;
        IListIter<ILinkUnit> it(e->linkUnitPtrList);
        while (ILinkUnit* lu = it.next())
            if (static_cast<ExeFile*>(lu->_ourFile)->baseAddr() == base) return dynamic_cast<LinkUnitAsm*>(lu);
        return nullptr;
    }
    static DbkProcAddr_t a32(uint32_t off) {
        DbkProcAddr_t a;
        std::memset(&a, 0, sizeof a);
        a.form = DAF_32;
        a.u.a32.off = off;
        return a;
    }
};
