// A process of fake memory for the walker's tests: memory regions, modules with their unwind data
// and names, a thread whose registers the test sets, and a builder of runtime-function tables and
// unwind records.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "UnwindFormat.h"
#include "X64Crawler.h"
#include "X64WalkProcess.h"

class WalkProc : public TestProc, public X64WalkProcess {
public:
    struct Region {
        uint64_t base;
        std::vector<uint8_t> bytes;
    };
    struct Module {
        X64UnwindImage info;
        uint64_t end;
        std::string path;  // empty: no module path to show
        std::map<uint64_t, std::string> names;
    };

    WalkProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops) {}

    int32_t walkReadMem(uint64_t address, void* buf, int32_t count) override {
        ++reads;
        if (reader) return reader(address, buf, count);
        for (const Region& r : regions) {
            if (address >= r.base && address < r.base + r.bytes.size()) {
                uint64_t avail = r.base + r.bytes.size() - address;
                int32_t n = count < int64_t(avail) ? count : int32_t(avail);
                std::memcpy(buf, r.bytes.data() + (address - r.base), size_t(n));
                return n;
            }
        }
        return 0;
    }
    bool walkImageAt(uint64_t address, X64UnwindImage& image) override {
        if (const Module* m = moduleAt(address)) {
            image = m->info;
            return true;
        }
        return false;
    }
    int32_t walkNearestSymName(uint64_t address, char* buf, int32_t size) override {
        const Module* m = moduleAt(address);
        if (!m) return 0;
        auto it = m->names.find(address);
        if (it == m->names.end()) return 0;
        std::strncpy(buf, it->second.c_str(), size_t(size));
        buf[size - 1] = '\0';
        return 1;
    }
    const char* walkModulePathAt(uint64_t address) override {
        const Module* m = moduleAt(address);
        return m ? m->path.c_str() : nullptr;
    }
    bool walkThreadRegs(IThread&, X64Regs& r) override {
        r = regs;
        return threadIsOurs;
    }

    const Module* moduleAt(uint64_t address) const {
        for (const Module& m : modules)
            if (address >= m.info.base && address < m.end) return &m;
        return nullptr;
    }
    Region& region(uint64_t base, size_t size) {
        regions.push_back(Region{base, std::vector<uint8_t>(size)});
        return regions.back();
    }
    void put(uint64_t address, const void* data, size_t n) {
        for (Region& r : regions)
            if (address >= r.base && address + n <= r.base + r.bytes.size()) {
                std::memcpy(r.bytes.data() + (address - r.base), data, n);
                return;
            }
        ADD_FAILURE() << "no region for " << std::hex << address;
    }
    void put64(uint64_t address, uint64_t v) { put(address, &v, 8); }
    void put32(uint64_t address, uint32_t v) { put(address, &v, 4); }

    std::vector<Region> regions;
    std::vector<Module> modules;
    X64Regs regs;
    bool threadIsOurs = true;
    int reads = 0;
    std::function<int32_t(uint64_t, void*, int32_t)> reader;
};

// Lays out one module in a WalkProc: code at its RVAs, a runtime-function table and unwind
// records built from slot lists.
class ModuleBuilder {
public:
    static constexpr uint32_t tableRVA = 0x3000, unwindRVA = 0x4000, size = 0x8000;

    ModuleBuilder(WalkProc& p, uint64_t base, const char* path = "C:\\w\\mod.dll") : proc(p), base(base) {
        proc.region(base, size);
        WalkProc::Module m;
        m.info.base = base;
        m.info.exceptionDirRVA = tableRVA;
        m.end = base + size;
        m.path = path;
        proc.modules.push_back(m);
        moduleIndex = proc.modules.size() - 1;
    }
    // An UNWIND_INFO at the next free place; answers its RVA. chainTo: the runtime-function entry
    // that follows the slots of a chained record.
    uint32_t unwindInfo(uint8_t prolog, std::vector<uint16_t> slots, uint8_t frameReg = 0, uint8_t frameOff = 0,
                        const RuntimeFunction* chainTo = nullptr) {
        uint32_t rva = nextUnwind;
        std::vector<uint8_t> b{uint8_t(1 | (chainTo ? unwFlagChainInfo << 3 : 0)), prolog, uint8_t(slots.size()),
                               uint8_t(frameReg | frameOff << 4)};
        for (uint16_t s : slots) {
            b.push_back(uint8_t(s));
            b.push_back(uint8_t(s >> 8));
        }
        if (slots.size() % 2) b.insert(b.end(), {0, 0});
        if (chainTo) {
            b.resize(b.size() + 12);
            std::memcpy(b.data() + b.size() - 12, chainTo, 12);
        }
        proc.put(base + rva, b.data(), b.size());
        nextUnwind += uint32_t(b.size() + 3) & ~3u;
        return rva;
    }
    // Appends a runtime-function entry (entries must come in address order); answers its index.
    int function(uint32_t begin, uint32_t end, uint32_t unwindData) {
        RuntimeFunction rf{begin, end, unwindData};
        proc.put(base + tableRVA + 12 * uint32_t(count), &rf, 12);
        proc.modules[moduleIndex].info.nRunFuncs = ++count;
        return count - 1;
    }
    void code(uint32_t rva, std::vector<uint8_t> bytes) { proc.put(base + rva, bytes.data(), bytes.size()); }
    uint64_t at(uint32_t rva) const { return base + rva; }

    // A slot: CodeOffset, operation and OpInfo; or a raw 16-bit operand slot.
    static uint16_t op(uint8_t codeOffset, uint8_t unwindOp, uint8_t opInfo) {
        return uint16_t(codeOffset | (unwindOp | opInfo << 4) << 8);
    }

    WalkProc& proc;
    uint64_t base;
    size_t moduleIndex;
    int count = 0;
    uint32_t nextUnwind = unwindRVA;
};

// A session, a WalkProc and a stopped thread on it.
class WalkTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new SessionOf<WalkProc>;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_NATIVE);
        p = static_cast<WalkProc*>(s->getProc(pid));
        t = new TestThread(s, p, s->newDbkThreadId(), 100);
        p->addThread(t);
        t->threadState(DbkTState_STOPPED);
    }
    void TearDown() override {
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // A stack region whose words are given from its lowest address on.
    void stack(uint64_t base, std::vector<uint64_t> words) {
        p->region(base, words.size() * 8 + 64);
        for (size_t i = 0; i < words.size(); ++i) p->put64(base + 8 * i, words[i]);
    }

    TestSession* s = nullptr;
    TestProcClient procClient;
    WalkProc* p = nullptr;
    TestThread* t = nullptr;
};
