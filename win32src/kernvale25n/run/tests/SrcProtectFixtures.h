// Source page protection over the fake debuggee: a debuggee that logs its page reads and writes of
// whole pages and its protection changes (and answers queries for committed pages above the NT
// user range, as a 9x system does), a recording stand-in for the run handler's callback, and DLLs
// of code made to measure, loaded into a native process with or without a symbol file beside them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EvalFixtures.h"
#include "FakeW32Debuggee.h"
#include "FakeW32DllLoad.h"
#include "FakeW32Image.h"
#include "FakeW32ProcLife.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "RunHndlrCallBack.h"
#include "W32Proc.h"
#include "W32Thread.h"

class SrcProtectDebuggee : public fakew32::FakeW32Debuggee {
public:
    struct Access {
        uint32_t addr, size;
        bool operator==(const Access&) const = default;
    };
    struct Protect {
        uint32_t page, protect;
        bool operator==(const Protect&) const = default;
    };
    bool readProcessMemory(kvn::NatHandle h, uint64_t address, void* buffer, size_t size, size_t* done) override {
        if (failReadsAt == address) {
            if (done) *done = 0;
            return false;
        }
        const bool ok = FakeW32Debuggee::readProcessMemory(h, address, buffer, size, done);
        if (ok && size >= 4096) pageReads.push_back({uint32_t(address), uint32_t(size)});
        return ok;
    }
    bool writeProcessMemory(kvn::NatHandle h, uint64_t address, const void* buffer, size_t size,
                            size_t* done) override {
        const bool ok = FakeW32Debuggee::writeProcessMemory(h, address, buffer, size, done);
        if (ok) writes.push_back({uint32_t(address), uint32_t(size)});
        return ok;
    }
    bool virtualProtectEx(kvn::NatHandle h, uint64_t address, size_t size, uint32_t newProtect,
                          uint32_t* oldProtect) override {
        const bool ok = FakeW32Debuggee::virtualProtectEx(h, address, size, newProtect, oldProtect);
        if (ok) protects.push_back({uint32_t(address), newProtect});
        return ok;
    }
    size_t virtualQueryEx(kvn::NatHandle h, uint64_t address, kvn::NatMemoryInfo& info) override {
        const fakew32::FakePage* pg = address >> 32 ? nullptr : memory().page(uint32_t(address));
        if (address < 0x7FFF0000u || !pg) return FakeW32Debuggee::virtualQueryEx(h, address, info);
        info = {};
        info.baseAddress = address & ~uint64_t(0xFFF);
        info.regionSize = 4096;
        info.state = kvn::kW32MemCommit;
        info.protect = pg->protect;
        return sizeof info;
    }
    uint32_t protectOf(uint32_t address) {
        const fakew32::FakePage* pg = memory().page(address);
        return pg ? pg->protect : 0;
    }
    uint8_t byteAt(uint32_t address) {
        uint8_t b = 0;
        memory().peek(address, &b, 1);
        return b;
    }
    void clearLogs() {
        pageReads.clear();
        writes.clear();
        protects.clear();
    }
    std::vector<Access> pageReads, writes;
    std::vector<Protect> protects;
    uint64_t failReadsAt = ~uint64_t(0);
};

// Stands in for the run handler's callback: records each hit and answers a stop.
struct SrcProtectRunHits {
    struct Hit {
        uint32_t addr;
        void* context;
        kvn::NatThread* thread;
    };
    SrcProtectRunHits() {
        saved = kvn::runHndlrHooks();
        self() = this;
        kvn::runHndlrHooks().addrBreakCallBack = [](uint32_t addr, void* context, kvn::NatProc*,
                                                    kvn::NatThread* thread) -> int {
            self()->hits.push_back({addr, context, thread});
            return 1;
        };
    }
    ~SrcProtectRunHits() {
        kvn::runHndlrHooks() = saved;
        self() = nullptr;
    }
    static SrcProtectRunHits*& self() {
        static SrcProtectRunHits* current = nullptr;
        return current;
    }
    std::vector<Hit> hits;
    kvn::RunHndlrHooks saved;
};

// A native process whose DLLs are made here: n pages of code whose byte i is codeByte(i).
class SrcProtectTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kTid = 0x321;

    static uint8_t codeByte(uint32_t offset) { return uint8_t(0x40 + offset % 0x40); }

    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));
        kvn::setNatDebugApi(&fake);
        proc = newMappedW32Proc(*session, nullptr, kTid, thread);
    }
    void TearDown() override {
        dropW32Proc(proc);
        endFakeW32Debugging(client);
        NatProcSessionTest::TearDown();
    }
    // A DLL named name at base with codePages pages of code, loaded into the process; with
    // symbols its symbol file lies beside it, so that the evaluator host takes it with debug
    // information. The image's code section also holds its export directory on a page of its own.
    PEFile* loadDll(const std::string& name, uint32_t base, uint32_t codePages, bool symbols) {
        std::vector<uint8_t> code(codePages * 4096);
        for (uint32_t i = 0; i < code.size(); ++i) code[i] = codeByte(i);
        const std::vector<uint8_t> file = fakew32::fakeDllFile(name, base, code, {{"First", 0}});
        const std::string path =
            natWriteFile(dir, name, std::string(reinterpret_cast<const char*>(file.data()), file.size()));
        if (symbols) {
            const std::string stem = name.substr(0, name.find_last_of('.'));
            natWriteFile(dir, stem + ".rsm", "symbols");
        }
        fakew32::FakeDllLoad load;
        std::string why;
        EXPECT_TRUE(
            fakew32::fakeLoadDll(fake.memory(), path, "", fakew32::FakeDllName::utf16, nextNameArea, kTid, load, why))
            << why;
        nextNameArea += 0x2000;
        proc->pushBlockingThread(kTid);
        proc->handleLoadDll(load.event);
        proc->popBlockingThread();
        return proc->peFileMap(base);
    }
    // The pages the kernel protects (PAGE_NOACCESS) among [from, to).
    std::vector<uint32_t> protectedPages(uint32_t from, uint32_t to) {
        std::vector<uint32_t> out;
        for (uint32_t p = from; p < to; p += 4096)
            if (fake.protectOf(p) == kvn::kW32PageNoAccess) out.push_back(p);
        return out;
    }
    void scriptRange(uint32_t start, int length) {
        FakeEvalScript& s = fakeScript();
        s.codeRanges[s.nCodeRanges++] = {start, length};
    }
    void scriptLine(uint32_t line, uint32_t addr) {
        FakeEvalScript& s = fakeScript();
        s.lineStarts[s.nLineStarts++] = {CodePos{1, line, 0}, addr};
    }

    SrcProtectDebuggee fake;
    TempDir dir;
    kvn::W32Proc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
    uint32_t nextNameArea = 0x7F000000;
};
