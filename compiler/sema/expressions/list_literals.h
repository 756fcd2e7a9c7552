#pragma once
// Bracketed lists whose meaning is known only where they are used: kept as untyped list literals
// (kind 201 of the void type, the items in argument cells), then made a set, a dynamic array, an
// open array or an array of const by their consumer.

#include <cstdint>

struct Node;
struct TypeRecord;

// A kind-201 node whose type is still void.
bool IsUntypedListLiteral(const Node* e);
// At "[": the items up to and including "]" as an untyped list literal, or at once its set when
// an item is a range. Items are parsed with context 12 when context has bit 0x08, else 11.
Node* ParseListLiteral(std::uint8_t context);
// The set of the literal's items, by the set constructor's element rules.
Node* ListLiteralToSet(Node* list);
// The element type the literal would have as a set; null for an empty literal.
TypeRecord* ListLiteralElementType(Node* list);
// The dynamic array of type d built from the literal (nil for an empty one): a temporary
// allocated to the item count, the items stored in order, the temporary as the value.
Node* AssCompatDynArrayListLiteral(TypeRecord* d, Node* list);
// 1 when every item may be assigned to the element type of the array type (or its dynamic
// array); 1 for an empty literal.
int IsAssCompatDynArrayListLiteral(TypeRecord* arrayType, Node* list);
// 1 when the literal can be passed for a formal of the type: a set whose element type every item
// fits, an array of const, or an array or dynamic array whose elements every item may be
// assigned to.
int ListLiteralFits(TypeRecord* formal, Node* list);
// first with second's items appended.
Node* ConcatListLiteral(Node* first, Node* second);
// After overload resolution: every untyped list literal among the arguments converted for its
// formal of the chosen routine type, or replaced by the error node when none was chosen.
void NormalizeListLiteralArgs(Node* arguments, TypeRecord* routineType);
// The call building hooks for list-literal arguments, unless a user installed others.
void InstallListLiteralHooks();

// Internal-error numbers (tag "E").
enum : int {
    kEListLiteralFormal = 1332,
    kEListLiteralNoTVarRec = 1333,
};
