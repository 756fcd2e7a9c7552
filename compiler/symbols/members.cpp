// Members of structured types: entering, numbering and finding them.

#include "members.h"

#include <cstdarg>
#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "helpers.h"
#include "lookup_services.h"
#include "member_name_index.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

// Puts members into structured types and finds them again by name, number, identity, routine type
// or virtual slot. EnterField links a member into two structures at once, a list with the newest
// at its head and a table of hash chains. Lookups by name use the chains, most others walk the
// list. The Fld lookups stay inside one type, while ObjFldLookupCore also tries helpers, ancestors
// and interfaces. A match refused for visibility is left in deniedSym and deniedType; these are
// shared state that later lookups clear, so they must be read before the next search.
Symbol* deniedSym = nullptr;
TypeRecord* deniedType = nullptr;

namespace {

constexpr std::int32_t kMsgMemberConflict = ErrId(503);  // x2421
constexpr std::int32_t kMsgTooManyMembers = ErrId(698);  // E2616
constexpr std::uint32_t kRoutineCtorAsMethod = 0x20000;

UnitRecord* MemberCurUnit() { return symtabState.curUnit; }

// The one-byte hash is compared first, so that NameCmp runs just for the few names that share it.
// Chain walks need this test because a bucket mixes several hashes.
bool MemberSameName(const Symbol* s, std::uint8_t hash, const char* name) {
    return s->hash == hash && NameCmp(s->name, name) == 0;
}

// The low five bits of the hash pick one of 32 buckets, so eight hash values share each one: 0x25
// and 0x45 both land in bucket 5.
Symbol*& BucketOf(TypeRecord* type, std::uint8_t hash) { return type->st.memberTable[hash & 31]; }

// A null type or one without a symbol gives an empty string, so messages and the strlen in
// NewClassStorage need no test of their own.
const char* TypeName(const TypeRecord* type) { return type && type->typeSym ? type->typeSym->name : ""; }

// Members of this kind keep the first of a pair of equal names without a conflict warning.
bool DataMemberKind(std::uint8_t kind) {
    return kind == kSymField || kind == kSymConst || kind == kSymThreadVar || kind == kSymClassVar;
}

void WarnMessage(std::int32_t id, ...) {
    std::va_list args;
    va_start(args, id);
    PutMessage(nullptr, kWarning, id, args);
    va_end(args);
}

// A conflict with an imported name is only a warning: it must not count as an error.
void ReportMemberConflict(const char* newName, const char* oldName, const char* typeName) {
    std::int32_t savedCount = errCnt;
    std::int32_t savedJobCount = jobErrCnt;
    std::uint8_t savedStatus = errStatus;
    WarnMessage(kMsgMemberConflict, newName, oldName, typeName);
    errCnt = savedCount;
    jobErrCnt = savedJobCount;
    errStatus = savedStatus;
}

bool IsCtorOrDtor(const Symbol* m) { return m->kind == kSymConstructor || m->kind == kSymDestructor; }

// The gen part of the record is read just for forms that possibleGenericType allows. Other forms
// and a null type give nullptr, which callers take as "not an instance".
TypeRecord* GenericTypeOf(const TypeRecord* t) {
    return t && possibleGenericType[t->form] ? t->gen.genericType : nullptr;
}

// The unit that declares a type, for an instance the unit of its generic type.
UnitRecord* MemberDeclaringUnit(TypeRecord* t) {
    TypeRecord* generic = GenericTypeOf(t);
    return GetTypeUnit(generic ? generic : t);
}
// With no current unit the answer is false, so private members are then visible only through the
// context type.
bool DeclaredHere(TypeRecord* t) { return MemberCurUnit() && MemberDeclaringUnit(t) == MemberCurUnit(); }

// A context that is the generic type also matches its instances, so code inside the generic type
// has the same access to members reached through an instance.
bool IsContextOf(TypeRecord* reached, TypeRecord* context) {
    return context && (reached == context || GenericTypeOf(reached) == context);
}

// The symbol a reference entry names for a member of this type.
Symbol* ReferenceTypeSym(TypeRecord* type) {
    TypeRecord* generic = GenericTypeOf(type);
    return ImportTypeSymbol(generic ? generic : type);
}

// One step up the ancestor chain. An instantiated ancestor is expanded before it is returned,
// because its members are read next, and list is passed along to the expansion. A type that is not
// structured has no ancestor and ends the walk. An expansion that yields nothing is an internal
// error, and errorLine tells which walk met it.
TypeRecord* NextAncestor(TypeRecord* t, TypeReplaceList** list, int errorLine) {
    TypeRecord* next = IsStructuredType(t) ? t->st.ancestor : nullptr;
    if (next && next->form == kFormInstantiated) {
        next = ExpandInstantiatedType(next, list);
        if (!next) InternalError("SY", errorLine);
    }
    return next;
}

// Decides in stages. Without a context the member is refused. A context that is the reached type,
// its generic type or a type contained in it gets access at once. Any other context must pass
// IsClassProtectedScope, then the test on where the search began, and for methods also a test of
// the slot.
bool StrictProtectedVisible(Symbol* m, TypeRecord* reached, TypeRecord* start, TypeRecord* context,
                            TypeReplaceList** list, std::uint16_t options) {
    if (!context) return false;
    if (IsContextOf(reached, context) || IsContainedByEx(context, reached, list)) return true;
    if (!IsClassProtectedScope(context, reached, list)) return false;
    bool contextIsHelperOfStart = context->form == kFormHelper && context->st.cls.extendedType == start;
    // With kFldStrictProtectedOwn clear the last operand is true and this test refuses nothing.
    // With it set, the search must have begun at the context itself, at an instance of it, or at
    // the type which the context extends as a helper.
    if (!(context == start || context == GenericTypeOf(start) || contextIsHelperOfStart ||
          !(options & kFldStrictProtectedOwn)))
        return false;
    if (m->kind < kSymMethod || m->kind > kSymDestructor) return true;
    TypeRecord* seenFrom = context;
    // A helper reaches a class member through the type it extends, so the descendant is sought
    // from that type. When the member sits in a helper, the context itself stays the starting
    // point.
    if (context->form == kFormHelper && reached->form != kFormHelper) seenFrom = context->st.cls.extendedType;
    TypeRecord* descendant = GetContainingDescendantEx(seenFrom, reached, nullptr);
    if (!descendant) InternalError("SY", kSyNoContainingDescendant);
    return MethodSlotVisible(m, descendant);
}

// The low four bits of memberFlags hold the visibility. Here reached is the type that holds the
// member and start the type where the search began; the two differ for an inherited member. For a
// visibility with no case of its own, bit 0 decides.
bool MemberVisible(Symbol* m, TypeRecord* reached, TypeRecord* start, TypeRecord* context, UnitRecord* unit,
                   TypeReplaceList** list, std::uint16_t options) {
    switch (m->memberFlags & 0x0F) {
        case kVisPrivate: return DeclaredHere(reached) || IsContextOf(reached, context);
        case kVisProtected:
            if (DeclaredHere(reached)) return true;
            // Outside any type, an inherited protected member is still visible when the type the
            // search began at is declared in the current unit.
            if (!context) return DeclaredHere(start);
            if (unit == MemberCurUnit()) return true;
            return StrictProtectedVisible(m, reached, start, context, list, options);
        case kVisStrictProtected: return StrictProtectedVisible(m, reached, start, context, list, options);
        case kVisStrictPrivate:
            // A strict private member is never seen through a descendant: once the search has
            // climbed, reached differs from start and the member is refused whatever the context.
            return reached == start && context &&
                   (IsContextOf(reached, context) || IsContainedByEx(context, reached, list));
        default: return (m->memberFlags & 0x01) != 0;
    }
}

void AcceptMember(Symbol* m, TypeRecord* type, std::uint16_t options) {
    // Only the name has been matched at this point, which does not settle which overload is meant,
    // so an overloaded method is returned without a use count, reference or access check.
    if (IsOverloadedRoutine(m) && m->kind >= kSymMethod) return;
    if (options & kFldCountUse) {
        CountMemberUse(m);
        // A use through an instance is also counted on the matching member of the generic type
        // when the current unit declares that type. Otherwise the generic type's own member would
        // miss uses made only through instances.
        TypeRecord* generic = GenericTypeOf(type);
        if (generic && DeclaredHere(generic) && lookupServices.findCorrespondingMemberSymLevel) {
            Symbol* g = lookupServices.findCorrespondingMemberSymLevel(m, type->st.members, generic->st.members);
            if (g) CountMemberUse(g);
        }
    }
    if (options & kFldRefEntry) AddReference(ReferenceTypeSym(type), m->memberNo, 0, 1);
    if (options & kFldCheckAccess) CheckAccess(m, type->typeSym);
}

}  // namespace

