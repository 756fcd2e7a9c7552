// A debuggee for decoder tests: a few memory regions, registers and an optional symbol table.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "disassembler.h"

namespace x86test {

class FakeProcess : public x86::Disassembler {
public:
    // Maps bytes at address; reads stop at the end of the region that holds the address.
    void map(uint32_t at, std::vector<uint8_t> data) { regions_[at] = std::move(data); }
    void setReg(x86::RegName_t r, uint32_t v) { regs_[r] = v; }
    void name(uint32_t at, std::string text) { names_[at] = std::move(text); }
    void setHexPrefix(const char* p) { hex_ = p; }

    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override {
        const uint32_t at = a.pointer();
        for (auto& [start, data] : regions_) {
            if (at >= start && at - start < data.size()) {
                const size_t avail = data.size() - (at - start);
                if (n > avail) n = unsigned(avail);
                // Hand out an exact-size copy, so that a read past the delivered count is caught by
                // the address sanitizer.
                last_.assign(data.begin() + (at - start), data.begin() + (at - start) + n);
                return last_.data();
            }
        }
        n = 0;
        return nullptr;
    }
    x86::ProcAddr ReadProcRegister(x86::RegName_t r) override {
        auto it = regs_.find(r);
        uint32_t v = it == regs_.end() ? 0 : it->second;
        if (it == regs_.end()) {
            // narrow registers from their 32-bit holder
            if (r >= x86::Reg_AX && r <= x86::Reg_DI) {
                auto w = regs_.find(x86::RegName_t(r - x86::Reg_AX + x86::Reg_EAX));
                if (w != regs_.end()) v = w->second & 0xFFFF;
            }
        }
        return x86::ProcAddr::flat(v);
    }
    bool IsStack32() override { return true; }
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override { return a; }
    int AddrToName(x86::ProcAddr a, x86::RegName_t, char* buffer, unsigned size) override {
        auto it = names_.find(a.pointer());
        if (it == names_.end() || size == 0) return 0;
        std::strncpy(buffer, it->second.c_str(), size - 1);
        buffer[size - 1] = 0;
        return 1;
    }
    const char* HexPrefix() override { return hex_; }

    // Decodes bytes at address and returns "prefix|mnemonic|arguments".
    std::string line(uint32_t at, std::vector<uint8_t> data) {
        map(at, std::move(data));
        inst.Decode(x86::ProcAddr::flat(at));
        return text();
    }
    std::string text() {
        char p[64], m[128], a[1024];
        inst.GetPrefix(p, sizeof p);
        inst.GetMnemonic(m, sizeof m);
        inst.GetArguments(a, sizeof a);
        return std::string(p) + "|" + m + "|" + a;
    }

private:
    std::map<uint32_t, std::vector<uint8_t>> regions_;
    std::map<int, uint32_t> regs_;
    std::map<uint32_t, std::string> names_;
    std::vector<uint8_t> last_;
    const char* hex_ = nullptr;
};

}  // namespace x86test
