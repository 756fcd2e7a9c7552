// Generic parameter lists in compiled-unit images.

#include "unit_generic_param_lists.h"

#include "diagnostics.h"
#include "scribble_slots.h"
#include "symbol.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_member_lists.h"
#include "unit_symbol_entries.h"

void WrGenericParamList(const Symbol* params) {
    WrEntryRoom();
    WrByte(kTagGenericParams);
    // For a list written before, WrSharedList has put out the reference itself, and no end tag
    // follows it.
    if (WrSharedList(params)) return;
    for (const Symbol* p = params; p; p = p->next) {
        if (tagOfKind(p->kind) == kNoSymbolTag) InternalError("URW", kUrwKindNotInList);
        std::uint32_t index = WrSymbolPrefix(p, false, false);
        // Only the first parameter's index is remembered, because a later reference to the whole
        // list names it by that one.
        if (p == params) SetScribblePtr(const_cast<Symbol*>(p), wrIdx.symSharedFieldSlot, index);
        WrTypeIndex(p->type);
        WrSymAttributes(p);
    }
    WrByte(kTagEndList);
}

Symbol* RdGenericParamList() {
    std::uint8_t tag = RdByte();
    if (tag == kTagSharedList) return RdSharedList();
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint32_t position = 0;
    for (;; tag = RdByte()) {
        if (tag == kTagEndList) break;
        // An explicit index is no parameter of its own: it is read and the loop goes on, without
        // using up a position.
        if (tag == kTagSymIndex) {
            RdExplicitSymIndex();
            continue;
        }
        std::uint8_t kind = kindOfTag(tag);
        if (kind >= kSymKindCount) InternalError("URW", kUrwListNotClosed);
        Symbol* p = RdSymbolPrefix(kind);
        // memberNo has 16 bits; the last number given is 0xFFFE, and a longer list is rejected
        // rather than numbered from 0 again.
        if (position >= 0xFFFF) RdReject();
        p->memberNo = static_cast<std::uint16_t>(position++);
        *tail = p;
        tail = &p->next;
        RdTypeRef(&p->type);
        RdSymAttributes();
    }
    return head;
}
