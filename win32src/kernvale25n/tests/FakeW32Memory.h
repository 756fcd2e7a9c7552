// The address space of the fake 32-bit debuggee: 4096-byte pages, each with its protection and the
// base of the allocation it belongs to. The debuggee's own accesses are checked by the processor
// model; the debugger's accesses are checked here as the OS checks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "NatDebugApi.h"

namespace fakew32 {

constexpr uint32_t kPageSize = 4096;

struct FakePage {
    uint32_t protect = 0;
    uint32_t allocationBase = 0;
    uint32_t allocationProtect = 0;
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> bytes{nullptr, nullptr};
};

class FakeW32Memory {
public:
    // Listeners that mirror the pages into the processor model.
    std::function<void(uint32_t page, uint8_t* bytes, uint32_t protect)> onMap;
    std::function<void(uint32_t page, uint32_t protect)> onProtect;
    std::function<void(uint32_t address, size_t size)> onWrite;

    // Commits zeroed pages over [address, address + size) with one protection; false where a page
    // is taken already.
    bool commit(uint32_t address, uint32_t size, uint32_t protect);
    // A free range of size bytes at or above from on a 64 KiB boundary; 0 when none is left.
    uint32_t findFree(uint32_t size, uint32_t from = 0x00A00000) const;
    const FakePage* page(uint32_t address) const;
    FakePage* page(uint32_t address);
    // What the debugger may do: read pages other than PAGE_NOACCESS; write them too (read-only
    // pages are written as WriteProcessMemory does, by lifting the protection for the write).
    // Answers the bytes done; a short count stops at the first page that refused.
    size_t debuggerRead(uint32_t address, void* buffer, size_t size) const;
    size_t debuggerWrite(uint32_t address, const void* buffer, size_t size);
    // Bytes of committed pages whatever their protection (the fake's own use).
    bool peek(uint32_t address, void* buffer, size_t size) const;
    bool poke(uint32_t address, const void* buffer, size_t size);
    uint32_t peek32(uint32_t address) const {
        uint32_t v = 0;
        peek(address, &v, 4);
        return v;
    }
    void poke32(uint32_t address, uint32_t v) { poke(address, &v, 4); }
    bool protect(uint32_t address, uint32_t size, uint32_t newProtect, uint32_t* oldProtect);
    size_t query(uint32_t address, kvn::NatMemoryInfo& info) const;

private:
    std::map<uint32_t, FakePage> pages_;
};

}  // namespace fakew32
