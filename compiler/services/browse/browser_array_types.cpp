// Reading array and element types for the browser.

#include "browser_array_types.h"

#include "symbol.h"
#include "type_records.h"

namespace {

// Answers the browser's questions about array index and element types by reading type records
// without changing them. The exported functions take a type or a symbol's type and pass it through
// ArrayFollowOnce, so one pointer or dynamic array is stepped through before the index or element
// is read. A null symbol, type or link on the way gives null.
const TypeRecord* ArrayFollowOnce(const TypeRecord* t) {
    if (t && t->form == kFormPointer) return t->ptr.baseType;
    if (t && t->form == kFormDynArray) return t->dyn.arrayType;
    return t;
}

Symbol* ArrayIndexSymbol(const TypeRecord* t) {
    t = ArrayFollowOnce(t);
    return t && t->form == kFormArray && t->arr.indexType ? t->arr.indexType->typeSym : nullptr;
}

TypeRecord* ArrayElementType(TypeRecord* type) {
    auto* t = const_cast<TypeRecord*>(ArrayFollowOnce(type));
    if (!t) return nullptr;
    switch (t->form) {
        // The step above has already been taken, so a pointer here was itself reached through a
        // pointer or dynamic array: ^^Integer becomes ^Integer there and Integer here, while
        // ^Integer is already Integer and falls to the default.
        case kFormPointer: return t->ptr.baseType;
        case kFormClassRef: return t->ref.classType;
        case kFormProcedure: return t->proc.resultType;
        case kFormArray: return t->arr.elementType;
        default: return t;
    }
}

Symbol* ArraySymbolOf(const TypeRecord* t) { return t ? t->typeSym : nullptr; }

}  // namespace

extern "C" Symbol* QX_HOSTCALL BrowserGetArrayIndexSymFromType(TypeRecord* type) { return ArrayIndexSymbol(type); }

extern "C" Symbol* QX_HOSTCALL BrowserGetArrayIndex(Symbol* sym) { return sym ? ArrayIndexSymbol(sym->type) : nullptr; }

extern "C" TypeRecord* QX_HOSTCALL BrowserGetArrayOfTypeFromType(TypeRecord* type) { return ArrayElementType(type); }

extern "C" TypeRecord* QX_HOSTCALL BrowserGetArrayOfType(Symbol* sym) {
    return sym ? ArrayElementType(sym->type) : nullptr;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetArrayOfSymFromType(TypeRecord* type) {
    return ArraySymbolOf(ArrayElementType(type));
}

extern "C" Symbol* QX_HOSTCALL BrowserGetArrayOfSym(Symbol* sym) {
    return sym ? ArraySymbolOf(ArrayElementType(sym->type)) : nullptr;
}
