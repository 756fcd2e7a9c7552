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

bool PointsTo(const TypeRecord* t, const TypeRecord* target) {
    return t && target && t->form == kFormPointer && t->ptr.baseType == target;
}

bool WideElement(const TypeRecord* e) { return e && e->form == kFormWideChar; }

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

}  // namespace

std::uint32_t TypeFormToTypeSet(std::uint8_t form) {
    switch (form) {
        case kFormBoolean: return kArgBoolean;
        case kFormInteger: return kArgInteger;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum: return kArgOrdinalChar;
        case kFormReal: return kArgReal;
        case kFormInt64: return kArgInt64;
        case kFormFile: return kArgFile;
        case kFormText: return kArgText;
        case kFormShortString: return kArgShortString;
        case kFormAnsiString: return kArgAnsiString;
        case kFormWideString: return kArgWideString;
        case kFormUnicodeString: return kArgUnicodeString;
        case kFormPointer: return kArgPointer;
        case kFormDynArray: return kArgDynArray;
        case kFormClass: return kArgClass;
        case kFormClassRef: return kArgClassRef;
        case kFormSet: return kArgSet;
        case kFormArray: return kArgArray;
        case kFormObject: return kArgObject;
        case kFormVariant: return kArgVariant;
        case kFormRecord: return kArgRecord;
        default: return 0;
    }
}

int ValidArgType(std::uint32_t mask, TypeRecord* type, bool assignable) {
    if (mask == kArgAny || mask == 0xFFFFFFFFu) return 1;
    if (!type || type->form == kFormUntyped) return 0;
    std::uint8_t form = type->form;
    if (mask & TypeFormToTypeSet(form)) return 1;
    if ((mask & kArgReal) && (form == kFormInteger || form == kFormVariant)) return 1;
    if ((mask & (kArgCharPointer | kArgAnsiString | kArgUnicodeString)) ==
            (kArgCharPointer | kArgAnsiString | kArgUnicodeString) &&
        (PointsTo(type, systemAChar) || PointsTo(type, systemWChar)))
        return 1;
    if ((mask & (kArgCharPointer | kArgUnicodeString)) == (kArgCharPointer | kArgUnicodeString) &&
        PointsTo(type, systemWChar))
        return 1;
    if ((mask & (kArgCharPointer | kArgAnsiString)) == (kArgCharPointer | kArgAnsiString) &&
        PointsTo(type, systemAChar))
        return 1;
    if ((mask & (kArgWideString | kArgUnicodeString)) && IsWideType(type)) return 1;
    if ((mask & (kArgShortString | kArgAnsiString)) && StringLike(type)) return 1;
    if ((mask & kArgVariant) && CanCastToVariant(type)) return 1;
    if ((mask & kArgObject) && (form == kFormClass || form == kFormInterface || form == kFormObject)) return 1;
    if ((mask & kArgProcValue) && form == kFormProcedure && ((type->proc.routineFlags & kProcOfObject) || assignable))
        return 1;
    return 0;
}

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
            if (!type && scopeType) type = ConsolidateProperty(scopeType, s, nullptr);
            if (type && type->form == kFormProcedure && type->size == 0) type = type->proc.resultType;
            break;
        default: return 0;
    }
    if ((mask & kArgVariable) && !assignable) return 0;
    if (ValidArgType(mask, type, assignable)) return 1;
    if (type && type->form == kFormProcedure && !(mask & kArgVariable))
        return ValidArgType(mask, type->proc.resultType, assignable);
    return 0;
}