bool IsStructuredType(const TypeRecord* type) { return type && (typeDesc[type->form] & kTdStructured); }

bool IsClassMember(const Symbol* member) {
    if (member->memberFlags & kMemberClass) return true;
    const TypeRecord* t = member->type;
    return (member->kind == kSymMethod || member->kind == kSymOverloadSet) && t && t->form == kFormProcedure &&
           (t->proc.routineFlags & kProcFlagClassMethod);
}

// ---- entering -----------------------------------------------------------------------------

void EnterField(TypeRecord* type, Symbol* member, std::int32_t line, std::uint32_t options) {
    Symbol*& bucket = BucketOf(type, member->hash);
    // The first member of the name, which the walk would find; the index knows it at once. It is
    // made here for a large table even when no duplicate is looked for, so that the parser's own
    // checks by name find it.
    Symbol* indexed = nullptr;
    Symbol** endLink = nullptr;
    bool known = FindIndexedMember(type, member->hash, member->name, &indexed, &endLink);
    if (options & kFieldCheckDup) {
        // When the index knows the answer, a null indexed means that the name is absent and the
        // loop does not run. Only the first match is reported, and the new member is entered all
        // the same; being at the front of its chain, it is then found before the older one.
        for (Symbol* s = known ? indexed : bucket; s; s = s->hashNext) {
            if (!MemberSameName(s, member->hash, member->name)) continue;
            msgLineNum = line;
            // Two names can be equal for NameCmp and still differ for strcmp. With
            // kFieldImportConflict set, such a pair, or an older member that is not a data member,
            // gives only the conflict message. An identically spelled data member goes to the
            // redeclared error.
            if ((options & kFieldImportConflict) &&
                (std::strcmp(s->name, member->name) != 0 || !DataMemberKind(s->kind)))
                ReportMemberConflict(member->name, s->name, TypeName(type));
            else
                Error(kMsgRedeclared, member->name);
            msgLineNum = 0;
            break;
        }
    }
    member->hashNext = bucket;
    bucket = member;
    NoteMemberPrepended(type, member);
    // The number is taken before the member joins the list, because NextMemberNumber reads the
    // current head. With the links set first, the member would be numbered from itself.
    member->memberNo = NextMemberNumber(type);
    member->next = type->st.members;
    type->st.members = member;
    SetContainerType(member, type);
    if ((options & kFieldDoc) && symtabServices.setSymDoc) symtabServices.setSymDoc(member);
    // This has to follow the numbering, since the definition entry records memberNo. It is written
    // only when references are being collected and the service is installed.
    if ((options & kFieldDefEntry) && ReferenceLevel() && symtabServices.genDefEntry)
        symtabServices.genDefEntry(type->typeSym, member->memberNo, line);
}

