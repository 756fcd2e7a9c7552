// Inline expansion of a routine body's calls: which calls may be expanded (the inlining mode, the
// inline marks, the units callee and caller come from), the decoding of the callee's body at the
// call site, the folding of a result assigned once at the end, and the placing of the expanded
// statements before the statement that held the call.

#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_copies.h"
#include "body_decoder.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "body_recording.h"
#include "constant_folding_of_bodies.h"
#include "diagnostics.h"
#include "generic_body_clones.h"
#include "inline_expansion.h"
#include "managed_types.h"
#include "member_correspondence.h"
#include "members.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "portable_bodies.h"
#include "routine_type_replacements.h"
#include "routine_flags.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_names.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgInlineImplUses = ErrId(527);        // H2445
constexpr std::int32_t kMsgInlineUsesThisUnit = ErrId(538);    // H2456
constexpr std::int32_t kMsgInlineUsesIndirectly = ErrId(539);  // H2457
constexpr std::uint32_t kIeProgramOrLibrary = 0x01;
constexpr std::int32_t kAutoInlineSizeLimit = 32;
constexpr std::uint8_t kIeAssignKinds[] = {35, 36, 41, 69};
constexpr std::uint8_t kIePlainAssign = 38;

bool IsDeclaredInline(Symbol* s) {
    if (!s) return false;
    TypeRecord* t = s->type;
    if (t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagInlineKept)) return true;
    return TestSymFlagsEx(s, kSymExInline) != 0;
}

bool IsGenericRoutineInstance(Symbol* s) {
    TypeRecord* t = s->type;
    return t && t->form == kFormProcedure && t->gen.typeArgs;
}

SymbolAttr* BodyAttr(Symbol* s) { return static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)); }

// The symbol a blob refers to must be visible wherever the caller's body may be expanded.
bool VisibleOutside(Symbol* s) {
    if (!s) return true;
    if (s->level > 0) {
        TypeRecord* t = s->type;
        return t && (t->form == kFormInstantiated || t->form == kFormTypeParam);
    }
    return IsReallyInterfacedSym(s) != 0;
}

bool BodyVisibleOutside(PortableBody* body) {
    for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
        Symbol* s = body->symRefEntries[i].symbol;
        Symbol* member = nullptr;
        TypeRecord* container = nullptr;
        if (s && GetClassMember(s, &member, &container) && container && container->typeSym) s = container->typeSym;
        if (!VisibleOutside(s)) return false;
    }
    for (std::uint32_t i = 1; i < body->typeCount; ++i) {
        const TypeRefEntry& e = body->typeRefs[i];
        if (e.kind > kTypeRefOpenArray) break;
        if (e.kind >= kTypeRefOpenArrayIndex) continue;
        Symbol* s = e.kind <= kTypeRefLocalRoutine ? e.symbol : (e.type ? e.type->typeSym : nullptr);
        if (!VisibleOutside(s)) return false;
    }
    return true;
}

// The last statement of a body, through the last entries of statement lists, and the list holding it.
Node* LastStatement(Node* body, Node** list) {
    *list = nullptr;
    Node* s = body;
    while (s && !IsSymbolLeaf(s) && s->kind == kNodeStmtList && s->op2) {
        *list = s;
        s = s->op2;
    }
    return s;
}

Node* RemoveLast(Node* body, Node* last, Node* list) {
    if (last == body) return nullptr;
    if (list->op1 == last) {
        Node* empty = EmptyStatement();
        empty->line = last->line;
        list->op1 = list->op2 = empty;
        return body;
    }
    Node* prev = last->op3;
    prev->op4 = nullptr;
    list->op2 = prev;
    last->op3 = nullptr;
    return body;
}

bool UsesThisUnit(UnitRecord* unit, UnitRecord* current, std::vector<UnitRecord*>* seen, int* depth) {
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        UnitRecord* used = UnitOfUnitSym(u);
        if (used == current || (!used && NameCmp(u->name, current->name) == 0)) {
            *depth = 0;
            return true;
        }
    }
    seen->push_back(unit);
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        UnitRecord* used = UnitOfUnitSym(u);
        if (!used) continue;
        bool marked = false;
        for (UnitRecord* m : *seen) marked = marked || m == used;
        if (marked) continue;
        if (UsesThisUnit(used, current, seen, depth)) {
            ++*depth;
            return true;
        }
    }
    return false;
}

}  // namespace

