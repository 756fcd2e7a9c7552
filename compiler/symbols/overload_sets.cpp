// Overload chains and sets, entering methods under the overload rules, chains of default array
// properties, walking and counting declared parameters, comparing parameter lists and interface
// lists.

#include "overload_sets.h"

#include <vector>

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "managed_types.h"
#include "member_name_index.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "overload_signature_index.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "message_ids.h"

namespace {

// Ties routines of one name together in two forms: chains through proc.nextOverload, which live in
// the symbols' own types, and sets of wrapper nodes linked through hashNext, which leave the
// wrapped symbols untouched. EnterMethod and AddIndexerOverload build the chains, and
// NextOverloadG walks on from the end of a chain into ancestors or a helped type. Matching a
// heading rests on IdenticalParLists, which in turn rests on the formal-argument walkers and on
// paramCount, so CountParameters has to have run for both headings. Code that relinks a bucket or
// chain must also tell the member and overload indexes, or they answer from stale links.
constexpr std::int32_t kMsgIdenticalParameters = ErrId(334);    // E2252
constexpr std::int32_t kMsgOverloadRequired = ErrId(336);       // E2254
constexpr std::int32_t kMsgOnePublishedOverload = ErrId(348);   // E2266
constexpr std::int32_t kMsgPreviousNotOverload = ErrId(349);    // E2267
constexpr std::int32_t kMsgIdenticalParamsResult = ErrId(383);  // E2301

bool IsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

// Symbols without a routine type give 0, so callers can test flags without checking the type
// first.
std::uint32_t FlagsOf(const Symbol* s) { return IsRoutineType(s->type) ? s->type->proc.routineFlags : 0; }

bool SameName(const Symbol* a, const Symbol* b) { return a->hash == b->hash && NameCmp(a->name, b->name) == 0; }

// These range tests rely on the order of the symbol kinds: a kind added between the two ends is
// taken in as well.
bool IsRoutineOrStandardKind(std::uint8_t kind) { return kind >= kSymProc && kind <= kSymStdProc; }
bool IsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// An array property is told by its type: a routine record holding the index parameters, with size
// 0.
bool IsArrayProperty(const Symbol* s) {
    return s->kind == kSymProperty && IsRoutineType(s->type) && s->type->size == 0;
}

// Steps to the parent type, replacing an instantiated ancestor by its resolved record so that
// callers can read its member table. An unresolved instance is an internal error, reported under
// the number the caller passes in.
TypeRecord* ExpandedAncestor(TypeRecord* type, int line) {
    TypeRecord* a = type->st.ancestor;
    if (a && a->form == kFormInstantiated) {
        if (a->inst.resolved) return a->inst.resolved;
        InternalError("SY", line);
    }
    return a;
}

bool IsHelperOfClass(const TypeRecord* t) {
    return t->form == kFormHelper && t->st.cls.extendedType && t->st.cls.extendedType->form == kFormClass;
}

bool IsUntyped(const TypeRecord* t) { return !t || t->form == kFormUntyped; }

// Two records are the same type when they share a type symbol. Records without a symbol match only
// themselves, so two separately written anonymous types differ even if they look alike. Two nulls
// match.
bool SameType(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->typeSym && a->typeSym == b->typeSym;
}

bool IsValueOrVar(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// Code 64 is '@', just below 'A', so names starting with '@', '.' or a digit count as hidden, and
// so does an empty name. The unsigned cast keeps bytes from 128 up, as in non-ASCII names, from
// turning negative and passing as hidden.
bool IsHidden(const Symbol* s) { return static_cast<unsigned char>(s->name[0]) <= 64; }

// Whether method M is to take H's place at the head of the bucket.
// An overload needs the directive on both declarations.
void ReportOverloadDirectives(const Symbol* method, const Symbol* previous) {
    // A generated routine passes without the directive. At most one message comes out per pair,
    // with the new declaration checked first.
    if (!(FlagsOf(method) & (kProcFlagOverload | kProcFlagGenerated)))
        Error(kMsgOverloadRequired, method->name);
    else if (!(FlagsOf(previous) & (kProcFlagOverload | kProcFlagGenerated)))
        Error(kMsgPreviousNotOverload, previous->name);
}

// Decides whether a new method displaces the chain's head in the bucket. Equal visibility gives
// false, so the earlier declaration stays in front, and a head whose visibility has bit 0 set is
// never displaced.
bool MoreVisible(const Symbol* m, const Symbol* h) {
    std::uint8_t mv = m->memberFlags & 0x0F;
    std::uint8_t hv = h->memberFlags & 0x0F;
    if ((mv & 0x01) && !(hv & 0x01)) return true;
    if (mv == kVisProtected && hv != kVisProtected && !(hv & 0x01)) return true;
    if (mv == kVisStrictProtected && hv != kVisStrictProtected && !(hv & 0x01)) return true;
    return false;
}

}  // namespace

OverloadServices overloadServices{};

// Wraps a symbol in a set node: next points at the wrapped member and hashNext at the rest of the
// set. Hash, name and type are copied so that the node can stand in for the member in a lookup,
// while the member's own links stay as they are.
Symbol* MakeOverloadSym(Symbol* previous, Symbol* member, std::uint8_t variant, TypeReplaceList* replaceList) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(member->name));
    // The name is stored in line behind the fixed part, so the size covers its characters and the
    // closing zero. The memset clears the fixed part alone; the memcpy below fills the rest.
    Symbol* node = SymExprAlloc(kSymFixedSize + len + 1);
    std::memset(node, 0, kSymFixedSize);
    node->kind = kSymOverloadSet;
    node->flags = variant;
    node->hash = member->hash;
    node->level = 0;
    node->next = member;
    node->type = member->type;
    node->hashNext = previous;
    node->value = reinterpret_cast<std::uintptr_t>(replaceList);
    std::memcpy(node->name, member->name, static_cast<std::size_t>(len) + 1);
    return node;
}

