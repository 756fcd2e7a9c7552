// Copies of type parameter lists and the sameness of a copied parameter with its original.

#include "generic_param_lists.h"

#include <cstdint>

#include "symbol.h"
#include "type_records.h"

namespace {

// A copy's symbol keeps, in its otherwise unused value, the type record of the parameter the
// chain of copies started from. Parameters made by a parameter list hold 0 there.
const TypeRecord* RecordedOriginal(const TypeRecord* param) {
    const Symbol* s = param ? param->typeSym : nullptr;
    if (!s || s->kind != kSymType || s->type != param) return nullptr;
    return reinterpret_cast<const TypeRecord*>(static_cast<std::uintptr_t>(s->value));
}

}  // namespace

Symbol* CloneGenericParamList(Symbol* list, std::uint16_t firstPosition) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint16_t position = firstPosition;
    for (Symbol* p = list; p; p = p->next) {
        Symbol* c = CloneSymbol(p);
        TypeRecord* source = p->type && p->type->form == kFormTypeParam ? p->type : nullptr;
        c->type = NewGenericParamType(c, source ? source->param.owner : nullptr,
                                      source ? source->param.constraints : nullptr);
        if (source) {
            c->type->param.flags = source->param.flags;
            c->value = reinterpret_cast<std::uintptr_t>(OriginalTypeParam(source));
        }
        c->memberNo = position++;
        c->next = nullptr;
        c->hashNext = nullptr;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

Symbol* LinkGenericParamsAtEnd(Symbol** list, Symbol* tail) {
    Symbol** end = list;
    while (*end) end = &(*end)->next;
    *end = tail;
    return *list;
}

void RenumberGenericParams(Symbol* list) {
    std::uint16_t position = 0;
    for (Symbol* p = list; p; p = p->next) p->memberNo = position++;
}

void SetGenericTypeToGenericParamList(Symbol* list, TypeRecord* owner) {
    for (Symbol* p = list; p; p = p->next)
        if (p->type && p->type->form == kFormTypeParam && !p->type->param.owner) p->type->param.owner = owner;
}

const TypeRecord* OriginalTypeParam(const TypeRecord* param) {
    const TypeRecord* original = RecordedOriginal(param);
    return original ? original : param;
}

int SameTypeParam(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return 1;
    if (!a || !b || a->form != kFormTypeParam || b->form != kFormTypeParam) return 0;
    return OriginalTypeParam(a) == OriginalTypeParam(b) ? 1 : 0;
}
