// The type rewrite of anonymous methods inside generic routines: a walk with only a transform over
// the bodies, remembering every rewritten type in front of the parent's type-replace list.

#include "anonymous_type_rewrite.h"

#include "attributes.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_routine_instances.h"
#include "instantiation_entry_points.h"
#include "member_correspondence.h"
#include "node_references.h"
#include "routine_blocks.h"
#include "section_services.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

bool AmIsMemberRoutine(const Symbol* s) {
    return s->kind == kSymProc || s->kind == kSymForwardProc || s->kind == kSymMethod || s->kind == kSymConstructor ||
           s->kind == kSymDestructor;
}

// The type declaring a routine or method: the container of its procedure type.
TypeRecord* AmDeclaringTypeOf(const Symbol* s) {
    if (!AmIsMemberRoutine(s) || !s->type || s->type->form != kFormProcedure) return nullptr;
    return s->type->outerType;
}

// The form is checked before gen is read, because not every form of type can carry type arguments.
// Null means the routine has none.
TypeList* AmRoutineTypeArgs(const Symbol* s) {
    if (!s->type || !possibleGenericType[s->type->form]) return nullptr;
    return s->type->gen.typeArgs;
}

// The memo list is the walk's user data, which AmTypeRewriteNode casts back. With the tree's own
// address as the first slot, a body that is a single symbol leaf can be replaced too.
void AmTypeRewriteBody(ProcBlock* block, TypeReplaceList** memo) {
    if (!block->tree) return;
    NodeRefList root;
    InitNodeRefList(&root, &block->tree);
    VisitNodeRefs(memo, nullptr, AmTypeRewriteNode, nullptr, nullptr, &root);
}

}  // namespace

TypeRecord* AmTypeRewriteLookupType(TypeReplaceList** memo, TypeRecord* type) {
    TypeReplaceRec* rec = FindTypeReplaceRec(*memo, type);
    return rec ? TypeReplaceRecType(rec) : nullptr;
}

void AmTypeRewriteAddType(TypeReplaceList** memo, TypeRecord* oldType, TypeRecord* newType) {
    // Unchanged types are not recorded, so a null lookup can also mean a type that was examined
    // before and stayed the same.
    if (oldType == newType) return;
    auto* rec = static_cast<TypeReplaceRec*>(ExprAllocAlignedZ(sizeof(TypeReplaceRec)));
    rec->oldType = CanonicalReplaceType(oldType);
    rec->newType = newType;
    rec->next = *memo;
    *memo = rec;
}

// The result is the original list itself when no element changed, and callers compare pointers to
// learn that. With T replaced by X, the list T, Integer gives a new list X, Integer, while a list
// of Integer alone comes back as it was. An empty list gives null.
TypeList* AmTypeRewriteTypeList(TypeReplaceList** memo, TypeList* types) {
    bool changed = false;
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (TypeList* e = types; e; e = e->next) {
        TypeRecord* t = AmTypeRewriteType(memo, e->type);
        changed |= t != e->type;
        *tail = NewTypeList(t);
        tail = &(*tail)->next;
    }
    return changed ? head : types;
}

// Only an instance, with both arguments and a generic type, is rebuilt here. Its arguments are
// rewritten first, so an instance nested inside another is replaced from the inside out.
TypeRecord* AmTypeRewriteMaybeRewriteGenericType(TypeReplaceList** memo, TypeRecord* type) {
    if (!possibleGenericType[type->form] || !type->gen.typeArgs || !type->gen.genericType) return type;
    TypeList* args = AmTypeRewriteTypeList(memo, type->gen.typeArgs);
    if (args == type->gen.typeArgs) return type;
    TypeRecord* instance = MakeGenericInstType(type->gen.genericType, args, 1);
    return InstantiateGenericType(instance);
}

TypeRecord* AmTypeRewriteType(TypeReplaceList** memo, TypeRecord* type) {
    if (!type) return nullptr;
    if (TypeRecord* known = AmTypeRewriteLookupType(memo, type)) return known;
    TypeRecord* result = AmTypeRewriteMaybeRewriteGenericType(memo, type);
    // Arrays and pointers are rebuilt from their element or target type, and only if that changed:
    // with T replaced by X, a pointer to T becomes a new pointer to X. An instance whose arguments
    // stayed the same is left alone.
    if (result == type && !(possibleGenericType[type->form] && type->gen.typeArgs)) {
        if (type->form == kFormArray) {
            TypeRecord* element = AmTypeRewriteType(memo, type->arr.elementType);
            if (element != type->arr.elementType) result = NewOpenArray2(element, type->arr.indexType);
        } else if (type->form == kFormPointer) {
            TypeRecord* target = AmTypeRewriteType(memo, type->ptr.baseType);
            if (target != type->ptr.baseType) {
                result = NewPointerType(target, nullptr);
                if (type->typeSym) {
                    // The new pointer type gets a cloned type symbol, because a type symbol refers
                    // to one type and the original must go on naming the old one.
                    Symbol* copy = CloneSymbol(type->typeSym);
                    copy->type = result;
                    result->typeSym = copy;
                    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(copy);
                }
            }
        }
    }
    AmTypeRewriteAddType(memo, type, result);
    return result;
}