std::uint16_t NextMemberNumber(const TypeRecord* type) {
    // The sum is made in 32 bits so that the limit is tested before narrowing. An empty list gives
    // 1; a head numbered 65533 gives 65534, the highest number accepted; a head numbered 65534
    // gives 65535, which is fatal.
    std::uint32_t next = (type->st.members ? type->st.members->memberNo : 0) + 1u;
    if (next >= 0xFFFF) Fatal(kMsgTooManyMembers, TypeName(type));
    return static_cast<std::uint16_t>(next);
}

Symbol* FldEnterEx(TypeRecord* type, std::uint8_t hash, const char* name, std::uint32_t options) {
    Symbol* member = MakeFieldOrMethodEx(hash, name, 0);
    SourceLoc loc{};
    GetCurrentSourceLoc(&loc);
    EnterField(type, member, loc.line, options);
    return member;
}

// Takes the head, the newest member while members are being entered, off the list only. Its hash
// chain still holds it until UnlinkSymbolFromFieldScope is called. The next member entered gets
// the same number again: with 5 removed and 4 now at the head, it is 5. An empty list gives
// nullptr.
Symbol* UnlinkLastSymbolFromFieldList(TypeRecord* type) {
    Symbol* head = type->st.members;
    if (head) {
        type->st.members = head->next;
        head->next = nullptr;
    }
    return head;
}

void UnlinkSymbolFromFieldScope(TypeRecord* type, Symbol* member) {
    // The index is dropped before the chain changes, as it could otherwise go on answering with
    // the removed member. The member stays in the list, so walks of the list still find it. Its
    // hash must be the one it was entered under, or the wrong chain is searched.
    ForgetMemberIndex(type->st.memberTable);
    for (Symbol** p = &BucketOf(type, member->hash); *p; p = &(*p)->hashNext) {
        if (*p != member) continue;
        *p = member->hashNext;
        break;
    }
    member->hashNext = nullptr;
}

// ---- by name ------------------------------------------------------------------------------

Symbol* FindFieldByName(TypeRecord* type, std::uint8_t hash, const char* name) {
    if (!IsStructuredType(type)) return nullptr;
    Symbol* indexed = nullptr;
    Symbol** endLink = nullptr;
    // A true result settles the question even when indexed is null: the name is then known to be
    // absent. Otherwise the chain is walked, newest member first. No visibility rule is applied
    // here.
    if (FindIndexedMember(type, hash, name, &indexed, &endLink, false)) return indexed;
    for (Symbol* s = BucketOf(type, hash); s; s = s->hashNext)
        if (MemberSameName(s, hash, name)) return s;
    return nullptr;
}

Symbol* FindFieldByNameInAllFragments(TypeRecord* type, std::uint8_t hash, const char* name) {
    for (TypeRecord* t = type; t; t = t->st.nextFragment)
        if (Symbol* s = FindFieldByName(t, hash, name)) return s;
    return nullptr;
}

