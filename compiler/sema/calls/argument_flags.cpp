/*
 * Merges what the candidates of an overload set expect at each position into one byte string,
 * before the arguments are parsed. GetArgFlags walks the candidates twice, first for the largest
 * parameter count, then to OR in the bits from ArgFlagsOfParamType; symbols without a procedure
 * type are skipped in both passes.
 */
#include "argument_flags.h"

#include "diagnostics.h"
#include "memory.h"
#include "overload_iterator.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// A generic instance is looked at through its generic type.
TypeRecord* ArgFlagsOrigin(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType;
    return t;
}

}  // namespace

std::uint8_t ArgFlagsOfParamType(TypeRecord* type) {
    TypeRecord* t = ArgFlagsOrigin(type);
    if (!t || t->form == kFormUntyped) return kArgProcValue;
    if (IsRoutineValueType(t)) return kArgProcValue;
    switch (t->form) {
        case kFormSet: return kArgSet;
        case kFormDynArray: return kArgDynArray;
        case kFormArray:
            // A size of zero or more is a static array and gives no bits; a negative size marks an
            // open array.
            if (t->size >= 0) return 0;
            if (TypeRecord* e = ArgFlagsOrigin(t->arr.elementType); IsRoutineValueType(e))
                return kArgOpenArray | kArgProcValue;
            return kArgOpenArray;
        default: return 0;
    }
}

namespace {

bool ArgFlagsIsCandidate(const Symbol* s) { return s && s->type && s->type->form == kFormProcedure; }

}  // namespace

std::uint8_t* GetArgFlags(Symbol* overloadSet, std::int32_t* length) {
    OverloadIterator it;
    std::int32_t n = 0;
    for (Symbol* c = OverloadIteratorStart(&it, overloadSet); c; c = OverloadIteratorNext(&it))
        if (ArgFlagsIsCandidate(c) && c->type->proc.paramCount > n) n = c->type->proc.paramCount;

    // One extra byte holds the terminator, and the sum is rounded up: n = 4 needs 5 bytes and
    // takes 8.
    auto* flags = static_cast<std::uint8_t*>(ExprAllocZ((n + 1 + 3) & ~3));
    for (std::int32_t i = 0; i < n; ++i) flags[i] = kArgPlain;
    flags[n] = kArgEnd;

    for (Symbol* c = OverloadIteratorRestart(&it); c; c = OverloadIteratorNext(&it)) {
        if (!ArgFlagsIsCandidate(c)) continue;
        TypeRecord* routineType = c->type;
        // NextFormalArg steps over an open array's hidden high bound, which takes no position.
        std::int32_t position = 0;
        for (Symbol* p = FirstFormalArg(routineType); p && position < n; p = NextFormalArg(p), ++position)
            flags[position] |= ArgFlagsOfParamType(p->type);
        // The range includes the terminator: with one declared parameter and n = 3, bytes 1 to 3
        // get the bit and the last becomes 0x10 | 0x20 = 0x30, which lets OverloadedArgs accept
        // further arguments.
        if (routineType->proc.routineFlags & kProcFlagVarargs)
            for (std::int32_t i = routineType->proc.paramCount; i <= n; ++i) flags[i] |= kArgVarargs;
    }

    if (flags[n] != kArgEnd && flags[n] != (kArgEnd | kArgVarargs)) InternalError("E", kEArgFlagsTerminator);
    if (length) *length = n;
    return flags;
}
