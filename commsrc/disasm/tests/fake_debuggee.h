// A process and a thread as the disassembler object sees them: memory regions, a register
// context, symbols, options and a session whose API lock is recorded.
#pragma once

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "DisasmSite.h"

namespace disasmtest {

// Tests steer the answers by setting the public fields, and read depth, calls, reads and forms
// afterwards to see what the disassembler asked for.
class FakeProc : public DisasmProcSite {
public:
    // Mapping the same start again replaces the region. Where regions overlap, the lower start
    // wins, because getMem walks them in address order.
    void map(uint32_t at, std::vector<uint8_t> data) { regions[at] = std::move(data); }

    bool sessionAborted() override { return aborted; }
    void apiEnter(const char* name) override {
        ++depth;
        calls.push_back(name);
    }
    // Leaving is not added to calls; an enter without its leave shows as a depth other than 0.
    void apiLeave(const char*) override { --depth; }

    // Delivers what the region still holds, and a read does not run on into the next region.
    // Asking for 16 bytes 56 into a 64-byte region gives 8. Testing at >= start first keeps the
    // unsigned difference from wrapping.
    int32_t getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) override {
        if (throwOnRead) throw std::runtime_error("read failed");
        forms.push_back(addr.form);
        reads.push_back(count);
        const uint32_t at = addr.u.a32.off;
        for (auto& [start, data] : regions) {
            if (at >= start && at - start < data.size()) {
                const int32_t avail = int32_t(data.size() - (at - start));
                const int32_t n = count < avail ? count : avail;
                std::memcpy(buf, data.data() + (at - start), size_t(n));
                return n;
            }
        }
        return 0;
    }
    // An unknown address is a success with length 0, a failing lookup an error that leaves the
    // length alone. A name too long is cut and terminated, but the length reported is that of the
    // full name.
    HRESULT getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override {
        auto it = names.find(addr->u.a32.off);
        if (symFails) return HRESULT(0xE0000009u);
        if (it == names.end() || bufLen <= 0) {
            *retPtr = 0;
            return 0;
        }
        std::strncpy(buf, it->second.c_str(), size_t(bufLen) - 1);
        buf[bufLen - 1] = 0;
        *retPtr = int32_t(it->second.size());
        return 0;
    }
    bool namesProcedureEntriesOnly() override { return entriesOnly; }
    // An address missing from entryOf gets the invalid form, meaning no procedure; otherwise the
    // caller's form is kept and only the offset changes.
    DbkProcAddr_t enclosingProcedure(const DbkProcAddr_t& addr) override {
        DbkProcAddr_t out = addr;
        auto it = entryOf.find(addr.u.a32.off);
        if (it == entryOf.end()) {
            out.form = DAF_Invalid;
            out.u.a32.off = 0;
        } else {
            out.u.a32.off = it->second;
        }
        return out;
    }
    DbkProcTy_t procType() override { return type; }
    const char* disasmHexConstOption() override { return hex.empty() ? nullptr : hex.c_str(); }

    std::map<uint32_t, std::vector<uint8_t>> regions;
    std::map<uint32_t, std::string> names;
    std::string hex;
    bool entriesOnly = false;
    std::map<uint32_t, uint32_t> entryOf;  // address -> first address of its procedure
    DbkProcTy_t type = DbkProcTy_WIN32_NATIVE;
    bool aborted = false;
    bool throwOnRead = false;
    bool symFails = false;
    int depth = 0;                   // API lock nesting; 0 between calls
    std::vector<std::string> calls;  // every locked entry, by name
    std::vector<int32_t> reads;      // byte counts asked of getMem
    std::vector<uint32_t> forms;     // address forms handed to getMem
};

class FakeThread : public DisasmThreadSite {
public:
    explicit FakeThread(FakeProc* p) : proc(p) {
        // The CPU type is set after the clearing, which would otherwise wipe it. Registers read as
        // 0 until a test sets them.
        std::memset(&state, 0, sizeof state);
        state.cpuTy = DbkCpu_IA32;
    }
    DisasmProcSite* procSite() override { return proc; }
    DbkCpuTy_t cpuType() override { return state.cpuTy; }
    // Answers the live state by reference, so a register changed by a test is seen at the next
    // fetch.
    const RegState& regs() override {
        ++fetches;
        return state;
    }

    FakeProc* proc;
    RegState state;
    int fetches = 0;
};

}  // namespace disasmtest
