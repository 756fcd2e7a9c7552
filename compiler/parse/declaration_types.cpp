// The check that a type may be the declared type of a variable, field or array element.

#include "declaration_types.h"

#include "declaration_messages.h"
#include "diagnostics.h"
#include "symbol.h"
#include "type_records.h"

void CheckValidDeclType(TypeRecord** type) {
    TypeRecord* t = *type;
    if (!t || t->form != kFormHelper) return;
    Error(kMsgHelperInDeclaration, t->typeSym ? t->typeSym->name : "");
    *type = errorType;
}
