#include "overload_resolution.h"

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "list_literals.h"
#include "overload_iterator.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgNoOverloadFits = ErrId(332);  // E2250

bool ResolveAdmitsCount(const TypeRecord* t, std::int32_t count) {
    if (count < t->proc.requiredCount) return false;
    return count <= t->proc.paramCount || (t->proc.routineFlags & kProcFlagVarargs);
}

// 0 when an argument does not fit, 1 when all fit, 2 when every type is identical as well.
int ResolveFit(TypeRecord* routineType, Node* arguments, std::int32_t count) {
    int fit = 2;
    Node* a = arguments;
    for (Symbol* p = FirstFormalArg(routineType); p && a && count > 0; p = NextFormalArg(p), a = a->op2, --count) {
        Node* e = a->kind == kNodeArg ? a->op1 : a;
        TypeRecord* s = NodeTypeOf(e);
        TypeRecord* d = p->type;
        // An untyped parameter takes anything.
        if (!d || d->form == kFormUntyped) {
            fit = 1;
            continue;
        }
        // A list literal fits a set, array or dynamic array as well as its items fit.
        if (IsUntypedListLiteral(e)) {
            if (!ListLiteralFits(d, e)) return 0;
            fit = 1;
            continue;
        }
        if (!IsAssCompat(d, s, e)) return 0;
        if (!IdenticalTypes(d, s)) fit = 1;
    }
    return fit;
}

// Inside a generic declaration a generic candidate stands as its stub; elsewhere a chosen
// routine of another unit is imported unless the caller does that itself (methods are imported
// where their value is made).
Symbol* ResolveFinish(Symbol* chosen, std::uint32_t flags) {
    if ((flags & kResolveInGeneric) && chosen->type->gen.typeParams) return MakeGenericMethodStub(chosen, nullptr);
    if ((flags & kResolveNoImport) || chosen->kind < kSymProc || chosen->kind > kSymExternalProc) return chosen;
    return ImportMethodOrProc(chosen);
}

Symbol* ResolveForProperty(Symbol* member, Node* arguments, int mode, TypeRecord* valueType) {
    std::int32_t count = 0;
    for (Node* a = arguments; a; a = a->op2) ++count;
    return ResolveOverloadEx2(member, count, arguments, nullptr, valueType,
                              static_cast<std::uint32_t>(mode) | kResolveQuiet | kResolveSameResult, nullptr, nullptr);
}

}  // namespace

Symbol* ResolveOverloadEx2(Symbol* set, std::int32_t count, Node* arguments, TypeRecord* /*contextType*/,
                           TypeRecord* resultType, std::uint32_t flags, const std::uint8_t* /*argFlags*/, int* failed) {
    OverloadIterator it;
    Symbol* firstCandidate = nullptr;
    Symbol* firstFit = nullptr;
    Symbol* identical = nullptr;
    for (Symbol* c = OverloadIteratorStart(&it, set); c; c = OverloadIteratorNext(&it)) {
        TypeRecord* t = c->type;
        if (!t || t->form != kFormProcedure) continue;
        if (!firstCandidate) firstCandidate = c;
        if (!ResolveAdmitsCount(t, count)) continue;
        if ((flags & kResolveSameResult) && resultType &&
            (!t->proc.resultType || !IdenticalTypes(t->proc.resultType, resultType)))
            continue;
        int fit = ResolveFit(t, arguments, count);
        if (!fit) continue;
        if (!firstFit) firstFit = c;
        if (fit == 2 && !identical) identical = c;
    }
    if (Symbol* chosen = identical ? identical : firstFit) return ResolveFinish(chosen, flags);
    if (failed) *failed = 1;
    if (flags & kResolveQuiet) return nullptr;
    Error(kMsgNoOverloadFits, set->name);
    return firstCandidate;
}

void InitOverload() { overloadServices.resolveOverloadEx2 = ResolveForProperty; }

void ResetOverload() {}