// Adds a routine to a set unless it is there already. The first routine without a replace list is
// returned bare; adding B to a bare A then gives node(B) -> A. A set may therefore end in a plain
// symbol instead of a node, and walkers must test the kind before following hashNext.
Symbol* ConcatOverload(Symbol* set, Symbol* routine, TypeReplaceList* replaceList) {
    if (set) {
        Symbol* s = set;
        while (s && s->kind == kSymOverloadSet) {
            if (s->next == routine) return set;
            s = s->hashNext;
        }
        // The walk has stopped at the bare routine at the end, if there is one. With a replace
        // list it is wrapped again even so, because the bare symbol cannot carry the list.
        if (s == routine && !replaceList) return set;
    } else if (!replaceList) {
        return routine;
    }
    return MakeOverloadSym(set, routine, kOverloadOrdinary, replaceList);
}

// Makes a further overload of a routine and links it directly behind first, so first stays the
// head and the others follow newest first: adding B and then C to A gives A, C, B. The chain link
// lives in routineType, so that record must not already serve another chain member.
Symbol* AddOverloadEx(Symbol* first, TypeRecord* routineType, std::uint32_t options) {
    if (IsRoutineType(first->type) && !(first->type->proc.routineFlags & kProcFlagOverload)) {
        Error(kMsgPreviousNotOverload, first->name);
        // Setting the flag after the message keeps later overloads of the same routine from
        // reporting it again.
        first->type->proc.routineFlags |= kProcFlagOverload;
    }
    std::int32_t len = static_cast<std::int32_t>(std::strlen(first->name));
    Symbol* s = SymUnitAlloc(kSymFixedSize + len + 1);
    std::memset(s, 0, kSymFixedSize);
    s->kind = first->kind;
    s->hash = first->hash;
    s->level = decLevel;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    s->type = routineType;
    std::memcpy(s->name, first->name, static_cast<std::size_t>(len) + 1);
    // The hook runs after kind, type and name are filled in, so it sees a usable symbol.
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    if (IsRoutineType(first->type)) {
        routineType->proc.nextOverload = first->type->proc.nextOverload;
        first->type->proc.nextOverload = s;
    }
    if ((options & kAddOverloadDefEntry) && ReferenceLevel() && symtabServices.genDefEntry)
        symtabServices.genDefEntry(s, 0, 0);
    return s;
}