Symbol* FldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, std::uint16_t options) {
    deniedSym = nullptr;
    deniedType = nullptr;
    if (!IsStructuredType(type)) return nullptr;
    Symbol* found = nullptr;
    // The walk may start at the first member of the name when the index knows it.
    Symbol* start = BucketOf(type, hash);
    Symbol* indexed = nullptr;
    Symbol** endLink = nullptr;
    if (FindIndexedMember(type, hash, name, &indexed, &endLink, false)) start = indexed;
    for (Symbol* s = start; s; s = s->hashNext) {
        if (!MemberSameName(s, hash, name)) continue;
        std::uint8_t vis = s->memberFlags & 0x0F;
        // Just the two private visibilities are refused here, and only when another unit declares
        // the type. Protected members pass, since this lookup knows no context type.
        if ((vis == kVisPrivate || vis == kVisStrictPrivate) && GetTypeUnit(type) != MemberCurUnit()) {
            // The first refused member is kept and the walk goes on, because a later member of the
            // same name may be allowed. The pair can therefore be set even though a member is
            // returned; it explains a failure only when the result is nullptr.
            if (!deniedSym) {
                deniedSym = s;
                deniedType = type;
            }
            continue;
        }
        found = s;
        break;
    }
    if (!found) {
        // Type parameters come last, so a member hides a parameter of the same name. A parameter
        // is returned without any count, reference or access check.
        if (possibleGenericType[type->form])
            for (Symbol* p = type->gen.typeParams; p; p = p->next)
                if (MemberSameName(p, hash, name)) return p;
        return nullptr;
    }
    if (options & kFldCountUse) CountMemberUse(found);
    if (options & kFldRefEntry) AddReference(ImportTypeSymbol(type), found->memberNo, 0, 2);
    if (options & kFldCheckAccess) CheckAccess(found, type->typeSym);
    return found;
}

// 0x83 is kFldRefEntry (0x01), kFldCountUse (0x02) and kFldCheckAccess (0x80) together, the full
// treatment of a name used in source.
Symbol* FldLookup(TypeRecord* type, std::uint8_t hash, const char* name) { return FldLookupEx(type, hash, name, 0x83); }

Symbol* FldLookupInAllFragments(TypeRecord* type, std::uint8_t hash, const char* name, std::uint16_t options) {
    // Each call clears the denied pair first, so after a failure it describes at most the last
    // fragment searched.
    for (TypeRecord* t = type; t; t = t->st.nextFragment)
        if (Symbol* s = FldLookupEx(t, hash, name, options)) return s;
    return nullptr;
}

// At each level the helper is tried first, then the type's own table, then the ancestor.
// Interfaces listed by the starting type follow, and a debugger hook comes last. The denied pair
// is not cleared here, because the function calls itself and a nested search would erase what an
// outer one has noted; the entry points clear it.
Symbol* ObjFldLookupCore(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         TypeReplaceList** replaceList, std::uint16_t options) {
    if (!type) return nullptr;
    if (type->form == kFormInstantiated) type = ExpandInstantiatedType(type, replaceList);
    TypeRecord* start = type;
    bool beganAtHelper = type && type->form == kFormHelper;
    for (TypeRecord* cur = type; cur;) {
        if (!(options & kFldNoHelpers) && CanHaveHelper(cur)) {
            TypeRecord* helper = HelperOf(cur);
            if (helper && helper->st.cls.extendedType && helper->st.cls.extendedType->form == cur->form) {
                // For an inherited lookup the helper itself is passed over as well, and the search
                // begins at the helper's ancestor.
                TypeRecord* target = (options & kFldInherited) ? helper->st.ancestor : helper;
                // A denial met inside the helper is thrown away, so that the pair tells only of
                // members in the type's own chain.
                Symbol* savedSym = deniedSym;
                TypeRecord* savedType = deniedType;
                Symbol* hit =
                    target ? ObjFldLookupCore(target, hash, name, unit, context, replaceList,
                                              static_cast<std::uint16_t>((options & ~kFldInherited) | kFldSkipCtorDtor))
                           : nullptr;
                deniedSym = savedSym;
                deniedType = savedType;
                if (hit) return hit;
            }
        }
        // Skips the starting type's own table once, then clears the flag so that the rest is an
        // ordinary search. For C with ancestor B, the first pass tries only what C's helper
        // inherits, and the second tries B's helper and B's own members.
        if (options & kFldInherited) {
            cur = NextAncestor(cur, replaceList, kSyMemberAncestorInstance);
            options = static_cast<std::uint16_t>(options & ~kFldInherited);
            continue;
        }
        if (IsStructuredType(cur)) {
            // The walk may start at the first member of the name when the index knows it.
            Symbol* walkFrom = BucketOf(cur, hash);
            Symbol* indexed = nullptr;
            Symbol** endLink = nullptr;
            if (FindIndexedMember(cur, hash, name, &indexed, &endLink, false)) walkFrom = indexed;
            for (Symbol* m = walkFrom; m; m = m->hashNext) {
                if (!MemberSameName(m, hash, name)) continue;
                // Constructors and destructors are passed over in a helper search, except those
                // whose routine type carries kRoutineCtorAsMethod.
                if ((options & kFldSkipCtorDtor) && IsCtorOrDtor(m) &&
                    !(RoutineTypeFlags(m->type) & kRoutineCtorAsMethod))
                    continue;
                // A null unit turns the visibility rules off. A refused member does not end the
                // search: another of the same name may follow in this chain or in an ancestor, and
                // the first refusal, the one nearest the start, is the one kept.
                if (!unit || MemberVisible(m, cur, start, context, unit, replaceList, options)) {
                    AcceptMember(m, cur, options);
                    return m;
                }
                if (!deniedSym) {
                    deniedSym = m;
                    deniedType = cur;
                }
            }
        }
        TypeRecord* next = NextAncestor(cur, replaceList, kSyMemberChainInstance);
        // A search that began at a helper stays among helpers and stops where the chain turns to
        // another form, unless kFldHelperIntoOtherForms lets it go on.
        if (next && beganAtHelper && next->form != kFormHelper && !(options & kFldHelperIntoOtherForms)) break;
        cur = next;
    }
    if (start && start->form == kFormInterface && !(options & kFldNoAncestorInterfaces)) {
        // Each listed interface is searched along its own ancestor chain, but
        // kFldNoAncestorInterfaces keeps the nested call from opening that interface's list in
        // turn, so this goes one level deep.
        for (InterfaceEntry* e = start->st.interfaces; e; e = e->next) {
            Symbol* hit = ObjFldLookupCore(e->interfaceType, hash, name, unit, context, replaceList,
                                           static_cast<std::uint16_t>(options | kFldNoAncestorInterfaces));
            if (hit) return hit;
        }
    }
    if (dbugObjFldLookupProc) return dbugObjFldLookupProc(start, hash, name, unit);
    return nullptr;
}