int UnitIsUsedInInterfaceSection(UnitRecord* unit) {
    UnitRecord* current = symtabState.curUnit;
    if (!current || (current->flags & kIeProgramOrLibrary)) return 1;
    for (Symbol* u = current->interfaceUses; u; u = u->next)
        if (u->kind == kSymUnit && UnitOfUnitSym(u) == unit) return 1;
    return 0;
}

int InlineUnitIsUsingThisUnit(UnitRecord* unit, int* depth) {
    *depth = -1;
    UnitRecord* current = symtabState.curUnit;
    if (!current || !unit || (current->flags & kIeProgramOrLibrary)) return 0;
    std::vector<UnitRecord*> seen;
    if (UsesThisUnit(unit, current, &seen, depth)) return 1;
    *depth = -1;
    return 0;
}

int ECIsSimpleAsgStmt(Symbol* result, Node* stmt, Node** value) {
    if (!stmt || IsSymbolLeaf(stmt) || stmt->op1 != SymNode(result)) return 0;
    bool plain = false;
    for (std::uint8_t k : kIeAssignKinds) plain = plain || stmt->kind == k;
    Node* source = stmt->op2;
    if (!source) return 0;
    if (stmt->kind == kIePlainAssign) {
        TypeRecord* t = result->type;
        if (t && t->form == kFormInstantiated && t->inst.resolved) t = t->inst.resolved;
        if (!t || t->form != kFormProcedure || IsSymbolLeaf(source) ||
            (source->kind != kNodeArg && source->kind != kNodeConst && source->kind != 7))
            return 0;
        *value = source;
        return 1;
    }
    if (!plain) return 0;
    *value = NodeTypeOf(source) != result->type ? DCMakeFieldCastNode(source, result->type) : source;
    return 1;
}

void ECRemoveVar(Symbol* symbol, Symbol** head, Symbol*** tail) {
    for (Symbol** link = head; *link; link = &(*link)->next) {
        if (*link != symbol) continue;
        *link = symbol->next;
        if (*tail == &symbol->next) *tail = link;
        symbol->next = nullptr;
        return;
    }
}

Node* ECRemoveStmt(Node* stmt, Node* list) {
    if (!list) return nullptr;
    if (IsSymbolLeaf(list) || list->kind != kNodeStmtList) return list == stmt ? nullptr : list;
    for (Node* s = list->op1; s; s = s->op4) {
        if (s != stmt) continue;
        if (s->op3)
            s->op3->op4 = s->op4;
        else
            list->op1 = s->op4;
        if (s->op4)
            s->op4->op3 = s->op3;
        else
            list->op2 = s->op3;
        s->op3 = s->op4 = nullptr;
        break;
    }
    return list->op1 ? list : nullptr;
}