// Searches the ancestors, nearest first, and not the type itself. A field or property of the same
// name in between does not end the search, as the loop accepts method kinds alone. What comes back
// is the head of that ancestor's chain.
Symbol* FindBaseClassMethod(TypeReplaceList** /*replaceList*/, TypeRecord* type, Symbol* method) {
    for (TypeRecord* a = ExpandedAncestor(type, kSyBaseMethodInstance); a;
         a = ExpandedAncestor(a, kSyBaseMethodInstance)) {
        // An ancestor without a member table is passed over, not taken as the end of the line.
        if (!a->st.memberTable) continue;
        for (Symbol* s = a->st.memberTable[method->hash & 31]; s; s = s->hashNext)
            if (IsMethodKind(s->kind) && SameName(s, method)) return s;
    }
    return nullptr;
}

// Gives the next candidate after sym: first along its own chain, then, at the chain's last member,
// from the type a helper extends or from the ancestors. Repeated calls thus visit nearer
// declarations before farther ones.
Symbol* NextOverloadG(TypeReplaceList** replaceList, Symbol* sym) {
    if (!sym) return nullptr;
    if (!IsRoutineOrStandardKind(sym->kind) && !IsMethodKind(sym->kind) && !IsArrayProperty(sym)) return nullptr;
    if (!IsRoutineType(sym->type)) return nullptr;
    if (sym->type->proc.nextOverload) return sym->type->proc.nextOverload;
    TypeRecord* owner = sym->type->outerType;
    if (owner && owner->form == kFormInstantiated) InternalError("SY", kSyOverloadOwnerInstance);
    if (owner && owner->form == kFormHelper) {
        TypeRecord* helped = owner->st.cls.extendedType;
        if (helped && IsStructuredType(helped))
            return FindMethodByNameForHelperFor(replaceList, helped, sym->hash, sym->name);
        return nullptr;
    }
    // The flag is read from the last member of the chain, since earlier ones have already returned
    // their nextOverload. This is why EnterMethod copies it to a method it links behind the head.
    if ((sym->type->proc.routineFlags & kProcFlagAncestorOverloads) && owner && IsStructuredType(owner))
        return FindBaseClassMethod(replaceList, owner, sym);
    return nullptr;
}

Symbol* NextOverload(Symbol* sym) { return NextOverloadG(nullptr, sym); }

namespace {
// For conversion operators the result type is part of the heading, so two that differ in the
// result alone are distinct. For other routines the parameters decide.
bool MatchesHeading(Symbol* s, TypeRecord* routineType) {
    if (!IsRoutineType(s->type) || !IdenticalParLists(s->type, routineType)) return false;
    return !(s->type->proc.routineFlags & kProcFlagConversion) || IdenticalResultType(s->type, routineType);
}
}  // namespace

// Looks for the heading within one chain and does not go on to ancestors; FindMatchingMethodDeep
// does that.
Symbol* FindMatchingMethod(Symbol* sym, TypeRecord* routineType) {
    if (!sym || !IsRoutineType(sym->type)) return nullptr;
    if (MatchesHeading(sym, routineType)) return sym;
    // A null list means the index does not serve this chain and it must be walked. A list that is
    // there settles the question even when empty. Its entries share just a hash key with the
    // heading, so each is still compared in full.
    if (const std::vector<Symbol*>* candidates = OverloadCandidates(sym, routineType)) {
        for (Symbol* s : *candidates)
            if (MatchesHeading(s, routineType)) return s;
        return nullptr;
    }
    for (Symbol* s = sym->type->proc.nextOverload; s; s = IsRoutineType(s->type) ? s->type->proc.nextOverload : nullptr)
        if (MatchesHeading(s, routineType)) return s;
    return nullptr;
}

// Returns the first match in NextOverloadG order, so a method in the type itself wins over an
// ancestor's with the same parameters. Unlike FindMatchingMethod it does not compare result types,
// not even for conversions.
Symbol* FindMatchingMethodDeepG(TypeReplaceList** replaceList, Symbol* sym, TypeRecord* routineType) {
    for (Symbol* s = sym; s; s = NextOverloadG(replaceList, s)) {
        if (IsRoutineType(s->type) &&
            IdenticalParListsG(s->type, routineType, replaceList ? *replaceList : nullptr, nullptr))
            return s;
    }
    return nullptr;
}

