// The anonymous-method rewrite of a routine tree, in the order the flush runs it: collection (with
// the interfaces made on the way), dead anonymous methods dropped, activation records built, then
// the tree rewritten block by block from the root down.

#include "anonymous_tree_rewrite.h"

#include <cstring>

#include "activation_records.h"
#include "anonymous_type_rewrite.h"
#include "capture_analysis.h"
#include "captured_for_loops.h"
#include "class_casts.h"
#include "diagnostics.h"
#include "members.h"
#include "message_ids.h"
#include "name_hash.h"
#include "node_references.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgAmCannotCapture = ErrId(637);  // E2555
constexpr std::uint8_t kAmNodeBreak = 191;
constexpr std::uint8_t kAmNodeContinue = 192;

bool IsAmAnonBlock(const ProcBlock* block) { return (block->flags & kBlockAnonMethod) != 0; }

// The block of an anonymous-method constant, or null for any other node.
ProcBlock* AnonMethBlockOf(Node* n) {
    if (!n || IsSymbolLeaf(n) || n->kind != kNodeConst) return nullptr;
    TypeRecord* t = n->type;
    if (!t || t->form != kFormProcedure || !(t->proc.routineFlags & kProcFlagAnonymous)) return nullptr;
    return static_cast<ProcBlock*>(n->value);
}

// The block of the anonymous method a call calls directly, or null.
ProcBlock* CalledAnonMethBlockOf(Node* n) {
    if (!n || IsSymbolLeaf(n) || n->kind != kNodeCall) return nullptr;
    return AnonMethBlockOf(n->op1);
}

// The walk gets the address of block->tree as its first slot, so even the topmost node of the body
// can be collected or replaced in place. A block without a body is skipped.
void AmCollectInBody(ProcBlock* block) {
    if (!block->tree) return;
    NodeRefList root;
    InitNodeRefList(&root, &block->tree);
    VisitNodeRefs(block, AnonMethPredicate, AnonMethTransform, AnonMethVisitor, AnonMethFinalize, &root);
}

// Whether the symbol block meets is captured, and by which block its references are recorded.
ProcBlock* CapturingBlock(ProcBlock* block, Symbol* symbol) {
    // References inside an anonymous method are recorded with the block found here, the others
    // with the block itself. The second test covers code that captures nothing itself but uses a
    // symbol already captured. AnonMethPredicate and AnonMethVisitor both ask this about the same
    // leaf and rely on getting a block both times.
    ProcBlock* anon = FindOuterAnonMeth(block);
    if ((anon && AnonMethShouldCaptureEx(anon, block, symbol, 1)) || IsCapturedSymbol(block, symbol))
        return anon ? anon : block;
    return nullptr;
}

TypeRecord* AmIInterfaceType() {
    Symbol* s = ImportFromSystem(HashName("IInterface"), "IInterface");
    return s ? s->type : nullptr;
}

// The interface's one method: the "$Body" a direct call of the anonymous method calls.
Symbol* MethRefBodyMethod(TypeRecord* intf, TypeRecord* declared) {
    // The interface as the block sees it is searched before the declared one, and the first method
    // in the member list wins. Finding none in either is an internal error.
    for (TypeRecord* t : {intf, declared}) {
        if (!t || t->form != kFormInterface) continue;
        for (Symbol* m = t->st.members; m; m = m->next)
            if (m->kind == kSymMethod) return m;
    }
    InternalError("D", kDAmBodyMethod);
}

// The Self parameter of an anonymous method's implementation: its parent's activation record. It
// heads the scope's symbols, or, in a generic routine, the implementing routine's parameters.
Symbol* AnonSelf(ProcBlock* anon) {
    Scope* scope = anon->saved.scope;
    for (Symbol* s = scope ? scope->symList : nullptr; s; s = s->next)
        if (s->kind == kSymValParam && std::strcmp(s->name, "Self") == 0) return s;
    TypeRecord* type = anon->routine ? anon->routine->type : nullptr;
    Symbol* first = type && type->form == kFormProcedure ? type->proc.params : nullptr;
    if (first && std::strcmp(first->name, "Self") == 0) return first;
    InternalError("D", kDAmMissingSelf);
}

