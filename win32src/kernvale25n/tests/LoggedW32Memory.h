// The fake debuggee with its reads, writes and protection changes logged; its writes refuse
// read-only pages as the OS does when nothing lifts the protection first, and a test can make page
// reads, reads at all or protection changes fail.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FakeW32Debuggee.h"

class LoggedW32Memory : public fakew32::FakeW32Debuggee {
public:
    bool readProcessMemory(kvn::NatHandle h, uint64_t address, void* buffer, size_t size, size_t* done) override {
        reads.emplace_back(uint32_t(address), uint32_t(size));
        ownError = 0;
        if ((size == 1024 && address == failPageRead) || failReads > 0) {
            if (failReads > 0) --failReads;
            if (done) *done = 0;
            ownError = kvn::kW32ErrorPartialCopy;
            return false;
        }
        return FakeW32Debuggee::readProcessMemory(h, address, buffer, size, done);
    }
    bool writeProcessMemory(kvn::NatHandle h, uint64_t address, const void* buffer, size_t size,
                            size_t* done) override {
        ownError = 0;
        writes.emplace_back(uint32_t(address), uint32_t(size));
        const fakew32::FakePage* page = memory().page(uint32_t(address));
        if (page && (page->protect & 0xCC) == 0) {  // no writable protection
            if (done) *done = 0;
            ownError = kvn::kW32ErrorNoAccess;
            return false;
        }
        return FakeW32Debuggee::writeProcessMemory(h, address, buffer, size, done);
    }
    bool virtualProtectEx(kvn::NatHandle h, uint64_t address, size_t size, uint32_t newProtect,
                          uint32_t* oldProtect) override {
        ownError = 0;
        if (refuseProtect) {
            protects.push_back({uint32_t(address), newProtect, false});
            ownError = kvn::kW32ErrorNoAccess;
            return false;
        }
        const bool ok = FakeW32Debuggee::virtualProtectEx(h, address, size, newProtect, oldProtect);
        protects.push_back({uint32_t(address), newProtect, ok});
        return ok;
    }
    uint32_t lastError() override { return ownError ? ownError : FakeW32Debuggee::lastError(); }

    struct Protect {
        uint32_t page, protect;
        bool ok;
        bool operator==(const Protect&) const = default;
    };
    std::vector<std::pair<uint32_t, uint32_t>> reads, writes;  // address and size
    std::vector<Protect> protects;
    uint64_t failPageRead = ~uint64_t(0);
    int failReads = 0;  // so many reads fail next, whatever they ask
    bool refuseProtect = false;
    uint32_t ownError = 0;
};