Symbol* FindMatchingMethodDeep(Symbol* sym, TypeRecord* routineType) {
    return FindMatchingMethodDeepG(nullptr, sym, routineType);
}

// Enters a method into its type. A new name goes to the end of its bucket; a known one joins the
// chain of the head found there. Errors are reported but do not stop the entry, so the method
// still gets a number and a place in the member list.
void EnterMethod(TypeRecord* type, Symbol* method, std::int32_t line) {
    std::int32_t savedLine = msgLineNum;
    // Messages raised below are to carry the declaration's line; the old value is put back at the
    // end, which every path reaches.
    msgLineNum = line;
    Symbol** link = nullptr;
    Symbol* head = nullptr;
    Symbol* first = nullptr;
    Symbol** endLink = nullptr;
    // The index answers for a name the bucket lacks, or whose first member is a routine: the
    // walk below would find nothing else before it.
    if (FindIndexedMember(type, method->hash, method->name, &first, &endLink) &&
        (!first || IsRoutineOrStandardKind(first->kind) || IsMethodKind(first->kind))) {
        head = first;
        // A null link records that the head came from the index and its slot in the bucket is
        // unknown. The slot is searched for later, and just when the head has to be replaced.
        link = head ? nullptr : endLink;
        if (head) ReportOverloadDirectives(method, head);
    } else {
        // After a full walk link addresses the null at the end of the bucket, which is where a new
        // name is stored.
        for (link = &type->st.memberTable[method->hash & 31]; *link; link = &(*link)->hashNext) {
            Symbol* s = *link;
            if (!SameName(s, method)) continue;
            if (IsRoutineOrStandardKind(s->kind) || IsMethodKind(s->kind)) {
                head = s;
                ReportOverloadDirectives(method, s);
                break;
            }
            // These breaks leave the switch, not the loop: after a clash with a field, say, the
            // walk goes on and may still find a routine of the name further down.
            switch (s->kind) {
                case kSymField:
                case kSymClassVar:
                case kSymThreadVar:
                case kSymProperty:
                case kSymConst:
                case kSymType: Error(kMsgRedeclared, s->name); break;
                default: break;
            }
        }
    }
    if (!head) {
        method->hashNext = nullptr;
        *link = method;
        NoteMemberAppended(type, method);
        // The name is new here but an ancestor has it too, so the flag lets NextOverloadG carry on
        // into that ancestor.
        if ((FlagsOf(method) & kProcFlagOverload) && FindBaseClassMethod(nullptr, type, method))
            method->type->proc.routineFlags |= kProcFlagAncestorOverloads;
    } else {
        // Compares the method with the chain before linking it; afterwards it would meet itself
        // and be reported as its own duplicate.
        for (Symbol* o = head; o; o = IsRoutineType(o->type) ? o->type->proc.nextOverload : nullptr) {
            if (!IsRoutineType(o->type) || !IsRoutineType(method->type)) break;
            if (IdenticalParLists(o->type, method->type)) {
                // Conversions may share a parameter list as long as their results differ, so for
                // them the loop goes on to the result and then to the next overload.
                if (!(FlagsOf(method) & kProcFlagConversion)) {
                    Error(kMsgIdenticalParameters, method->name);
                    break;
                }
                if (IdenticalResultType(o->type, method->type)) {
                    Error(kMsgIdenticalParamsResult, method->name);
                    break;
                }
            }
            if ((o->memberFlags & 0x0F) == kVisPublished && (method->memberFlags & 0x0F) == kVisPublished) {
                Error(kMsgOnePublishedOverload);
                break;
            }
        }
        if (IsRoutineType(method->type) && IsRoutineType(head->type)) {
            // The bucket holds just the head of a chain, so a more visible method must take over
            // that slot. The old head leaves the bucket and follows as the next overload: head A
            // with B behind it and new method M becomes M, A, B.
            if (MoreVisible(method, head)) {
                if (!link)
                    for (link = &type->st.memberTable[method->hash & 31]; *link != head; link = &(*link)->hashNext) {}
                method->hashNext = head->hashNext;
                // Cleared because the old head is no longer in the bucket; what followed it there
                // now follows the new method.
                head->hashNext = nullptr;
                *link = method;
                NoteMemberReplaced(type, head, method);
                method->type->proc.nextOverload = head;
                FixHashTabForOverloadedMethod(type, method);
            } else {
                method->type->proc.nextOverload = head->type->proc.nextOverload;
                head->type->proc.nextOverload = method;
                // The new method goes second and, if the head stood alone, is now last. It needs
                // the flag then, or the walk would end before the ancestors' overloads. In the
                // other branch the old head keeps the flag and stays behind the method.
                method->type->proc.routineFlags |= head->type->proc.routineFlags & kProcFlagAncestorOverloads;
            }
        }
    }
    method->memberNo = NextMemberNumber(type);
    // The member list is built at the front, so it runs from the newest member to the oldest.
    method->next = type->st.members;
    type->st.members = method;
    SetContainerType(method, type);
    if (line != 0 && ReferenceLevel() && symtabServices.genDefEntry)
        symtabServices.genDefEntry(type->typeSym, method->memberNo, line);
    msgLineNum = savedLine;
}

