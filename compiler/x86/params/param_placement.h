#pragma once
// Where a value parameter of a given type arrives under a calling convention: in a parameter
// register when one is free or in a stack slot, only on the stack, or nowhere (an empty value);
// whether the slot holds the value or its address; and whether the callee keeps the value in a
// local of its own. Parameter allocation, call sites and calls into the debuggee decide by this
// one table, so that callee and caller agree.

#include <cstdint>

struct TypeRecord;

namespace x86 {

enum class ParamHome : std::uint8_t {
    kNone,             // no slot, no register
    kRegisterOrStack,  // the lowest free parameter register, else a stack slot
    kStack,            // a stack slot, even while a register is free
    kSmallValue,       // in a free register (stored into a local by the callee), else a 4-byte stack slot
};

struct ParamPlacement {
    ParamHome home;
    std::int32_t size;     // bytes of the stack slot
    std::uint8_t passing;  // kPassValue, kPassAddress or kPassOpenArray
    bool intoLocal;        // the callee copies or stores the value into a local
};

// The placement of a value parameter of the type (concrete, not an instance). A type form without
// a placement rule, and a procedure type of neither at most 4 nor 8 bytes, are internal errors.
ParamPlacement PlaceValueParam(const TypeRecord* type, std::uint8_t callConv);
// Whether a value parameter of the type is passed as the address of a value the callee copies.
bool PassedByReference(const TypeRecord* type, std::uint8_t callConv);

}  // namespace x86

// Internal-error numbers of parameter allocation (tag "C").
enum : int {
    kCgBadCallConv = 4301,
    kCgBadParamForm = 4302,
    kCgBadProcParamSize = 4303,
    kCgResultPointerAddressable = 4304,
    kCgParamSlotsDoNotAddUp = 4305,
};