// The parent's record seen as the anonymous method's interface. Inside a generic routine the record
// implements the interface over its own parameters while the block sees it over the routine's: the
// record's entry made for the method is taken as it is.
Node* AnonValueFromFrame(ProcBlock* anon, TypeRecord* intf) {
    Node* frame = SymNode(anon->parent->frameVar);
    Symbol* record = anon->parent->actRecSym;
    if (IsGenericRootBlock() && record && record->type) {
        // An entry matches when its interface is the method's own or an instance of it. Without a
        // match the ordinary class-to-interface cast below is used.
        for (InterfaceEntry* e = record->type->st.interfaces; e; e = e->next) {
            TypeRecord* t = e->interfaceType;
            if (t &&
                (t == anon->methRefIntf || (possibleGenericType[t->form] && t->gen.genericType == anon->methRefIntf)))
                return MakeInterfaceCast(frame, intf, e);
        }
    }
    return CastClassToInterface(frame, intf);
}

}  // namespace

// ---- collection ---------------------------------------------------------------------------

int AnonMethPredicate(void* userData, Node* node) {
    auto* block = static_cast<ProcBlock*>(userData);
    int bits = 0;
    if (IsSymbolLeaf(node)) {
        // Step 1: the references are recorded as the walk's collection of this symbol.
        Symbol* symbol = NodeSym(node);
        if (IsCapturableSymbol(symbol) && CapturingBlock(block, symbol)) {
            // A captured variable or value parameter can move into a field of the record. Another
            // capturable kind is reported by name and gets no collect bit, so no field access is
            // planned for it.
            if (symbol->kind == kSymVar || symbol->kind == kSymValParam)
                bits = kRefCollect;
            else
                Error(kMsgAmCannotCapture, symbol->name);
        }
        return bits;
    }
    // Step 2.
    if (AnonMethBlockOf(node) || CalledAnonMethBlockOf(node)) bits = kRefCollect;
    // Step 3.
    if (node->kind == kAmNodeBreak || node->kind == kAmNodeContinue) bits |= kRefFinalize;
    return bits;
}

// A for loop is replaced when its control variable has a capture definition visible from this
// block, since the variable's uses then become field accesses. Other nodes and loops are returned
// unchanged.
Node* AnonMethTransform(void* userData, Node* node) {
    auto* block = static_cast<ProcBlock*>(userData);
    if (IsSymbolLeaf(node) || node->kind != kNodeFor || !node->fr.controlVar) return node;
    if (!FindSymDef(block, node->fr.controlVar)) return node;
    return MakeCForFromFor(block, node);
}

void AnonMethVisitor(void* userData, NodeRefList* refs) {
    auto* block = static_cast<ProcBlock*>(userData);
    Node* node = *refs->slot;
    if (IsSymbolLeaf(node)) {
        CaptureSymbolRefs(CapturingBlock(block, NodeSym(node)), refs);
        return;
    }
    if (ProcBlock* anon = AnonMethBlockOf(node)) {
        // The list head is copied by value. AmKillDeadBlocks later tests this copy to see whether
        // the method is still used, and RewriteParentAnonMethRefs writes the new values through
        // its slots.
        anon->anonRefs = *refs;
        EmitAnonMethInterface(anon);
        return;
    }
    if (ProcBlock* anon = CalledAnonMethBlockOf(node)) {
        // Direct calls are chained through argument nodes: op1 is the call, op2 the next entry.
        // RewriteParentAnonMethRefs follows the same links.
        Node* entry = MakeArgNode(node, anon->anonCalls);
        entry->type = VoidType();
        anon->anonCalls = entry;
        return;
    }
    InternalError("D", kDAmCollectedNode);
}

void AnonMethFinalize(void*, Node* node) { RedirectLoopExitToRewrittenLoop(node); }

void AmCollectRefsAndEmitIntfs_AnonMeths(ProcBlock* block, int inside) {
    std::int32_t sibling = 0;
    std::int32_t anonymous = 0;
    // Both counters restart for each parent: children that are named, unnamed, named, unnamed get
    // sibling indexes 0 to 3, and the unnamed ones get anonIndex 0 and 1. This must precede the
    // walks, because the names of the interfaces made there contain anonIndex.
    for (ProcBlock* child = block->firstChild; child; child = child->next) {
        child->siblingIndex = sibling++;
        if (!child->routine) child->anonIndex = anonymous++;
    }
    for (ProcBlock* child = block->firstChild; child; child = child->next)
        AmCollectRefsAndEmitIntfs_AnonMeths(child, inside || IsAmAnonBlock(child));
    if (inside || IsAmAnonBlock(block)) AmCollectInBody(block);
}