// Takes sym out of the chain that starts at routineType, whose own symbol is not a candidate for
// removal. The link of sym is cleared even when it was not found, so it always leaves here chained
// to nothing.
void UnlinkSymbolFromOverloadList(TypeRecord* routineType, Symbol* sym) {
    // The signature index notices a change just behind the head, not a removal further down, so it
    // is dropped before the links change.
    ForgetOverloadIndexes();
    for (Symbol** p = &routineType->proc.nextOverload; *p;) {
        Symbol* s = *p;
        if (s == sym) {
            *p = IsRoutineType(s->type) ? s->type->proc.nextOverload : nullptr;
            break;
        }
        if (!IsRoutineType(s->type)) break;
        p = &s->type->proc.nextOverload;
    }
    if (IsRoutineType(sym->type)) sym->type->proc.nextOverload = nullptr;
}

// Joins default properties of a type into one chain. The first becomes the default; a later array
// property goes second, while a property without a routine type can only go last, as it has no
// field to hold a next link.
void AddIndexerOverload(TypeRecord* type, Symbol* property) {
    Symbol* head = type->st.defaultProp;
    if (!head || head == property) {
        type->st.defaultProp = property;
        return;
    }
    ForgetMemberIndex(type->st.memberTable);
    if (IsRoutineType(head->type)) {
        if (IsRoutineType(property->type)) {
            // The property may already be in the bucket or the chain. Taking it out of both first
            // keeps it from being linked twice, which could close a loop.
            UnlinkSymbolFromFieldScope(type, property);
            UnlinkSymbolFromOverloadList(head->type, property);
            property->type->proc.nextOverload = head->type->proc.nextOverload;
            head->type->proc.nextOverload = property;
            property->hashNext = head->hashNext;
            head->hashNext = property;
        } else {
            // Stays put if already in the bucket, otherwise goes to its end.
            Symbol** p = &type->st.memberTable[property->hash & 31];
            while (*p && *p != property) p = &(*p)->hashNext;
            if (!*p) {
                *p = property;
                property->hashNext = nullptr;
            }
            // If the chain already ends in a property without a routine type, last stops there and
            // nothing more can be attached.
            Symbol* last = head;
            while (IsRoutineType(last->type) && last->type->proc.nextOverload) last = last->type->proc.nextOverload;
            if (IsRoutineType(last->type)) last->type->proc.nextOverload = property;
        }
        return;
    }
    // The old default has no chain link, so it cannot be the head of a chain. The new property
    // takes its place and, when it has a routine type, points back to it.
    UnlinkSymbolFromFieldScope(type, head);
    if (IsRoutineType(property->type)) property->type->proc.nextOverload = head;
    type->st.defaultProp = property;
}

// Reverses the list in place through hashNext. That field also links the symbols of a bucket, so
// pass it set nodes and not members, whose bucket would be reordered.
Symbol* ReverseSymHashList(Symbol* chain) {
    Symbol* reversed = nullptr;
    while (chain) {
        Symbol* next = chain->hashNext;
        chain->hashNext = reversed;
        reversed = chain;
        chain = next;
    }
    return reversed;
}