// Clears the denied pair once for the whole search. The wrappers below end here; they differ in
// whether the context is given or taken from symtabState, whether a replace list is passed, and
// whether the options are fixed at 0x83.
Symbol* ObjFldLookupEx2G(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         TypeReplaceList** replaceList, std::uint16_t options) {
    deniedSym = nullptr;
    deniedType = nullptr;
    return ObjFldLookupCore(type, hash, name, unit, context, replaceList, options);
}
Symbol* ObjFldLookupEx2(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                        std::uint16_t options) {
    return ObjFldLookupEx2G(type, hash, name, unit, context, nullptr, options);
}
Symbol* ObjFldLookupExG(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit,
                        TypeReplaceList** replaceList, std::uint16_t options) {
    return ObjFldLookupEx2G(type, hash, name, unit, symtabState.contextType, replaceList, options);
}
Symbol* ObjFldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, std::uint16_t options) {
    return ObjFldLookupEx2G(type, hash, name, unit, symtabState.contextType, nullptr, options);
}
Symbol* ObjFldLookupG(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit,
                      TypeReplaceList** replaceList) {
    return ObjFldLookupEx2G(type, hash, name, unit, symtabState.contextType, replaceList, 0x83);
}
Symbol* ObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit) {
    return ObjFldLookupEx2G(type, hash, name, unit, symtabState.contextType, nullptr, 0x83);
}

Symbol* ObjListFldLookup(TypeList* types, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         std::uint16_t options, TypeRecord** foundType) {
    for (TypeList* e = types; e; e = e->next) {
        TypeRecord* t = e->type;
        if (!t || t->form == kFormTypeParam) continue;
        if (t->form == kFormInstantiated) t = ExpandInstantiatedType(t, nullptr);
        if (!IsStructuredType(t)) continue;
        // ObjFldLookupCore keeps the first denial it finds, so the pair is cleared for each type.
        // After a failure it describes the last structured type tried, and foundType is left
        // untouched.
        deniedSym = nullptr;
        deniedType = nullptr;
        if (Symbol* s = ObjFldLookupCore(t, hash, name, unit, context, nullptr, options)) {
            if (foundType) *foundType = t;
            return s;
        }
    }
    return nullptr;
}

// ---- by number ----------------------------------------------------------------------------

namespace {
// Walks one ascending member list. A constant carries no usable number: when the walk passes
// one without a match, the number counts positions from the head instead.
Symbol* MemberByNumber(Symbol* list, std::uint32_t number, bool* passedConst) {
    bool sawConst = false;
    for (Symbol* m = list; m; m = m->next) {
        if (m->kind == kSymConst) {
            sawConst = true;
            continue;
        }
        if (m->memberNo == number) return m;
        // The early stop relies on numbers that rise from the head; in a list with the newest
        // member first, it would end the walk too soon.
        if (m->memberNo > number) break;
    }
    if (sawConst) {
        std::uint32_t position = 1;
        for (Symbol* m = list; m; m = m->next, ++position)
            if (position == number) return m->kind == kSymConst ? m : nullptr;
    }
    if (passedConst) *passedConst = sawConst;
    return nullptr;
}
}  // namespace

