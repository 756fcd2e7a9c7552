// Member references of recorded bodies.

#include "member_refs.h"

#include "attributes.h"
#include "members.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"

// Converts a MemberRef between the member symbol used in memory and the pair of type symbol and
// field number used in a unit file; the state field says which of the two the record holds.
void SetMemberRefSym(MemberRef* ref, Symbol* symbol) {
    ref->state = kMemberRefResolved;
    ref->symbol = symbol;
    ref->fieldNumber = 0;
}

Symbol* GetMemberRefSym(MemberRef* ref) {
    if (ref->state == kMemberRefResolved || !ref->symbol || ref->fieldNumber == 0) return ref->symbol;
    Symbol* member = FldLookupByFldNum(ref->symbol->type, ref->fieldNumber);
    if (!member) return nullptr;
    ref->symbol = member;
    // Must change together with the symbol: left unresolved, the next call would look the old
    // field number up in the member's own type.
    ref->state = kMemberRefResolved;
    return member;
}

void GetMemberRefParams(const MemberRef* ref, Symbol** symbol, std::uint32_t* fieldNumber) {
    *symbol = ref->symbol;
    *fieldNumber = 0;
    if (ref->state != kMemberRefResolved || !ref->symbol) return;
    TypeRecord* container = GetContainerType(ref->symbol);
    if (!container) return;
    std::uint32_t number = GetFldNum(container, ref->symbol);
    // Not a numbered member of its container, so the outputs stay at the symbol itself and 0.
    if (number == 0) return;
    *symbol = container->typeSym;
    *fieldNumber = number;
}

void WriteMemberRef(AttrCursor* c, const MemberRef* ref) {
    Symbol* symbol;
    std::uint32_t fieldNumber;
    GetMemberRefParams(ref, &symbol, &fieldNumber);
    AttrWrSymRef(c, symbol);
    AttrWrUnSigned(c, fieldNumber);
}

void ReadMemberRef(AttrCursor* c, MemberRef* ref) {
    ref->state = kMemberRefUnresolved;
    ref->symbol = AttrRdSymRef(c);
    ref->fieldNumber = AttrRdUnSigned(c);
}