// Finds the first declared argument by stepping over Self and, for some methods, one more leading
// parameter. The two flag tests exclude each other, so flags 0x180 in a class skip one extra
// parameter, not two, and 0x81 skips none. Null means that there are no declared arguments.
Symbol* FirstFormalArg(TypeRecord* routineType) {
    Symbol* p = routineType->proc.params;
    std::uint32_t rf = routineType->proc.routineFlags;
    if ((rf & kProcFlagHasSelf) && p) p = p->next;
    const TypeRecord* owner = routineType->outerType;
    if (owner && p) {
        bool cls = owner->form == kFormClass;
        bool classLike = cls || IsHelperOfClass(owner);
        if ((rf & 0x81) == 0x80 && (classLike || owner->form == kFormObject))
            p = p->next;
        else if ((rf & 0x101) == 0x100 && classLike)
            p = p->next;
    }
    return IsValueOrVar(p) ? p : nullptr;
}

Symbol* NextFormalArg(Symbol* param) {
    if (!param) InternalError("SY", kSyNullFormalArg);
    Symbol* p = param->next;
    // A parameter whose type has a negative size, such as an open array, is followed by a
    // companion entry that is not an argument of its own, so the walk moves two places.
    if (param->type && param->type->size < 0 && p) p = p->next;
    return IsValueOrVar(p) ? p : nullptr;
}

std::int32_t CountFormalArgs(TypeRecord* routineType) {
    std::int32_t n = 0;
    for (Symbol* p = FirstFormalArg(routineType); p; p = NextFormalArg(p)) ++n;
    return n;
}

// Stores the number of declared parameters and how many of them a call must supply. With Self, A
// and B, where B has a default, the loop counts 3, Self brings it to 2, and the default leaves 1
// required.
void CountParameters(TypeRecord* routineType) {
    if (!IsRoutineType(routineType)) return;
    std::int32_t count = 0;
    for (Symbol* p = routineType->proc.params; IsValueOrVar(p); p = p->next)
        if (!IsHidden(p)) ++count;
    // Self has an ordinary name and was counted above, so it is taken off here.
    if (routineType->proc.routineFlags & kProcFlagHasSelf) --count;
    std::int32_t required = count;
    for (DefaultParam* d = routineType->proc.defaultParams; d; d = d->next)
        if (d->param && !IsHidden(d->param)) --required;
    if (count > 64999 || required > 64999) InternalError("SY", kSyParameterCount);
    // The limit checked above keeps both values within 16 bits, and a count that fell below zero
    // is stored as 0 instead of wrapping round.
    routineType->proc.paramCount = static_cast<std::uint16_t>(count < 0 ? 0 : count);
    routineType->proc.requiredCount = static_cast<std::uint16_t>(required < 0 ? 0 : required);
}

// Compares two headings by place and type; parameter names, defaults and results play no part. The
// cheap tests on count and helper flag come first. Whether a parameter is var or value matters
// just for untyped ones.
bool IdenticalParListsG(TypeRecord* left, TypeRecord* right, TypeReplaceList* /*leftReplace*/,
                        TypeReplaceList* /*rightReplace*/) {
    if (left->proc.paramCount != right->proc.paramCount) return false;
    if ((left->proc.routineFlags ^ right->proc.routineFlags) & kProcFlagInHelper) return false;
    Symbol* a = FirstFormalArg(left);
    Symbol* b = FirstFormalArg(right);
    for (int i = 0; i < left->proc.paramCount && a && b; ++i, a = NextFormalArg(a), b = NextFormalArg(b)) {
        TypeRecord* ta = a->type;
        TypeRecord* tb = b->type;
        bool openA = ta && ta->size < 0 && (ta->form == kFormArray || ta->form == kFormShortString);
        bool openB = tb && tb->size < 0 && (tb->form == kFormArray || tb->form == kFormShortString);
        // Open arrays compare by their elements, which may be the routine's own parameters; so do
        // open strings, which each heading makes anew for its short-string var parameters.
        if (openA && openB && ta->form == tb->form) {
            ta = ta->arr.elementType;
            tb = tb->arr.elementType;
        } else if (IsUntyped(ta) && IsUntyped(tb) && a->kind == kSymVarParam && b->kind == kSymVarParam) {
            continue;
        }
        // Types that are not the same may still correspond, as T of one heading does to T of the
        // other. The hook decides that; without it they count as different.
        if (SameType(ta, tb)) continue;
        // Each declaration of a generic routine has its own parameter records: they match by place.
        if (!typeCheckServices.matchingParamTypesGB || !typeCheckServices.matchingParamTypesGB(ta, tb, left, right))
            return false;
    }
    // Walks both type parameter lists in step; the headings match only if both end together, so
    // P<T> differs from P<T, U>.
    Symbol* pa = left->gen.typeParams;
    Symbol* pb = right->gen.typeParams;
    while (pa && pb) {
        pa = pa->next;
        pb = pb->next;
    }
    return !pa && !pb;
}