Symbol* FldLookupByFldNum(TypeRecord* type, std::uint32_t number) {
    if (!IsStructuredType(type)) return nullptr;
    return MemberByNumber(type->st.members, number, nullptr);
}

// The inverse of MemberByNumber: a constant gives its position counted from 1, other kinds their
// stored number. The position holds only while the list keeps its order. A constant that is not in
// the list gives 0, which no member has.
std::uint32_t GetFldNum(TypeRecord* type, const Symbol* member) {
    if (member->kind != kSymConst) return member->memberNo;
    std::uint32_t position = 1;
    for (Symbol* m = IsStructuredType(type) ? type->st.members : nullptr; m; m = m->next, ++position)
        if (m == member) return position;
    return 0;
}

// Numbering starts at 1 in each type, so the same number can occur at several levels. The type
// nearest the start wins and hides an ancestor's member of that number.
Symbol* ObjFldLookupFldNum(TypeRecord* type, std::uint32_t number) {
    for (TypeRecord* t = type; IsStructuredType(t); t = t->st.ancestor) {
        if (t->form == kFormInstantiated) t = ExpandInstantiatedType(t, nullptr);
        if (Symbol* m = FldLookupByFldNum(t, number)) return m;
    }
    return nullptr;
}

// ---- by identity --------------------------------------------------------------------------

Symbol* FindMember(TypeRecord* type, Symbol* sym) {
    // A symbol that is already of a member kind is returned as it is, without a test that it
    // belongs to type.
    if (sym->kind >= kSymField && sym->kind <= kSymProperty) return sym;
    // For such an imported symbol, value holds the address of another symbol, and the search goes
    // on with that one, since members are compared by address.
    if (sym->level < 0 && (impSymDesc[sym->kind] & 0x01) && sym->value)
        sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    if (!IsStructuredType(type)) return nullptr;
    // A method's routine (named by its qualified name) is found among the overloads of the
    // method's name, without a walk of every member.
    Symbol* first = nullptr;
    Symbol** endLink = nullptr;
    // Only the part after the last dot is a method name: "TList.Add" is looked up as "Add", and a
    // name without a dot is used whole.
    const char* methodName = std::strrchr(sym->name, '.');
    methodName = methodName ? methodName + 1 : sym->name;
    if (sym->kind >= kSymProc && sym->kind <= kSymExternalProc &&
        FindIndexedMember(type, HashName(methodName), methodName, &first, &endLink)) {
        for (Symbol* m = first; m && m->kind == kSymMethod; m = m->type ? m->type->proc.nextOverload : nullptr) {
            if (reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value)) == sym) return m;
            // The type's form is tested before the loop step reads nextOverload, which has meaning
            // only in a procedure type. A miss in this chain is not final; the full walk below
            // still runs.
            if (!m->type || m->type->form != kFormProcedure) break;
        }
    }
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m == sym) return m;
        auto* value = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        bool routine = m->kind >= kSymMethod && m->kind <= kSymDestructor;
        // For class variables, thread variables and methods, value leads to the symbol of the
        // storage or routine, so either that symbol or the member itself identifies it.
        if ((m->kind == kSymThreadVar || m->kind == kSymClassVar || routine) && value == sym) return m;
        if (m->kind == kSymType && m->type) {
            if (m->type->typeSym == sym) return m;
            if (m->type->form == kFormInstantiated) {
                TypeRecord* resolved = ExpandInstantiatedType(m->type, nullptr);
                if (resolved && resolved->typeSym == sym) return m;
            }
        }
    }
    return nullptr;
}

Symbol* FindMemberInAllFragments(TypeRecord* type, Symbol* sym) {
    for (TypeRecord* t = type; t; t = t->st.nextFragment)
        if (Symbol* m = FindMember(t, sym)) return m;
    return nullptr;
}

Symbol* FindMethodByName(TypeRecord* type, std::uint8_t hash, const char* name) {
    if (!IsStructuredType(type)) return nullptr;
    // The chain is walked without the index, which knows the first member of a name whatever its
    // kind. Here a member of the same name that is no method must be passed over.
    for (Symbol* s = BucketOf(type, hash); s; s = s->hashNext)
        if (s->kind >= kSymMethod && s->kind <= kSymDestructor && MemberSameName(s, hash, name)) return s;
    return nullptr;
}

Symbol* FindMethodByNameForHelperFor(TypeReplaceList** replaceList, TypeRecord* type, std::uint8_t hash,
                                     const char* name) {
    for (TypeRecord* t = type; t;) {
        if (Symbol* m = FindMethodByName(t, hash, name)) return m;
        t = NextAncestor(t, replaceList, kSyHelperForAncestor);
    }
    return nullptr;
}

// ---- nested type symbols ------------------------------------------------------------------

namespace {
bool TypeMemberOf(const Symbol* m, TypeRecord* type) {
    if (m->kind != kSymType || !m->type) return false;
    if (m->type == type) return true;
    return m->type->form == kFormInstantiated && ExpandInstantiatedType(m->type, nullptr) == type;
}
}  // namespace

