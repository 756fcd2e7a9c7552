// Recall of recorded bodies for the routines and constants generated from them.

#include "body_recall.h"

#include "attributes.h"
#include "body_decoder.h"
#include "body_expansion_services.h"
#include "diagnostics.h"
#include "display_names.h"
#include "generic_body_clones.h"
#include "instantiated_code.h"
#include "member_correspondence.h"
#include "members.h"
#include "portable_bodies.h"
#include "constant_folding_of_bodies.h"
#include "recalled_body_lines.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint8_t kBrOwnTypeSymClearedFlags = 0x01 | 0x04;

PortableBody* BrRecordedBodyOf(Symbol* s) {
    auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
    if (!attr || !(attr->flagsEx & kSymExInlineBody)) return nullptr;
    return static_cast<PortableBody*>(attr->inlineBody);
}

bool BrIsMethodKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

// The body of a member, or of the routine that implements it.
PortableBody* BrMemberBodyOf(Symbol* member) {
    if (PortableBody* body = BrRecordedBodyOf(member)) return body;
    if (!BrIsMethodKind(member->kind)) return nullptr;
    return BrRecordedBodyOf(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value)));
}

// For a routine of an instantiated type, the member at the same place in the generic type.
Symbol* BrGenericCounterpart(Symbol* routine) {
    TypeRecord* declaring = GetContainerType(routine);
    if (declaring && declaring->form == kFormInstantiated) declaring = declaring->inst.resolved;
    if (!declaring || !(typeDesc[declaring->form] & kTdStructured)) return nullptr;
    TypeRecord* generic = declaring->gen.genericType;
    if (!generic || !(typeDesc[generic->form] & kTdStructured)) return nullptr;
    Symbol* member = BrIsMethodKind(routine->kind) ? routine : FindMember(declaring, routine);
    return member ? FindCorrespondingMemberSymLevel(member, declaring->st.members, generic->st.members) : nullptr;
}

bool BrIsExpressionOwner(const Symbol* owner) {
    return owner && (owner->kind == kSymConst || owner->kind == kSymClassVar || owner->kind == kSymTypedConst);
}

}  // namespace

void DecodeImplictUnitUse(DecodeContext* ctx) {
    PortableBody* body = ctx->body;
    for (UnitGroup* g = body->unitGroups; g; g = g->next) {
        UnitRecord* unit = g->unitSym ? UnitOfUnitSym(g->unitSym) : PBGetDeclUnit(body);
        if (unit && unit != symtabState.curUnit) GetUnitSym(unit, nullptr);
    }
}

Node* RecallBodyCore(PortableBody* body, UnitRecord* unit, int asGeneric, std::int32_t* firstLine,
                     std::int32_t* lastLine) {
    DecodeContext* ctx = NewDecodeContext(body, scannerState.line);
    bool expression = BrIsExpressionOwner(body->ownerSym);
    ctx->flags = kDecodeRecall;
    if (asGeneric) ctx->flags |= kDecodeFixUps | (expression ? std::uint32_t{kDecodeConstExpr} : 0u);
    DecodeImplictUnitUse(ctx);
    DecodeTypes(ctx);
    // The body's local slots are the current scope's declarations, in order: the routine's
    // parameters, then what the instance's copy of the body made.
    Scope* scope = symtabState.curScope;
    Symbol* local = scope ? scope->symList : nullptr;
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        if (!local) InternalError("I", kIDecodeReference);
        ctx->symbolSlots[i] = SymNode(local);
        local = local->next;
    }
    if (PBGetDeclUnit(body) == symtabState.curUnit && body->symbols) {
        // Made in this unit and still holding the symbols it was made from.
        for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
            Symbol* s = body->symbols[i];
            if (!s) InternalError("I", kIDecodeReference);
            if (s->kind == kSymType) s->flags &= static_cast<std::uint8_t>(~kBrOwnTypeSymClearedFlags);
            ctx->symbolSlots[i] = SymNode(s);
        }
    } else if (!DecodeImportedSymbols(ctx, 0)) {
        FreeDecodeContext(ctx);
        return nullptr;
    }
    DecodeAllNodes(ctx, 1);
    DecodeResolveLineNumberInfo(ctx, unit, firstLine, lastLine);
    Node* root = DecodeGetNode(ctx, static_cast<std::uint32_t>(body->rootRef));
    if (root) root = expression ? ConstantFoldingOptimizeExpr(root) : ConstantFoldingOptimize(root);
    Node* result = DecodeGetNode(ctx, body->resultRef);
    if (scope && result && IsSymbolLeaf(result)) scope->resultVar = NodeSym(result);
    if (scope && ctx->createdHead) AppendScopeSymChain(scope, ctx->createdHead, ctx->createdTail);
    FreeDecodeContext(ctx);
    return root;
}

Node* RecallBody(Symbol* holder, Symbol* routine, std::int32_t* firstLine, std::int32_t* lastLine) {
    *firstLine = 0;
    *lastLine = 0;
    Symbol* home = routine;
    if (home && PBIsImportEntry(home) && home->value)
        home = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(home->value));
    Symbol* counterpart = home ? BrGenericCounterpart(home) : nullptr;
    // The lines of the body are those of the unit its generic was recorded in: a method of an
    // instantiated type leads to the instance type's member first, and from there to the generic.
    Symbol* origin = counterpart ? counterpart : (home ? GetOrgGenericMethod(home) : nullptr);
    for (int step = 0; origin && step < 8; ++step) {
        if (PBIsImportEntry(origin) && origin->value)
            origin = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(origin->value));
        Symbol* next = BrGenericCounterpart(origin);
        if (!next) next = GetOrgGenericMethod(origin);
        if (!next || next == origin) break;
        origin = next;
    }
    UnitRecord* unit = origin ? GetUnitOfSym(origin) : (home ? GetUnitOfSym(home) : symtabState.curUnit);
    if (!unit) InternalError("I", kIRecallNoUnit);
    PortableBody* body = BrRecordedBodyOf(holder);
    if (!body) return nullptr;
    if (PortableBody* generic = counterpart ? BrMemberBodyOf(counterpart) : nullptr) body->baseLine = generic->baseLine;
    body->lastLine = static_cast<std::int32_t>(static_cast<std::uint32_t>(body->baseLine) +
                                               static_cast<std::uint32_t>(body->lineSpan));
    // The stored lines stay as recorded: the bounds are renumbered in copies.
    std::int32_t first = body->baseLine;
    std::int32_t last = body->lastLine;
    Node* tree = RecallBodyCore(body, unit, 1, &first, &last);
    if (body->lineCount && first > 0 && last > 0) {
        *firstLine = first;
        *lastLine = last;
    }
    return tree;
}

void InstallBodyRecall() {
    genericBodyDecoder.inlineReplaceGenericTypes = InlineReplaceGenericTypes;
    genericBodyDecoder.recallBody = RecallBody;
}