bool IdenticalParLists(TypeRecord* left, TypeRecord* right) {
    return IdenticalParListsG(left, right, nullptr, nullptr);
}

bool IdenticalResultType(TypeRecord* left, TypeRecord* right) {
    return SameType(left->proc.resultType, right->proc.resultType);
}

// Puts the type at the front of the list and returns true, or returns false and leaves the list
// alone when the same type is in it.
bool InsertTypeIfNot(InterfaceList** list, TypeRecord* type) {
    for (InterfaceList* e = *list; e; e = e->next)
        if (SameType(e->type, type)) return false;
    auto* node = static_cast<InterfaceList*>(HZAllocZ(heapZone, sizeof(InterfaceList)));
    node->type = type;
    node->next = *list;
    *list = node;
    return true;
}

// Gathers interfaces from type upwards and returns true as soon as stopType is met. The list then
// holds what was found below it, without stopType's own interfaces; false means the line ended
// without meeting it. The list is added to, never cleared, so the caller starts it off.
bool MakeInterfaceListOfAggregateType(InterfaceList** list, TypeRecord* type, TypeRecord* stopType,
                                      TypeReplaceList* /*replaceList*/) {
    for (TypeRecord* t = type; t;
         t = IsStructuredType(t) ? ExpandedAncestor(t, kSyInterfaceAncestorInstance) : nullptr) {
        if (stopType && SameType(t, stopType)) return true;
        if (!IsStructuredType(t)) break;
        if (t->form == kFormInterface) InsertTypeIfNot(list, t);
        for (InterfaceEntry* e = t->st.interfaces; e; e = e->next)
            if (e->interfaceType) InsertTypeIfNot(list, e->interfaceType);
    }
    return false;
}

bool MakeInterfaceList(InterfaceList** list, TypeRecord* type, TypeRecord* stopType) {
    // A type parameter has no interfaces of its own, so its constraints are gathered in turn into
    // the same list, ending at the first that reaches stopType.
    if (type && type->form == kFormTypeParam) {
        for (TypeList* c = type->param.constraints; c; c = c->next)
            if (MakeInterfaceList(list, c->type, stopType)) return true;
        return false;
    }
    if (type && type->form == kFormInstantiated && type->inst.resolved) type = type->inst.resolved;
    return MakeInterfaceListOfAggregateType(list, type, stopType, nullptr);
}

Symbol* MakeGenericMethodStub(Symbol* method, TypeReplaceList* replaceList) {
    Symbol* stub = MakeOverloadSym(nullptr, method, kOverloadGenericStub, replaceList);
    // ApplyReplace takes the address of the list, so it gets a local copy of the pointer. The
    // method keeps its generic type, and the stub alone receives the substituted one.
    TypeReplaceList* list = replaceList;
    if (!ReplaceListEmpty(list)) stub->type = ApplyReplace(&list, method->type);
    return stub;
}

// A property whose index parameters match one already in the set is left out. As callers add the
// nearest type first, a descendant's property hides an ancestor's with the same parameters.
Symbol* ConcatOverloadedProperty(Symbol* list, Symbol* property, TypeReplaceList* replaceList) {
    for (Symbol* s = list; s && s->kind == kSymOverloadSet; s = s->hashNext)
        if (IsRoutineType(s->type) && IsRoutineType(property->type) && IdenticalParLists(s->type, property->type))
            return list;
    return MakeOverloadSym(list, property, kOverloadProperty, replaceList);
}