Symbol* FindMemberTypeSym(TypeRecord* type) {
    // Goes through the type's symbol to the record that symbol names. A type with no outer type
    // answers with its own symbol; a nested one needs the member of the outer type that denotes
    // it, or nullptr if there is none.
    TypeRecord* own = type->typeSym && type->typeSym->type ? type->typeSym->type : type;
    if (!own->outerType) return own->typeSym;
    for (Symbol* m = IsStructuredType(own->outerType) ? own->outerType->st.members : nullptr; m; m = m->next)
        if (TypeMemberOf(m, own)) return m;
    return nullptr;
}

Symbol* FindMemberTypeSymByName(TypeRecord* type, const char* name) {
    std::uint8_t hash = HashName(name);
    for (Symbol* m = IsStructuredType(type) ? BucketOf(type, hash) : nullptr; m; m = m->hashNext)
        if (m->kind == kSymType && MemberSameName(m, hash, name)) return m;
    return nullptr;
}

bool IsGlobalTypeSym(Symbol* typeSym) {
    if (typeSym->kind != kSymType) InternalError("SY", kSyGlobalTypeSymKind);
    TypeRecord* t = typeSym->type;
    if (!t) return true;
    if (t->form == kFormInstantiated) {
        TypeRecord* resolved = ExpandInstantiatedType(t, nullptr);
        // For an instantiated type the symbol counts as global unless the expansion carries a
        // different symbol of its own.
        return !(resolved && resolved->typeSym && resolved->typeSym != typeSym);
    }
    // A type with an outer type passes only when typeSym is the type's own symbol and is not the
    // member found in the outer type. Without an outer type the first condition is enough, so an
    // alias of another symbol's type fails.
    if (t->outerType) return !(FindMemberTypeSym(t) == typeSym || t->typeSym != typeSym);
    return t->typeSym == typeSym;
}

bool IsNestedAliasTypeSym(Symbol* typeSym, TypeRecord* type) {
    TypeRecord* t = typeSym->type;
    if (!t) return false;
    // A type that belongs to some other outer type can be here only under an alias. Otherwise the
    // symbol is an alias unless another member of type denotes the same type.
    if (t->outerType && t->outerType != type) return true;
    for (Symbol* m = IsStructuredType(type) ? type->st.members : nullptr; m; m = m->next)
        if (m != typeSym && TypeMemberOf(m, t)) return false;
    return true;
}

// ---- methods by type and slot -------------------------------------------------------------

Symbol* FindMethodFromProcType(TypeRecord* type, TypeRecord* routineType) {
    for (Symbol* m = IsStructuredType(type) ? type->st.members : nullptr; m; m = m->next)
        if (m->kind == kSymMethod && m->type == routineType) return m;
    return nullptr;
}

Symbol* FindVirtualMethodByIndex(TypeRecord* type, std::int32_t slot, TypeReplaceList** replaceList) {
    for (TypeRecord* t = type; t;) {
        // The slot is compared only for methods with one of the 0xC0 flag bits set. The search
        // goes from the type upward, so an override is found before the ancestor's method in the
        // same slot.
        for (Symbol* m = IsStructuredType(t) ? t->st.members : nullptr; m; m = m->next)
            if (m->kind >= kSymMethod && m->kind <= kSymDestructor && (m->flags & 0xC0) && m->slot == slot) return m;
        t = NextAncestor(t, replaceList, kSyMemberChainInstance);
    }
    return nullptr;
}

namespace {
int AcceptsDefaultProp(ObjTypeVisitor* visitor, TypeRecord* type) {
    if (!IsStructuredType(type) || !type->st.defaultProp) return 0;
    // The accepted type is handed back through userData, and the nonzero result ends the search.
    visitor->userData = type;
    return 1;
}
}  // namespace

TypeRecord* FindDefaultPropOwnerType(TypeRecord* type) {
    ObjTypeVisitor visitor{AcceptsDefaultProp, nullptr, nullptr};
    TypeReplaceList* list = nullptr;
    if (!SearchInObjType(&visitor, type, &list)) return nullptr;
    auto* owner = static_cast<TypeRecord*>(visitor.userData);
    // Replacements gathered while instantiated types were expanded on the way are applied to the
    // owner, so that the caller gets the type as seen from where the search began.
    if (list && lookupServices.applyTypeReplace) return lookupServices.applyTypeReplace(&list, owner);
    return owner;
}

