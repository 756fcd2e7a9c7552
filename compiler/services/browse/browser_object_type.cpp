// Walking from a symbol's type to the class-like type behind it.

#include "browser_object_type.h"

#include "browser_inherited_scope.h"
#include "browser_type_codes.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"

namespace {

// Types chain finitely; a damaged chain must not loop for ever.
constexpr int kObjTypeMaxSteps = 4096;

// Steps over a single pointer or dynamic-array record, and only when an array lies directly behind
// it; any other type, null included, comes back unchanged.
const TypeRecord* ObjTypeArrayBehind(const TypeRecord* t) {
    if (t && t->form == kFormPointer && t->ptr.baseType && t->ptr.baseType->form == kFormArray) return t->ptr.baseType;
    if (t && t->form == kFormDynArray && t->dyn.arrayType && t->dyn.arrayType->form == kFormArray)
        return t->dyn.arrayType;
    return t;
}

const TypeRecord* ObjTypeStart(const Symbol* s) {
    const TypeRecord* t = s->type;
    // A property redeclared without a type takes it from its ancestors.
    if (!t && s->kind == kSymProperty) {
        // GetType takes a non-const symbol, hence the cast. Its errorType answer is turned into
        // null so that the walk does not start from it.
        t = GetType(const_cast<Symbol*>(s));
        if (t == errorType) return nullptr;
    }
    // An indexed property is described by its value type.
    if (s->kind == kSymProperty && t && t->form == kFormProcedure && t->size == 0)
        t = ObjTypeArrayBehind(t->proc.resultType);
    return t;
}

const TypeRecord* ObjTypeOfSymbol(const Symbol* s) {
    if (s->kind == kSymLabel || s->kind == kSymUnit) return nullptr;
    const TypeRecord* t = ObjTypeStart(s);
    // Each turn resolves the type and then peels one layer. A function returning a pointer to a
    // dynamic array of class C goes through procedure, pointer, dynamic array and array to C.
    for (int step = 0; t && step < kObjTypeMaxSteps; ++step) {
        t = BrowserResolvedType(t);
        if (!t) return nullptr;
        switch (t->form) {
            case kFormClass:
            case kFormInterface:
            case kFormRecord:
            case kFormObject:
            case kFormHelper: return t;
            // The class behind the reference is returned without a test of its form, so a caller
            // must check the form before reading structured-type fields.
            case kFormClassRef: return BrowserResolvedType(t->ref.classType);
            case kFormPointer: t = t->ptr.baseType; break;
            case kFormProcedure: t = t->proc.resultType; break;
            case kFormDynArray: t = t->dyn.arrayType; break;
            case kFormArray: t = t->arr.elementType; break;
            // Any other form, such as a simple type, ends the walk with null.
            default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" Symbol* QX_HOSTCALL BrowserGetObjType(Symbol* sym, std::uint32_t flags) {
    if (!sym) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&]() -> Symbol* {
        const TypeRecord* t = ObjTypeOfSymbol(sym);
        if (t && (flags & kBrowserObjAncestor)) {
            // The ancestor field is read only for the five structured forms. A type without an
            // ancestor gives null, not the type itself.
            const bool structured = t->form == kFormClass || t->form == kFormInterface || t->form == kFormRecord ||
                                    t->form == kFormObject || t->form == kFormHelper;
            t = structured ? BrowserResolvedType(t->st.ancestor) : nullptr;
        }
        return t ? t->typeSym : nullptr;
    });
}
