#pragma once
// The 64-bit run-time routines in C++ for the unicorn machine: the left operand in EDX:EAX, the
// right one as 8 stack bytes the routine removes (multiplication, division, modulo) or the count
// in ECX (shifts); the checked forms set the overflow and carry flags when the result does not
// fit, clear them otherwise.

#include <cstdint>
#include <cstring>
#include <string>

#include "x86_emulator.h"

namespace qword_stand_ins {

inline std::uint64_t PairOf(const X86Emulator::HelperState& s) { return (std::uint64_t{s.edx} << 32) | s.eax; }

inline void SetPair(X86Emulator::HelperState& s, std::uint64_t v) {
    s.eax = static_cast<std::uint32_t>(v);
    s.edx = static_cast<std::uint32_t>(v >> 32);
}

constexpr std::uint32_t kCarryOverflow = 0x801;

inline void Install(X86Emulator& m) {
    // RET 8: the return address moves up over the argument.
    auto takeArg = [&m](X86Emulator::HelperState& s) {
        std::vector<std::uint8_t> b = m.Read(s.esp, 12);
        std::uint64_t arg = 0;
        std::memcpy(&arg, b.data() + 4, 8);
        m.Write(s.esp + 8, b.data(), 4);
        s.esp += 8;
        return arg;
    };
    auto binary = [&m, takeArg](const std::string& name, auto op) {
        m.behaviours[name] = [takeArg, op](X86Emulator::HelperState& s) {
            std::uint64_t b = takeArg(s);
            bool overflow = false;
            SetPair(s, op(PairOf(s), b, overflow));
            s.eflags = overflow ? (s.eflags | kCarryOverflow) : (s.eflags & ~kCarryOverflow);
        };
    };
    auto sdiv = [](std::uint64_t a, std::uint64_t b, bool& o, bool mod) -> std::uint64_t {
        auto x = static_cast<std::int64_t>(a), y = static_cast<std::int64_t>(b);
        if (y == 0 || (x == INT64_MIN && y == -1)) {
            o = true;
            return 0;
        }
        return static_cast<std::uint64_t>(mod ? x % y : x / y);
    };
    auto udiv = [](std::uint64_t a, std::uint64_t b, bool& o, bool mod) -> std::uint64_t {
        if (b == 0) {
            o = true;
            return 0;
        }
        return mod ? a % b : a / b;
    };
    auto mul = [](std::uint64_t a, std::uint64_t b, bool&) { return a * b; };
    auto smulo = [](std::uint64_t a, std::uint64_t b, bool& o) {
        std::int64_t r = 0;
        o = __builtin_mul_overflow(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), &r);
        return static_cast<std::uint64_t>(r);
    };
    auto umulo = [](std::uint64_t a, std::uint64_t b, bool& o) {
        std::uint64_t r = 0;
        o = __builtin_mul_overflow(a, b, &r);
        return r;
    };
    binary("@_llmul", mul);
    binary("@_llmulo", smulo);
    binary("@_llumulo", umulo);
    binary("@_lldiv", [sdiv](std::uint64_t a, std::uint64_t b, bool& o) { return sdiv(a, b, o, false); });
    binary("@_lldivo", [sdiv](std::uint64_t a, std::uint64_t b, bool& o) { return sdiv(a, b, o, false); });
    binary("@_lludiv", [udiv](std::uint64_t a, std::uint64_t b, bool& o) { return udiv(a, b, o, false); });
    binary("@_llmod", [sdiv](std::uint64_t a, std::uint64_t b, bool& o) { return sdiv(a, b, o, true); });
    binary("@_llmodo", [sdiv](std::uint64_t a, std::uint64_t b, bool& o) { return sdiv(a, b, o, true); });
    binary("@_llumod", [udiv](std::uint64_t a, std::uint64_t b, bool& o) { return udiv(a, b, o, true); });
    m.behaviours["@_llshl"] = [](X86Emulator::HelperState& s) { SetPair(s, PairOf(s) << (s.ecx & 63)); };
    m.behaviours["@_llushr"] = [](X86Emulator::HelperState& s) { SetPair(s, PairOf(s) >> (s.ecx & 63)); };
}

}  // namespace qword_stand_ins