// The test on inside is the exact opposite of the one in the anonymous pass, so no body is walked
// by both passes and none is left out.
void AmCollectRefsAndEmitIntfs_Normals(ProcBlock* block, int inside) {
    for (ProcBlock* child = block->firstChild; child; child = child->next)
        AmCollectRefsAndEmitIntfs_Normals(child, inside || IsAmAnonBlock(child));
    if (!inside && !IsAmAnonBlock(block)) AmCollectInBody(block);
}

void AmCollectRefsAndEmitIntfs(ProcBlock* root) {
    // Anonymous bodies go first because they decide what is captured. A plain block's use of its
    // own local needs rewriting only if an anonymous method captured that local, which
    // CapturingBlock can tell only afterwards.
    AmCollectRefsAndEmitIntfs_AnonMeths(root, 0);
    AmCollectRefsAndEmitIntfs_Normals(root, 0);
}

// ---- dead anonymous methods ---------------------------------------------------------------

void AmRemovingDeadBlock(ProcBlock* block) {
    Scope* scope = block->saved.scope;
    if (!actRecEmissionHooks.removeDefEntry) return;
    for (Symbol* s = scope ? scope->symList : nullptr; s; s = s->next) actRecEmissionHooks.removeDefEntry(s, 0);
}

void AmKillDeadBlocks(ProcBlock* block) {
    ProcBlock** link = &block->firstChild;
    ProcBlock* last = nullptr;
    while (ProcBlock* child = *link) {
        if (IsAmAnonBlock(child) && IsNodeRefListEmpty(&child->anonRefs)) {
            // The link stays where it is after an unlink, so the next sibling is tested in its
            // turn. The dropped block's own children disappear with it and are not visited.
            AmRemovingDeadBlock(child);
            *link = child->next;
            continue;
        }
        AmKillDeadBlocks(child);
        last = child;
        link = &child->next;
    }
    // The tail pointer may have pointed into a dropped child, so it is set again: for children A,
    // X, B with X dropped it becomes the address of B's next, and with none left the address of
    // firstChild.
    block->childTail = last ? &last->next : &block->firstChild;
}

// ---- activation records -------------------------------------------------------------------

void AmCreateActRecs(ProcBlock* block) {
    // The record is created before descending, so the records of enclosing blocks exist when a
    // child's is created. Attaching waits until the blocks below have been handled.
    if (block->flags & kBlockNeedsActRec) CreateActivationRecord(block);
    for (ProcBlock* child = block->firstChild; child; child = child->next) AmCreateActRecs(child);
    if (IsAmAnonBlock(block)) AttachAnonMethImpl(block);
}

// ---- the rewrite --------------------------------------------------------------------------

Node* BuildPathToActRec(ProcBlock* block, int count) {
    if (count == 0) {
        if (!block->frameVar) InternalError("D", kDAmMissingFrame);
        return SymNode(block->frameVar);
    }
    if (IsAmAnonBlock(block)) {
        Node* path = SymNode(AnonSelf(block));
        ProcBlock* reached = block->parent;
        // Self already is the parent's record, which covers the first level, so the loop makes
        // count - 1 further steps. With count 3 it follows the parent's link field, then the
        // grandparent's, and ends at the record three levels up.
        for (int level = 1; level < count; ++level) {
            if (!reached || !reached->parentField) InternalError("D", kDAmParentLink);
            path = ActRecIndir(path, reached->parentField);
            reached = reached->parent;
        }
        return path;
    }
    // A block that is not anonymous has no record as Self, so it names the frame local of the
    // outer block directly instead of following link fields.
    ProcBlock* up = block;
    for (int level = 0; level < count && up; ++level) up = up->parent;
    if (!up || !up->frameVar) InternalError("D", kDAmOuterFrame);
    return SymNode(up->frameVar);
}

