#pragma once
// Types the rank and specificity tests share: ordinals with exact bounds and range flags, the
// string-like types (characters, strings, character pointers), and conversion operators.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "argument_ranks.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

// An ordinal type of the form given with exactly these bounds and range flags.
inline TypeRecord* RankOrdType(std::uint8_t form, std::int64_t low, std::int64_t high, std::uint16_t mask) {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, form, form == kFormInt64 ? 8 : 4, 0, low, high);
    t->ord.rangeMask = mask;
    return t;
}

// An AnsiString type of the code page given.
inline TypeRecord* RankAnsiStringType(std::uint16_t codePage) {
    TypeRecord* t = NewAnsiStringType();
    t->arr.arrayFlags = codePage;
    return t;
}

struct StringLikeTypes {
    TypeRecord* ansiChar = StdType(kStdAnsiChar);
    TypeRecord* wideChar = StdType(kStdWideChar);
    TypeRecord* shortStr = NewStringType(256);
    TypeRecord* ansiStr = NewAnsiStringType();
    TypeRecord* wideStr = NewWideStringType();
    TypeRecord* unicodeStr = NewUnicodeStringType();
    TypeRecord* pAnsi = NewPointerType(StdType(kStdAnsiChar), nullptr);
    TypeRecord* pWide = NewPointerType(StdType(kStdWideChar), nullptr);
};

// An implicit conversion operator taking from (as a parameter of the kind given) to to.
inline Symbol* RankConversionOperator(TypeRecord* from, TypeRecord* to, std::uint8_t paramKind = kSymValParam) {
    TypeRecord* routine = NewProcedureType();
    routine->proc.routineFlags = kProcFlagFunction | kProcFlagOperator | kProcFlagConversion;
    routine->proc.resultType = to;
    routine->proc.params = NewSymbol(paramKind, from, "Value");
    routine->proc.requiredCount = 1;
    routine->proc.paramCount = 1;
    return NewSymbol(kSymMethod, routine, "Implicit");
}

// The conversion operators a test declares, found by their parameter and result types.
struct RankOperators {
    static inline Symbol* list[4] = {};
    static Symbol* Find(TypeRecord* target, TypeRecord* source) {
        (void)source;
        for (Symbol* op : list) {
            TypeRecord* result = op ? op->type->proc.resultType : nullptr;
            if (result && (result == target || (result->form == kFormClass && result->st.ancestor == target)))
                return op;
        }
        return nullptr;
    }
    // Installs the operators (at most four) as the conversion-operator search.
    static void Install(std::initializer_list<Symbol*> ops) {
        std::size_t i = 0;
        for (Symbol*& slot : list) slot = nullptr;
        for (Symbol* op : ops) list[i++] = op;
        rankServices.findImplicitConvMethod = &Find;
    }
    static void Clear() {
        for (Symbol*& slot : list) slot = nullptr;
        rankServices = {};
    }
};
