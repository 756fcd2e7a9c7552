// The argument masks of standard routines as code insight reads them: type classes only, no
// conversion tried.

#include "standard_argument_check.h"

#include "class_casts.h"
#include "managed_types.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kAssignableSymbol = 0x02;  // flag byte of a variable that may be written
constexpr std::uint32_t kProcOfObject = 0x10;     // procedure-type flag: a method pointer

// Compares record addresses, so a distinct type record does not match even if it describes an
// equal type.
bool PointsTo(const TypeRecord* t, const TypeRecord* target) {
    return t && target && t->form == kFormPointer && t->ptr.baseType == target;
}

bool WideElement(const TypeRecord* e) { return e && e->form == kFormWideChar; }

// Every requested bit must be present; an overlap in some of them is not enough.
bool HasAll(std::uint32_t mask, std::uint32_t bits) { return (mask & bits) == bits; }

}  // namespace

bool IsWideType(const TypeRecord* t) {
    if (!t) return false;
    switch (t->form) {
        case kFormWideChar:
        case kFormWideString:
        case kFormUnicodeString: return true;
        case kFormPointer: return WideElement(t->ptr.baseType);
        case kFormArray: return WideElement(t->arr.elementType);
        default: return false;
    }
}

bool CharPointerFitsMask(std::uint32_t mask, const TypeRecord* t) {
    if (HasAll(mask, kStdArgCharPointer | kStdArgAnsiString | kStdArgUnicodeString) &&
        (PointsTo(t, systemAChar) || PointsTo(t, systemWChar)))
        return true;
    if (HasAll(mask, kStdArgCharPointer | kStdArgUnicodeString) && PointsTo(t, systemWChar)) return true;
    return HasAll(mask, kStdArgCharPointer | kStdArgAnsiString) && PointsTo(t, systemAChar);
}

// Forms without a class bit, such as interfaces and procedure types, give 0 and so never match a
// mask directly; ValidArgType has separate tests for them.
std::uint32_t TypeFormToTypeSet(std::uint8_t form) {
    switch (form) {
        case kFormBoolean: return kStdArgBoolean;
        case kFormInteger: return kStdArgInteger;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum: return kStdArgOrdinalChar;
        case kFormReal: return kStdArgReal;
        case kFormInt64: return kStdArgInt64;
        case kFormFile: return kStdArgFile;
        case kFormText: return kStdArgText;
        case kFormShortString: return kStdArgShortString;
        case kFormAnsiString: return kStdArgAnsiString;
        case kFormWideString: return kStdArgWideString;
        case kFormUnicodeString: return kStdArgUnicodeString;
        case kFormPointer: return kStdArgPointer;
        case kFormDynArray: return kStdArgDynArray;
        case kFormClass: return kStdArgClass;
        case kFormClassRef: return kStdArgClassRef;
        case kFormSet: return kStdArgSet;
        case kFormArray: return kStdArgArray;
        case kFormObject: return kStdArgObject;
        case kFormVariant: return kStdArgVariant;
        case kFormRecord: return kStdArgRecord;
        default: return 0;
    }
}

int ValidArgType(std::uint32_t mask, TypeRecord* type, bool assignable) {
    // Tested before the null check, so these masks accept even a missing type. 0xFFFFFFFF is
    // kStdArgAny with kStdArgVariable added.
    if (mask == kStdArgAny || mask == 0xFFFFFFFFu) return 1;
    if (!type || type->form == kFormUntyped) return 0;
    std::uint8_t form = type->form;
    if (mask & TypeFormToTypeSet(form)) return 1;
    // Integer widens to real here but Int64 does not: with mask 0x8 an Integer gives 1 and an
    // Int64 gives 0.
    if ((mask & kStdArgReal) && (form == kFormInteger || form == kFormVariant)) return 1;
    if (CharPointerFitsMask(mask, type)) return 1;
    if ((mask & (kStdArgWideString | kStdArgUnicodeString)) && IsWideType(type)) return 1;
    if ((mask & (kStdArgShortString | kStdArgAnsiString)) && StringLike(type)) return 1;
    if ((mask & kStdArgVariant) && CanCastToVariant(type)) return 1;
    if ((mask & kStdArgObject) && (form == kFormClass || form == kFormInterface || form == kFormObject)) return 1;
    // A method pointer fits in any case, another procedure type only when the value is a variable.
    if ((mask & kStdArgProcValue) && form == kFormProcedure &&
        ((type->proc.routineFlags & kProcOfObject) || assignable))
        return 1;
    return 0;
}

// Works out from the symbol's kind whether it can be written to and which type it offers, then
// leaves the match to ValidArgType. Kinds not listed are refused whatever the mask.
int ValidStdArg(Symbol*, std::int32_t, std::uint32_t mask, Symbol* s, TypeRecord* scopeType) {
    TypeRecord* type = s->type;
    bool assignable = false;
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymTypedConst: assignable = (s->flags & kAssignableSymbol) != 0; break;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            if (!type || type->form == kFormUntyped) return 0;
            break;
        case kSymConst: break;
        case kSymField:
        case kSymClassVar: assignable = true; break;
        case kSymProperty:
            // This lookup has to precede the next test, which may replace the type found here: a
            // procedure type of size 0 gives way to its result type.
            if (!type && scopeType) type = ConsolidateProperty(scopeType, s, nullptr);
            if (type && type->form == kFormProcedure && type->size == 0) type = type->proc.resultType;
            break;
        default: return 0;
    }
    // Must come before ValidArgType, which does not look at this bit: a constant under mask
    // 0xFFFFFFFF is refused here but would be accepted there.
    if ((mask & kStdArgVariable) && !assignable) return 0;
    if (ValidArgType(mask, type, assignable)) return 1;
    // A routine may also stand for the value it returns. For a function returning Integer under
    // mask 0x2, the first call gives 0 because procedure types have no class bit, and this one
    // gives 1. Masks that want a variable skip the retry, as a call's result is not one.
    if (type && type->form == kFormProcedure && !(mask & kStdArgVariable))
        return ValidArgType(mask, type->proc.resultType, assignable);
    return 0;
}
