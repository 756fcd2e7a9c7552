// The link-attribute table.

#include "link_attributes.h"

#include "diagnostics.h"
#include "memory.h"

// Keeps a single chain from rootlink in which a form's attributes stand together, with linkAttrs
// giving the link where each part begins. NewLinkAttr puts an attribute on its symbol and into the
// chain, and FreeLinkAttrs undoes the symbol side by walking that chain. InitLinkAttrs must
// activate the table before attributes are made.
LinkAttrForm linkAttrs[kLinkAttrForms];
LinkAttr* rootlink = nullptr;
std::uint8_t linkAttrsActive = 0;

namespace {

void ResetForms() {
    for (LinkAttrForm& f : linkAttrs) f = LinkAttrForm{&rootlink, 0};
    rootlink = nullptr;
}

}  // namespace

void InitLinkAttrs(int activate) {
    if (activate && linkAttrsActive) InternalError("LA", kLaActivatedTwice);
    ResetForms();
    if (activate) linkAttrsActive = 1;
}

LinkAttr* NewLinkAttr(Symbol* symbol, std::uint8_t form) {
    if (!linkAttrsActive || !symbol) InternalError("LA", kLaNotActiveOrNoSymbol);
    // Looks at the symbol's first attribute alone, so a link attribute has to stay at the head of
    // the symbol's chain; FreeLinkAttrs checks the same rule.
    if (symbol->attributes && symbol->attributes->key == kAttrLink) {
        auto* existing = static_cast<LinkAttr*>(symbol->attributes);
        if (existing->form != form) InternalError("LA", kLaOtherForm);
        return existing;
    }
    auto* a = static_cast<LinkAttr*>(ExprAllocAlignedZ(sizeof(LinkAttr)));
    a->key = kAttrLink;
    a->form = form;
    a->symbol = symbol;
    a->next = symbol->attributes;
    symbol->attributes = a;
    InsertLinkAttr(a);
    return a;
}

// The new attribute becomes the first of its form; the later forms whose part began at the same
// link now begin behind it.
void InsertLinkAttr(LinkAttr* attribute) {
    LinkAttr** at = linkAttrs[attribute->form].insert;
    attribute->nextInForm = *at;
    *at = attribute;
    // In an empty table, inserting A with form 2 moves forms 3 to 6 behind A. Inserting B with
    // form 1 then moves form 2 behind B, giving the order B, A.
    for (int f = attribute->form + 1; f < kLinkAttrForms; ++f)
        if (linkAttrs[f].insert == at) linkAttrs[f].insert = &attribute->nextInForm;
    ++linkAttrs[attribute->form].count;
}

void RemoveLinkAttr(LinkAttr* attribute) {
    LinkAttrForm& form = linkAttrs[attribute->form];
    LinkAttr** link = form.insert;
    while (*link && *link != attribute) link = &(*link)->nextInForm;
    if (!*link) InternalError("LA", kLaNotInList);
    if (form.count == 0) InternalError("LA", kLaCountZero);
    *link = attribute->nextInForm;
    // Forms that began right behind the removed attribute must fall back to the link before it, or
    // they would insert into a record no longer in the list.
    for (LinkAttrForm& f : linkAttrs)
        if (f.insert == &attribute->nextInForm) f.insert = link;
    --form.count;
}

void FreeLinkAttrs() {
    for (LinkAttr* a = rootlink; a; a = a->nextInForm) {
        if (a->symbol->attributes != a) InternalError("LA", kLaNotFirstOfSymbol);
        a->symbol->attributes = a->next;
    }
    ResetForms();
    linkAttrsActive = 0;
}
