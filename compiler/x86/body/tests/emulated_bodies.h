#pragma once
// A compiled body placed in the x86 emulator with its fixups, and its globals read and written by
// name, for tests that run whole compiles' code.

#include <cstdint>
#include <cstring>
#include <vector>

#include "compiled_bodies_fixture.h"
#include "symbol.h"
#include "x86_emulator.h"

namespace compiled_bodies {

// The symbol a fixup of the body names, or null.
inline Symbol* FixTarget(const Body& body, const char* name) {
    for (const BodyFix& f : body.fixes)
        if (f.target && std::strcmp(f.target->name, name) == 0) return f.target;
    return nullptr;
}

struct EmulatedBody {
    X86Emulator m;
    const Body* body = nullptr;

    // Places the body at the emulator's code base with its fixups resolved.
    void Load(const Body& b) {
        body = &b;
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : b.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(b.routine, X86Emulator::kCodeBase);
        m.Load(b.code, fixes);
    }
    // Where the emulator holds a symbol the body refers to; 0 when it refers to none of that name.
    std::uint32_t Address(const char* name) {
        Symbol* s = FixTarget(*body, name);
        return s ? m.AddressOf(s) : 0;
    }
    template <typename T>
    void Put(const char* name, T v) {
        if (std::uint32_t at = Address(name)) m.Write(at, &v, sizeof v);
    }
    template <typename T>
    T Get(const char* name) {
        T v = 0;
        if (std::uint32_t at = Address(name)) {
            std::vector<std::uint8_t> b = m.Read(at, sizeof v);
            std::memcpy(&v, b.data(), sizeof v);
        }
        return v;
    }
};

}  // namespace compiled_bodies