namespace {

bool IeIsMethodKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

// The routine holding a member's recorded body: the method's implementation, or the routine itself.
Symbol* IeRoutineOf(Symbol* s) {
    if (!s || !IeIsMethodKind(s->kind)) return s;
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
}

// What a call of an instance expands: the recorded body of the generic it was made from, under the
// map from the generic's type parameters to the instance's arguments, copied for the call site.
// The map and the copy's operations are released on every way out.
struct IeGenericOrigin {
    Symbol* routine = nullptr;
    TRMap map{};
    bool mapped = false;
    GenericBodyCloneOps ops{};
    bool cloning = false;
    ~IeGenericOrigin() {
        if (cloning) FinalizeGenericBodyCloneOps(&ops);
        if (mapped) TRMapFinalize(&map);
    }
};

// The instantiated type a unit-level routine is a member of, or none.
TypeRecord* IeInstantiatedContainer(Symbol* s) {
    TypeRecord* declaring = GetContainerType(s);
    if (declaring && declaring->form == kFormInstantiated) declaring = declaring->inst.resolved;
    if (!declaring || !(typeDesc[declaring->form] & kTdStructured) || !declaring->gen.typeArgs) return nullptr;
    TypeRecord* generic = declaring->gen.genericType;
    return generic && (typeDesc[generic->form] & kTdStructured) ? declaring : nullptr;
}

// For an instance of a generic routine, or a routine of an instantiated type: the generic's routine
// and the map to the instance's arguments. False when s is neither.
bool IeFindGenericOrigin(Symbol* s, IeGenericOrigin* origin) {
    if (IsGenericRoutineInstance(s)) {
        Symbol* generic = GetOrgGenericMethod(s);
        Symbol* routine = IeRoutineOf(generic);
        if (!routine || !routine->type || routine->type->form != kFormProcedure) return true;
        TRMapInitHash(&origin->map, &UnitTempAllocator);
        origin->mapped = true;
        // The routine's own type parameters, and those of the types it is declared in.
        TRMapEnterTypeReplaceForProc(&origin->map, s->type, routine->type, s->type->gen.typeArgs);
        origin->routine = routine;
        return true;
    }
    TypeRecord* instance = IeInstantiatedContainer(s);
    if (!instance) return false;
    TypeRecord* generic = instance->gen.genericType;
    Symbol* member = IeIsMethodKind(s->kind) ? s : FindMember(instance, s);
    Symbol* routine = IeRoutineOf(member ? FindMemberInGenericType(generic, instance, member) : nullptr);
    if (!routine) return true;
    TRMapInitHash(&origin->map, &UnitTempAllocator);
    origin->mapped = true;
    TRMapEnterTypeParamsAndTypeArgs(&origin->map, generic->gen.typeParams, instance->gen.typeArgs);
    origin->routine = routine;
    return true;
}

}  // namespace

Symbol* FindMemberInGenericType(TypeRecord* generic, TypeRecord* instance, Symbol* member) {
    if (!generic || !instance || !member) return nullptr;
    if (!(typeDesc[generic->form] & kTdStructured) || !(typeDesc[instance->form] & kTdStructured)) return nullptr;
    return FindCorrespondingMemberSymLevel(member, instance->st.members, generic->st.members);
}

Symbol* FindImportSymbol(Symbol* symbol) {
    // A callee of another unit is reached here through the current unit's import entry already.
    return symbol;
}

