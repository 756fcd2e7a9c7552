// A debuggee for the disassembler objects: byte regions at addresses, named addresses, a
// process option text, and a thread with a register record. It records how it was asked.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DisasmOwner.h"

namespace w64test {

inline std::vector<uint8_t> hex(const char* text) {
    std::vector<uint8_t> v;
    unsigned b;
    int used;
    while (std::sscanf(text, " %2x%n", &b, &used) == 1) {
        v.push_back(uint8_t(b));
        text += used;
    }
    return v;
}

class FakeProcess : public DisasmProcess {
public:
    // Memory outside every placed region is unreadable.
    void place(uint64_t base, std::vector<uint8_t> bytes) { regions[base] = std::move(bytes); }
    void place(uint64_t base, const char* bytes) { place(base, hex(bytes)); }

    HRESULT underApiLock(const char* name, DbkTimingInfo&, const std::function<HRESULT()>& body) override {
        lockEntries.push_back(name);
        if (refuse) return refuse;  // a session that no longer serves calls
        ++lockDepth;
        HRESULT r = body();
        --lockDepth;
        return r;
    }
    DbkRetVal getMem(uint64_t address, int32_t length, uint8_t* buf, int32_t* bytesRead) override {
        reads.push_back(length);
        *bytesRead = 0;
        for (auto& [base, bytes] : regions) {
            if (address >= base && address < base + bytes.size()) {
                uint64_t avail = base + bytes.size() - address;
                int32_t n = int32_t(avail < uint64_t(length) ? avail : uint64_t(length));
                std::memcpy(buf, bytes.data() + (address - base), size_t(n));
                *bytesRead = n;
                return DbkRetVal();
            }
        }
        return DbkRetVal(DbkErr_INVALID_MEM_ACCESS, false);
    }
    int getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t len) override {
        nameForms.push_back(addr.form);
        const uint64_t off = addr.u.a64.off;  // a packed field: read it by value
        auto it = names.find(off);
        if (it == names.end() || len <= 0) return 0;
        std::snprintf(buf, size_t(len), "%s", it->second.c_str());
        return 1;
    }
    DbkProcTy_t procType() override { return kind; }
    const char* disasmHexConstFormat() override { return hexFormat; }

    std::map<uint64_t, std::vector<uint8_t>> regions;
    std::map<uint64_t, std::string> names;
    const char* hexFormat = nullptr;
    DbkProcTy_t kind = DbkProcTy_WIN64_NATIVE;

    HRESULT refuse = 0;  // answered by the entry discipline instead of running the call
    std::vector<std::string> lockEntries;
    int lockDepth = 0;
    std::vector<int32_t> reads;       // lengths asked of getMem
    std::vector<uint32_t> nameForms;  // address forms asked of getNearestSymName
};

class FakeThread : public DisasmThread {
public:
    explicit FakeThread(FakeProcess* owner = nullptr) : proc(owner) {
        std::memset(&rs, 0, sizeof rs);
        rs.cpuTy = DbkCpu_AMD64;
    }
    DbkCpuTy_t contextCpuType() override { return rs.cpuTy; }
    RegState* contextRegs() override {
        if (proc && proc->lockDepth > 0) ++readsUnderLock;
        return hasRegs ? &rs : nullptr;
    }

    RegState rs;
    bool hasRegs = true;
    FakeProcess* proc;
    int readsUnderLock = 0;
};

}  // namespace w64test
