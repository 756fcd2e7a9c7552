// Hidden high-bound parameters of open arrays and open strings.

#include "open_parameters.h"

#include "symbol.h"
#include "type_records.h"

Symbol* OpenHighBoundOf(const TypeRecord* type) {
    if (!type || type->size >= 0) return nullptr;
    if (type->form != kFormArray && type->form != kFormShortString) return nullptr;
    return type->arr.indexType ? RangeBoundVariableOf(type->arr.indexType) : nullptr;
}

Symbol* RangeBoundVariableOf(const TypeRecord* range) {
    if (!range || !(typeDesc[range->form] & kTdOrdinal) || range->ord.low <= range->ord.high) return nullptr;
    Symbol* s = range->typeSym;
    return s && (s->kind == kSymValParam || s->kind == kSymVar) ? s : nullptr;
}