Symbol* AmFindCorrespondingMember(Symbol* member, TypeRecord* typeA, TypeRecord* typeB) {
    return FindCorrespondingMemberSym(member, typeA, typeB);
}

// A generic routine can change through its own type arguments, its declaring type or both. If
// neither changed, the same symbol is returned and no new instance is requested.
Symbol* AmTypeRewriteGenericProc(TypeReplaceList** memo, Symbol* routine) {
    Symbol* generic = GetOrgGenericMethod(routine);
    if (!generic) return routine;
    TypeList* args = AmRoutineTypeArgs(routine);
    TypeList* newArgs = AmTypeRewriteTypeList(memo, args);
    TypeRecord* declaring = AmDeclaringTypeOf(generic);
    TypeRecord* newDeclaring = declaring ? AmTypeRewriteType(memo, declaring) : nullptr;
    if (newArgs == args && newDeclaring == declaring) return routine;
    // The generic method is first moved to its counterpart in the rewritten declaring type and
    // then instantiated with the new arguments. Without a counterpart the old generic is used.
    if (newDeclaring != declaring)
        if (Symbol* m = AmFindCorrespondingMember(generic, declaring, newDeclaring)) generic = m;
    return InstantiateGenericProc(generic, newArgs);
}

Symbol* AmTypeRewriteSym(TypeReplaceList** memo, Symbol* symbol) {
    // Members are handled by their declaring type before the switch on kind. One without type
    // arguments of its own is exchanged for the corresponding member, or kept if there is none.
    if (TypeRecord* declaring = AmDeclaringTypeOf(symbol)) {
        if (GetOrgGenericMethod(symbol) && AmRoutineTypeArgs(symbol)) return AmTypeRewriteGenericProc(memo, symbol);
        TypeRecord* rewritten = AmTypeRewriteType(memo, declaring);
        if (rewritten == declaring) return symbol;
        Symbol* m = AmFindCorrespondingMember(symbol, declaring, rewritten);
        return m ? m : symbol;
    }
    switch (symbol->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymAbsolute:
        case kSymConst:
        // The type is changed in the symbol itself, so the declaration and the other uses of the
        // symbol see the new type as well.
        case kSymTypedConst: symbol->type = AmTypeRewriteType(memo, symbol->type); return symbol;
        case kSymClassVmt: {
            TypeRecord* rewritten = AmTypeRewriteType(memo, symbol->type);
            if (rewritten == symbol->type) return symbol;
            if (!rewritten || rewritten->form != kFormClassRef || !rewritten->ref.classType)
                InternalError("D", kDAmTypeRewriteVmt);
            // The leaf must refer to the rewritten class, so its own VMT symbol replaces the old
            // one instead of the old symbol getting a new type.
            return rewritten->ref.classType->st.cls.vmtSym;
        }
        case kSymType: {
            TypeRecord* rewritten = AmTypeRewriteType(memo, symbol->type);
            if (rewritten == symbol->type) return symbol;
            if (!rewritten || !rewritten->typeSym) InternalError("D", kDAmTypeRewriteTypeSym);
            return rewritten->typeSym;
        }
        default: return symbol;
    }
}

Node* AmTypeRewriteNode(void* memo, Node* node) {
    auto** list = static_cast<TypeReplaceList**>(memo);
    // Other nodes keep their identity and get just a new type, where null stays null. A symbol
    // leaf may have to become a leaf for a different symbol, so it is made again.
    if (!IsSymbolLeaf(node)) {
        node->type = AmTypeRewriteType(list, node->type);
        return node;
    }
    return SymNode(AmTypeRewriteSym(list, NodeSym(node)));
}

void AmTypeRewriteAmSubtree(ProcBlock* block, TypeReplaceList** memo) {
    // A nested anonymous method is left out because AmRewriteTree reaches it later and starts a
    // rewrite of its own, with the list of its own parent.
    for (ProcBlock* child = block->firstChild; child; child = child->next)
        if (!(child->flags & kBlockAnonMethod)) AmTypeRewriteAmSubtree(child, memo);
    AmTypeRewriteBody(block, memo);
}

void AmTypeRewriteAmTree(ProcBlock* anon) {
    if (!anon->parent) return;
    // The list belongs to the parent, so types rewritten for one anonymous method are found again
    // for its siblings. A block without a parent has no such list and is left as it is.
    AmTypeRewriteAmSubtree(anon, &anon->parent->replaceList);
}