Node* ExpandInlineCall(ExpandContext* ctx, Node* call) {
    Node* callee = call->op1;
    if (!callee || !IsSymbolLeaf(callee)) return call;
    Symbol* s = NodeSym(callee);
    if (s->kind != kSymProc && s->kind != kSymForwardProc) return call;
    TypeRecord* proc = s->type;
    if (!proc || proc->form != kFormProcedure) return call;
    const bool automatic = compOptions.inlineMode == kInlineAuto;
    if (!IsDeclaredInline(s) && !automatic) {
        if (!IsGenericRoutineInstance(s)) return call;
        Symbol* origin = GetOrgGenericMethod(s);
        if (origin && !IsDeclaredInline(origin)) return call;
    }
    if (proc->proc.routineFlags & (kProcFlagConstructor | 0x100)) return call;
    if (automatic && !PreCheckInlinable(s, 0)) return call;
    // An instance expands its generic's body, copied for this call under the instance's arguments.
    Symbol* instance = s;
    IeGenericOrigin generic;
    SymbolAttr* attr = nullptr;
    if (IeFindGenericOrigin(s, &generic)) {
        if (!generic.routine || generic.routine->kind != kSymProc) return call;
        attr = BodyAttr(generic.routine);
        s = PBImportSymbolIfExternal(generic.routine);
    } else {
        attr = BodyAttr(s);
    }
    if (!attr || !(attr->flagsEx & kSymExInlineBody) || !attr->inlineBody) return call;
    auto* body = static_cast<PortableBody*>(attr->inlineBody);
    UnitRecord* unit = PBGetDeclUnit(body);
    UnitRecord* current = symtabState.curUnit;
    Symbol* caller = symtabState.curScope ? symtabState.curScope->owner : nullptr;
    const bool callerInline = IsDeclaredInline(caller);
    if (unit && unit->ownerPackage) return call;
    if (unit && unit != current) {
        int depth = -1;
        if (!UnitIsUsedInInterfaceSection(unit) && (callerInline || automatic)) {
            if (callerInline) Hint(kMsgInlineImplUses, SymFullName(s), DeclaredUnitName(unit));
            return call;
        }
        if (callerInline && InlineUnitIsUsingThisUnit(unit, &depth)) {
            Hint(depth == 0 ? kMsgInlineUsesThisUnit : kMsgInlineUsesIndirectly, SymFullName(s), DeclaredUnitName(unit),
                 current ? current->name : "");
            return call;
        }
    }
    if (unit != current && PBIsImportEntry(s)) UpdateImportInlineVersionAttr(current, s, attr->inlineVersion);
    if (caller && caller->level <= 0 && IsReallyInterfacedSym(caller) && caller->type &&
        caller->type->form == kFormProcedure && (caller->type->proc.routineFlags & kProcFlagInlineKept) &&
        !BodyVisibleOutside(body))
        return call;
    CloneTypeContext* cloneContext = nullptr;
    if (generic.mapped) {
        InitGenericBodyCloneOps(&generic.ops, &generic.map, GICReplaceTypeCallBack, GICReplaceSymbolCallBack, nullptr);
        generic.cloning = true;
        cloneContext = &generic.ops.typeContext;
        generic.ops.data = cloneContext;
        if (instance->type->gen.typeArgs) {
            // A call of the generic itself inside its body becomes a call of this instance.
            cloneContext->genericProc = GetOrgGenericMethod(instance);
            cloneContext->procTypeArgs = instance->type->gen.typeArgs;
        }
        body = CloneBodyBlobCore(caller, instance, body, nullptr, &generic.ops.ops);
    }
    std::int32_t line = ctx->stmt ? ctx->stmt->line : scannerState.line;
    std::int32_t saved = SaveAndSetScannerLineNum(line);
    DecodedBody out{};
    int decoded = DecodeBodyBlob(body, call->op2, line, cloneContext, &out);
    SaveAndSetScannerLineNum(saved);
    if (!decoded) return call;
    Node* statement = out.statement ? ConstantFoldingOptimize(out.statement) : nullptr;
    Node* setup = out.setup;
    Node* result = out.result;
    Node* replacement = nullptr;
    if (!result || !statement) {
        replacement = statement;
        statement = nullptr;
    } else {
        replacement = result;
        Symbol* resultVar = IsSymbolLeaf(result) ? NodeSym(result) : nullptr;
        Node* list = nullptr;
        Node* last = body->resultUseCount == 1 && resultVar ? LastStatement(statement, &list) : nullptr;
        Node* value = nullptr;
        if (last && ECIsSimpleAsgStmt(resultVar, last, &value)) {
            statement = RemoveLast(statement, last, list);
            ECRemoveVar(resultVar, &out.createdHead, &out.createdTail);
            setup = ECRemoveStmt(out.resultInit, setup);
            replacement = value;
            result = nullptr;
        }
    }
    ctx->changed = 1;
    if (out.createdHead) {
        *ctx->tempTail = out.createdHead;
        ctx->tempTail = out.createdTail;
    }
    ECInsertStmtBefore(ctx, setup);
    ECInsertStmtBefore(ctx, statement);
    if (result && IsSymbolLeaf(result) && MustDestroy(NodeSym(result)->type))
        ECInsertStmtAfter(ctx, BuildCleanupVarStmt(NodeSym(result), line));
    if (!replacement) {
        replacement = EmptyStatement();
        replacement->line = line;
    }
    return replacement;
}

Node* ExpandInline(Node* body) {
    if (!body) return body;
    MarkAllTempVarsUsed();
    ExpandContext* ctx = NewExpandContext(nullptr);
    ECSetStmt(ctx, body);
    Node* result = ECMergePrevStmtList(ctx, ExpandInlineStmt(ctx, body));
    if (ctx->changed) result = ConstantFoldingOptimize(result);
    if (ctx->changed && ctx->tempHead && symtabState.curScope)
        AppendScopeSymChain(symtabState.curScope, ctx->tempHead, ctx->tempTail);
    FreeInlineTempVars();
    return result;
}

void FinalizeAutoInline(Symbol* routine) {
    if (!routine || !routine->type || routine->type->size <= kAutoInlineSizeLimit) return;
    SymbolAttr* attr = BodyAttr(routine);
    if (!attr) return;
    attr->inlineBody = nullptr;
    attr->flagsEx &= ~kSymExInlineBody;
}

void InstallInlineExpansion() {
    blockServices.expandInline = ExpandInline;
    blockServices.finalizeAutoInline = FinalizeAutoInline;
}