int SearchInObjType(ObjTypeVisitor* visitor, TypeRecord* type, TypeReplaceList** replaceList) {
    // The search works on its own copy of the list pointer and writes it back only on success. A
    // failed search, also one in a helper, leaves the caller's pointer as it was.
    TypeReplaceList* local = replaceList ? *replaceList : nullptr;
    TypeRecord* t = type && type->form == kFormInstantiated ? ExpandInstantiatedType(type, &local) : type;
    bool beganAtHelper = t && t->form == kFormHelper;
    while (t) {
        if (CanHaveHelper(t)) {
            if (TypeRecord* helper = HelperOf(t)) {
                if (SearchInObjType(visitor, helper, &local)) {
                    if (replaceList) *replaceList = local;
                    return 1;
                }
            }
        }
        // The visitor gets the list before its callback runs, so the callback can see the
        // replacements that led to this type.
        visitor->replaceList = local;
        if (visitor->callback(visitor, t)) {
            if (replaceList) *replaceList = local;
            return 1;
        }
        TypeRecord* next = NextAncestor(t, &local, kSySearchAncestorInstance);
        if (next && beganAtHelper && next->form != kFormHelper) break;
        t = next;
    }
    return 0;
}

// ---- class variables ----------------------------------------------------------------------

Symbol* NewStaticVarSym(std::uint8_t hash, const char* name, TypeRecord* type, std::uint8_t memberFlags,
                        std::uint8_t flags, std::uint8_t kind) {
    Symbol* s;
    std::int8_t savedLevel = decLevel;
    // The declaration level is 0 just while the symbol is entered, then put back, so that a class
    // variable met in a nested declaration still gets a global symbol.
    decLevel = 0;
    if (name) {
        s = SymEnterHash(hash, name, MemberCurUnit() ? &MemberCurUnit()->symTab[hash] : nullptr, 0);
    } else {
        // An unnamed variable is entered as "." with no table slot, so it takes no place in the
        // unit's name table.
        s = SymEnterHash(0, ".", nullptr, 0);
    }
    decLevel = savedLevel;
    s->kind = kind;
    s->memberFlags = static_cast<std::uint8_t>(memberFlags | kMemberClass);
    s->flags = flags;
    s->level = 0;
    s->type = type;
    LinkSymbolToUnitScope(s);
    return s;
}

namespace {
Symbol* NewClassStorage(TypeRecord* classType, const char* name, TypeRecord* varType, std::uint8_t memberFlags,
                        std::uint8_t flags, std::uint8_t kind) {
    std::int32_t mark = HZSize(heapZone);
    const char* typeName = TypeName(classType);
    std::size_t a = std::strlen(typeName), b = std::strlen(name);
    // The two extra bytes are for the dot and the terminator: "TFoo" and "Count" need 4 + 5 + 2 =
    // 11. The joined name lives only until HZShrink cuts the zone back to mark, so full must not
    // be used after that.
    auto* full = static_cast<char*>(HZAlloc(heapZone, static_cast<std::int32_t>(a + b + 2)));
    std::memcpy(full, typeName, a);
    full[a] = '.';
    std::memcpy(full + a + 1, name, b + 1);
    Symbol* s = NewStaticVarSym(HashName(full), full, varType, memberFlags, flags, kind);
    HZShrink(heapZone, mark);
    SetContainerType(s, classType);
    return s;
}
}  // namespace

Symbol* NewClassStaticVarSym(TypeRecord* classType, const char* name, TypeRecord* varType, std::uint8_t memberFlags,
                             std::uint8_t flags) {
    return NewClassStorage(classType, name, varType, memberFlags, flags, kSymClassVarStorage);
}

Symbol* NewClassThreadVarSym(TypeRecord* classType, const char* name, TypeRecord* varType, std::uint8_t memberFlags,
                             std::uint8_t flags) {
    return NewClassStorage(classType, name, varType, memberFlags, flags, kSymThreadVar);
}

// Follows the member's value to its storage symbol, or gives nullptr if there is none yet. Storage
// of another unit is returned as an import, that of the current unit directly. Without a type, the
// unit is taken from the storage symbol. Any other kind of member is an internal error.
Symbol* ImportClassStaticField(TypeRecord* type, Symbol* member) {
    if (member->kind != kSymClassVar && member->kind != kSymThreadVar) InternalError("SY", kSyStaticFieldKind);
    auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
    if (!storage) return nullptr;
    UnitRecord* unit = type ? GetTypeUnit(type) : GetUnitOf(storage);
    if (unit && unit != MemberCurUnit()) return ImportSymbolFromUnit(storage, unit);
    return storage;
}

// The way back from a storage symbol to its member, by comparing addresses. It must be given the
// symbol held in value, so an import made by ImportClassStaticField does not match.
Symbol* FindStaticFieldFromVar(TypeRecord* type, Symbol* storage) {
    for (Symbol* m = IsStructuredType(type) ? type->st.members : nullptr; m; m = m->next)
        if ((m->kind == kSymClassVar || m->kind == kSymThreadVar) &&
            reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value)) == storage)
            return m;
    return nullptr;
}

void MakeGlobalTypeParameterSymbols(Symbol* list) {
    for (Symbol* p = list; p; p = p->next) NewGlobalTypeParameterSym(p);
}

int NewGlobalTypeParameterSym(Symbol* /*param*/) { return 0; }
