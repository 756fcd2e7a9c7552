// The entry code of a block with an activation record: the record is created into "$frame" and
// kept alive through "$life", linked to the enclosing block's record, the captured value
// parameters are copied into it, and the captured locals leave the frame for their fields.

#include "activation_records.h"

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "field_access.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "members.h"
#include "method_calls.h"
#include "name_hash.h"
#include "routine_blocks.h"
#include "scanner_state.h"
#include "standard_names.h"
#include "statement_parser.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

ActRecEmissionHooks actRecEmissionHooks{};

namespace {

constexpr std::uint8_t kAeLocalSymFlags = 0x03;

TypeRecord* AeIInterfaceType() {
    Symbol* s = ImportFromSystem(HashName("IInterface"), "IInterface");
    return s && s->kind == kSymType ? s->type : nullptr;
}

// The block's own symbols without the captured local, which now lives in the record.
void AeUnlinkFromScope(Scope* scope, Symbol* sym) {
    if (!scope) return;
    Symbol* last = nullptr;
    for (Symbol** link = &scope->symList; *link; link = &(*link)->next) {
        if (*link == sym) {
            *link = sym->next;
            if (!*link) scope->symTail = last ? &last->next : &scope->symList;
            sym->next = nullptr;
            return;
        }
        last = *link;
    }
}

// The field of a captured symbol as the record's (instantiated) type has it.
Symbol* AeCapturedField(TypeRecord* recordType, TypeRecord* frameType, const CapturedSymDef* def) {
    Symbol* field = def->field;
    if (field && frameType != recordType && rootBlock && rootBlock->rootTypeArgs)
        field = ObjFldLookup(frameType, field->hash, field->name, symtabState.curUnit);
    if (!field) InternalError("D", kDActRecMissingField);
    return field;
}

}  // namespace

Symbol* AddLocal(ProcBlock* block, const char* name, std::uint8_t kind, TypeRecord* type) {
    ProcBlock current{};
    SwapProcBlockState(&current, block);
    Symbol* sym;
    if (name) {
        sym = SymEnterEx(HashName(name), name, 0);
    } else {
        sym = SymEnterEx(0, kUnnamedTempLocal, kEnterNoBucket);
        sym->hash = 0;
    }
    sym->flags = kAeLocalSymFlags;
    sym->kind = kind;
    sym->level = decLevel;
    if (type && type->form == kFormInstantiated) type = InstantiateGenericType(type);
    sym->type = type;
    sym->value = static_cast<std::uint64_t>(scannerState.line);
    SwapProcBlockState(nullptr, &current);
    return sym;
}

Node* AssignStmt(Node* target, Node* value, std::int32_t line) {
    Node* n = MakeAssignStmt(target, value);
    if (n && !IsSymbolLeaf(n)) n->line = line;
    return n;
}

Node* ActRecIndirEx(TypeRecord* fieldType, Node* object, Symbol* field) {
    TypeRecord* objectType = NodeTypeOf(object);
    if (objectType && possibleGenericType[objectType->form] && (objectType->gen.typeParams || objectType->gen.typeArgs))
        return MakeGenericMember(fieldType, object, SymNode(field));
    if (objectType && objectType->form == kFormInstantiated)
        return MakeGenericMember(fieldType, object, SymNode(field));
    Node* n = MakeIndir(object, static_cast<std::int64_t>(static_cast<std::int32_t>(field->value)), fieldType);
    if (TestSymFlagsEx(field, kSymExVolatile)) n->nodeFlags |= kAccessVolatile;
    return n;
}

Node* ActRecIndir(Node* object, Symbol* field) { return ActRecIndirEx(field->type, object, field); }

TypeRecord* InstantiateIfGenericInProcBlock(TypeRecord* type) {
    if (!rootBlock || !rootBlock->rootTypeArgs) return type;
    return InstantiateGenericType(MakeGenericInstType(type, rootBlock->rootTypeArgs, kGenInstToInstantiate));
}

void InstantiateActivationRecord(ProcBlock* block) {
    const std::int32_t line = block->line;
    if (!block->actRecSym || !block->actRecSym->type) InternalError("D", kDActRecMissingField);
    TypeRecord* recordType = block->actRecSym->type;
    TypeRecord* frameType = recordType->gen.typeParams ? InstantiateIfGenericInProcBlock(recordType) : recordType;
    TypeRecord* iinterface = AeIInterfaceType();
    // Step 1.
    block->frameVar = AddLocal(block, kActRecFrameLocal, kSymVar, frameType);
    block->lifeVar = AddLocal(block, kActRecLifeLocal, kSymVar, iinterface);
    if (block->frameVar->level == 0 && actRecEmissionHooks.genLinkSym) {
        actRecEmissionHooks.genLinkSym(block->frameVar);
        actRecEmissionHooks.genLinkSym(block->lifeVar);
    }
    Node* frame = SymNode(block->frameVar);
    // Step 2.
    Symbol* create =
        ObjFldLookup(recordType, stdHashList[kStdNameCreate], stdNameList[kStdNameCreate], symtabState.curUnit);
    if (!create) InternalError("D", kDActRecMissingField);
    Node* entry = AssignStmt(frame, MakeClassMethodCall(frameType, create), line);
    entry = StmtConcat(entry, AssignStmt(SymNode(block->lifeVar), AssCompat(iinterface, frame), line));
    // Step 3.
    ProcBlock* parent = block->parent;
    if (parent && (parent->flags & kBlockNeedsActRec) && !(block->flags & kBlockFinalization)) {
        if (!block->parentField || !block->parentLifeField) InternalError("D", kDActRecMissingField);
        Node* link;
        if (block->flags & kBlockAnonMethod) {
            // The anonymous method's Self is its parent's record.
            Symbol* self = block->routine && block->routine->type ? block->routine->type->proc.params : nullptr;
            if (!self) InternalError("D", kDActRecMissingField);
            link = SymNode(self);
        } else {
            if (block->level < 2 || !parent->frameVar) InternalError("D", kDActRecParentLevel);
            link = SymNode(parent->frameVar);
        }
        entry = StmtConcat(entry, AssignStmt(ActRecIndir(frame, block->parentField), link, line));
        entry = StmtConcat(entry,
                           AssignStmt(ActRecIndir(frame, block->parentLifeField), AssCompat(iinterface, link), line));
    }
    // Step 4.
    for (CapturedSymDef* def = block->symDefs; def; def = def->next) {
        Symbol* field = AeCapturedField(recordType, frameType, def);
        Symbol* sym = def->symbol;
        switch (sym->kind) {
            case kSymVar:
                AeUnlinkFromScope(block->saved.scope, sym);
                if (actRecEmissionHooks.removeDefEntry) actRecEmissionHooks.removeDefEntry(sym, 0);
                if (actRecEmissionHooks.rewriteScopeSymbol) actRecEmissionHooks.rewriteScopeSymbol(sym, field);
                break;
            case kSymValParam:
                entry = StmtConcat(entry, AssignStmt(ActRecIndir(frame, field), SymNode(sym), line));
                break;
            default: InternalError("D", kDActRecCapturedKind);
        }
    }
    // Step 5.
    block->tree = StmtConcat(entry, block->tree);
}
