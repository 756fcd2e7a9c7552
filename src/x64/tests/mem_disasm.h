// A cursor over byte arrays placed at addresses, with settable registers and symbol names:
// the test double of the kernel's disassembler object.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disassembler.h"

namespace x64test {

class MemDisasm : public x64::Disassembler {
public:
    // Places `bytes` at `base`; memory outside every placed region is unreadable.
    void place(uint64_t base, std::vector<uint8_t> bytes) { regions[base] = std::move(bytes); }
    void setReg(x64::RegName r, uint64_t v) { regs[r] = v; }
    void name(uint64_t addr, std::string text) { names[addr] = std::move(text); }
    const char* prefix = nullptr;
    unsigned readCap = 16;  // bytes handed out per read at most

    const uint8_t* ReadProcBytes(const x64::ProcAddr& at, unsigned int& n) override {
        if (n > readCap) n = readCap;
        for (auto& [base, bytes] : regions) {
            if (at.off >= base && at.off < base + bytes.size()) {
                uint64_t avail = base + bytes.size() - at.off;
                if (n > avail) n = unsigned(avail);
                // Hand out an exactly-sized heap copy so that a read past the count is caught
                // by the address sanitizer.
                if (n == 0) return nullptr;
                window.reset(new uint8_t[n]);
                std::memcpy(window.get(), bytes.data() + (at.off - base), n);
                return window.get();
            }
        }
        n = 0;
        return nullptr;
    }
    x64::ProcAddr ReadProcRegister(x64::RegName_t r) override {
        auto it = regs.find(r);
        return x64::ProcAddr(it == regs.end() ? 0 : it->second);
    }
    int AddrToName(const x64::ProcAddr& a, x64::RegName_t, char* buf, unsigned int len) override {
        auto it = names.find(a.off);
        if (it == names.end() || len == 0) return 0;
        std::snprintf(buf, len, "%s", it->second.c_str());
        return 1;
    }
    const char* HexPrefix() override { return prefix; }

    std::map<uint64_t, std::vector<uint8_t>> regions;
    std::map<int, uint64_t> regs;
    std::map<uint64_t, std::string> names;
    std::unique_ptr<uint8_t[]> window;
};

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

// The line of the instruction made of `bytes` at `base`.
inline std::string line(const char* bytes, const char* prefix = nullptr, uint64_t base = 0x401000) {
    MemDisasm d;
    d.prefix = prefix;
    d.place(base, hex(bytes));
    char buf[256];
    d.GetDisassemblyAt(x64::ProcAddr(base), buf, sizeof buf);
    return buf;
}

}  // namespace x64test
