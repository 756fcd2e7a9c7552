// The checks that a type may be the declared type of a variable, field, constant or array
// element.

#include "declaration_types.h"

#include "declaration_messages.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "symbol_table.h"
#include "symbol.h"
#include "type_records.h"

void CheckValidDeclType(TypeRecord** type) {
    TypeRecord* t = *type;
    if (!t || t->form != kFormHelper) return;
    Error(kMsgHelperInDeclaration, t->typeSym ? t->typeSym->name : "");
    *type = errorType;
}

int IsIncompleteTypeForDecl(const TypeRecord* type) {
    if (!type || type == errorType) return 1;
    // An instance is as complete as the generic type it instantiates.
    if (type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    if (type->form != kFormRecord && type->form != kFormObject) return 0;
    return (type->st.typeFlags & (kTypeIncomplete | kTypeOpen)) ? 1 : 0;
}

int HoldsRoutine(TypeRecord* type) {
    if (type && type->form == kFormInstantiated && symtabServices.genericOf) {
        if (TypeRecord* generic = symtabServices.genericOf(type)) type = generic;
    }
    if (!type) return 0;
    if (type->form == kFormProcedure) return 1;
    return type->form == kFormInterface && expressionServices.isMethodRefInterface &&
                   expressionServices.isMethodRefInterface(type)
               ? 1
               : 0;
}