void RewriteSymbolRefs(ProcBlock* block) {
    const bool generic = IsGenericRootBlock() != 0;
    for (CapturedSymRefs* group = block->symRefs; group; group = group->next) {
        CapturedSymDef* def = group->def;
        if (!def || !def->field) InternalError("D", kDAmMissingField);
        // The distance comes from the levels as parsed: a block at level 3 using a symbol of level
        // 1 needs the record 2 levels up. The symbol's level must therefore still be unchanged
        // here.
        const int count = block->level - def->symbol->level;
        for (NodeRefList* e = &group->refs; e; e = e->next) {
            if (!e->slot) continue;
            // A new path is built for each slot, so no two places in the tree share its nodes.
            Node* path = BuildPathToActRec(block, count);
            Symbol* field = def->field;
            // In a generic root the path's type can be an instance of the record with field
            // symbols of its own, so the field is looked up there by name rather than taken from
            // the definition.
            if (generic) {
                field = ObjFldLookup(NodeTypeOf(path), def->field->hash, def->field->name, symtabState.curUnit);
                if (!field) InternalError("D", kDAmFieldByName);
            }
            *e->slot = ActRecIndir(path, field);
        }
    }
}

void RewriteParentAnonMethRefs(ProcBlock* anon) {
    ProcBlock* parent = anon->parent;
    if (!parent || !parent->frameVar) InternalError("D", kDAmParentFrame);
    TypeRecord* intf = InstantiateIfGenericInProcBlockForMethRefIntf(anon, anon->methRefIntf);
    TypeRecord* iinterface = AmIInterfaceType();
    // Each use calls this again to get its own nodes, as the value goes into several places of the
    // tree.
    auto value = [&] { return MakeFieldCast(AnonValueFromFrame(anon, intf), iinterface); };
    for (NodeRefList* e = &anon->anonRefs; e; e = e->next)
        if (e->slot && *e->slot) *e->slot = value();
    // A direct call calls the interface's method with the interface value in front.
    Symbol* body = anon->anonCalls ? MethRefBodyMethod(intf, anon->methRefIntf) : nullptr;
    // This follows the slot loop so that the callee ends up as the method symbol, even if its slot
    // was just given the interface value. A call with arguments a, b becomes a call of the body
    // method with value, a, b.
    for (Node* entry = anon->anonCalls; entry; entry = entry->op2) {
        Node* call = entry->op1;
        call->op2 = MakeArgNode(value(), call->op2);
        call->op1 = SymNode(body);
    }
    if (IsGenericRootBlock()) AmTypeRewriteAmTree(anon);
}

std::int32_t CalcAmNestedDecLevel(ProcBlock* block) {
    // An anonymous body ends up at level 1, so a routine directly inside it gets 2 and one nested
    // in that routine gets 3. With no anonymous ancestor the saved level is kept.
    std::int32_t steps = 1;
    for (ProcBlock* up = block->parent; up; up = up->parent, ++steps)
        if (IsAmAnonBlock(up)) return 1 + steps;
    return block->saved.decLevel;
}

namespace {

void AmSetScopeLevels(Scope* scope, std::int32_t level) {
    for (Symbol* s = scope ? scope->symList : nullptr; s; s = s->next) s->level = static_cast<std::int8_t>(level);
}

}  // namespace

void AmRewriteTree(ProcBlock* block) {
    // Steps 1 to 3.
    if (block->flags & kBlockNeedsActRec) InstantiateActivationRecord(block);
    if (block->symRefs) RewriteSymbolRefs(block);
    if (IsAmAnonBlock(block)) RewriteParentAnonMethRefs(block);
    // Step 4.
    for (ProcBlock* child = block->firstChild; child; child = child->next) AmRewriteTree(child);
    // Step 5: an anonymous method's body is the method of a unit-level class now.
    if (IsAmAnonBlock(block)) {
        Scope* scope = block->saved.scope;
        AmSetScopeLevels(scope, 1);
        if (scope && scope->resultVar) scope->resultVar->level = 1;
        block->saved.decLevel = 1;
        // The method symbol sits one level outside its body, hence 0 beside the body's 1. The
        // named routines below keep the same distance.
        if (block->implMethod) block->implMethod->level = 0;
        return;
    }
    const std::int32_t level = CalcAmNestedDecLevel(block);
    block->saved.decLevel = level;
    // A body at level 2 gives its routine level 1; a body at level 0 stays at 0 instead of going
    // negative.
    if (block->routine) block->routine->level = static_cast<std::int8_t>(level > 0 ? level - 1 : 0);
    AmSetScopeLevels(block->saved.scope, level);
}