Symbol* MakeOverloadedPropertyList(TypeRecord* type, Symbol* property) {
    if (type && type->form == kFormTypeParam) {
        Symbol* list = nullptr;
        for (TypeList* c = type->param.constraints; c; c = c->next) {
            // Each constraint gives a list of its own, made of fresh nodes, so linking them
            // together disturbs no bucket. Properties repeated across constraints are not filtered
            // out here.
            Symbol* part = MakeOverloadedPropertyList(c->type, property);
            // Joined in order: the constraint's list goes behind what is there.
            if (!list) {
                list = part;
                continue;
            }
            Symbol* tail = list;
            while (tail->hashNext && tail->hashNext->kind == kSymOverloadSet) tail = tail->hashNext;
            tail->hashNext = part;
        }
        return list;
    }
    Symbol* list = nullptr;
    Symbol* p = property;
    // Each round adds the array properties chained from p, then climbs to the next ancestor that
    // has a property of the same name. Ancestors without one are skipped.
    for (TypeRecord* t = type; t && IsStructuredType(t);) {
        for (Symbol* s = p; s; s = IsRoutineType(s->type) ? s->type->proc.nextOverload : nullptr)
            if (IsRoutineType(s->type) && s->type->size == 0) list = ConcatOverloadedProperty(list, s, nullptr);
        t = ExpandedAncestor(t, kSyPropertyAncestorInstance);
        p = nullptr;
        while (t && IsStructuredType(t) && !p) {
            if (t->st.memberTable)
                for (Symbol* s = t->st.memberTable[property->hash & 31]; s && !p; s = s->hashNext)
                    if (s->kind == kSymProperty && SameName(s, property)) p = s;
            if (!p) t = ExpandedAncestor(t, kSyPropertyAncestorInstance);
        }
        if (!p) break;
    }
    // Nodes were added at the front, so the reversal puts the nearest type's properties first.
    return ReverseSymHashList(list);
}

Node* GenTempProcArgs(TypeRecord* routineType, std::int32_t* count) {
    Node* head = nullptr;
    Node** tail = &head;
    std::int32_t n = 0;
    for (Symbol* p = routineType->proc.params; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        // A parameter named with a leading dot ends the list.
        if (p->name[0] == '.') break;
        Node* value = nullptr;
        if (p->kind == kSymVarParam) {
            Symbol* temporary = MakeTempParam(p->type);
            value = overloadServices.symbolArgument ? overloadServices.symbolArgument(temporary) : nullptr;
        } else {
            value = MakeConst(p->type, 0);
        }
        if (!value) continue;
        Node* arg = MakeArgNode(value, nullptr);
        *tail = arg;
        tail = &arg->op2;
        ++n;
    }
    if (count) *count = n;
    return head;
}

// Picks the overload of a getter or setter that fits the property's index parameters and value
// type. An accessor that is not an overloaded method comes back unchanged, as it does when the
// hook is missing or finds nothing.
Symbol* FindPropAccessor(TypeRecord* type, Symbol* property, int mode, Symbol* accessor) {
    if (!accessor) return nullptr;
    TypeRecord* valueType = ConsolidateProperty(type, property, nullptr);
    if (!valueType) valueType = property->type;
    // The type of an array property describes its index list, so the value type is that routine's
    // result.
    if (IsArrayProperty(property)) valueType = property->type->proc.resultType;
    bool overloaded = IsMethodKind(accessor->kind) && IsRoutineType(accessor->type) &&
                      (accessor->type->proc.routineFlags & kProcFlagOverload);
    if (!overloaded) return accessor;
    // The arguments are needed just for the resolution. Shrinking the zone to this mark frees what
    // was allocated in it since, so args must not be used after that, and the resolved symbol must
    // not lie there.
    std::int32_t mark = HZSize(heapZone);
    Node* args = IsArrayProperty(property) ? GenTempProcArgs(property->type, nullptr) : nullptr;
    Symbol* member = FindMember(type, accessor);
    Symbol* resolved = nullptr;
    if (member) {
        if (mode == kPropReader && overloadServices.resolveOverloadEx2)
            resolved = overloadServices.resolveOverloadEx2(member, args, 8, valueType);
        else if (mode == kPropWriter && overloadServices.findOverloadedPropSetter)
            resolved = overloadServices.findOverloadedPropSetter(member, args, valueType);
    }
    HZShrink(heapZone, mark);
    return resolved ? resolved : accessor;
}
