#pragma once
// Types inside the anonymous methods of a generic routine: the activation records and interfaces
// are generic over parameters of their own, so once an anonymous method's body is a method of its
// enclosing record every type in it that mentions the routine's type parameters is re-expressed
// over the record's parameters. Rewritten types are remembered in the type-replace list of the
// anonymous method's parent, so each type is rewritten once and every copy meets the same result.

#include "type_replace_lists.h"

struct Node;
struct ProcBlock;

// Rewrites the types of the anonymous method's body and of the bodies of its non-anonymous
// descendants (children first).
void AmTypeRewriteAmTree(ProcBlock* anon);
void AmTypeRewriteAmSubtree(ProcBlock* block, TypeReplaceList** memo);
// The walk's transform: a tree node gets its type rewritten in place; a symbol is rewritten or
// replaced by its counterpart over the rewritten types.
Node* AmTypeRewriteNode(void* memo, Node* node);
Symbol* AmTypeRewriteSym(TypeReplaceList** memo, Symbol* symbol);
TypeRecord* AmTypeRewriteType(TypeReplaceList** memo, TypeRecord* type);
// The list rewritten (a new list) when any of its types changes; else the list itself.
TypeList* AmTypeRewriteTypeList(TypeReplaceList** memo, TypeList* types);
// A type with type arguments over rewritten arguments: the new instance, or the type itself.
TypeRecord* AmTypeRewriteMaybeRewriteGenericType(TypeReplaceList** memo, TypeRecord* type);
// An instance of a generic routine over rewritten arguments (and declaring type).
Symbol* AmTypeRewriteGenericProc(TypeReplaceList** memo, Symbol* routine);
TypeRecord* AmTypeRewriteLookupType(TypeReplaceList** memo, TypeRecord* type);
void AmTypeRewriteAddType(TypeReplaceList** memo, TypeRecord* oldType, TypeRecord* newType);
Symbol* AmFindCorrespondingMember(Symbol* member, TypeRecord* typeA, TypeRecord* typeB);

// Internal-error numbers (tag "D").
enum : int {
    kDAmTypeRewriteVmt = 4670,
    kDAmTypeRewriteTypeSym = 4671,
};
