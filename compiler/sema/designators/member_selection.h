#pragma once
// A member named after a dot, or reached through a with scope, given meaning by its kind: a
// variable or constant as it stands, a class variable through its storage, a field of the
// instance, a method handed to the method-call parser, a property through its accessors.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// The member applied to the instance (null: none, a member of the current class; a class's VMT
// symbol as a leaf stands for the class itself). An instance with side effects is still
// evaluated before a variable, constant or class variable: a sequence (kind 203) of both.
Node* ApplyDot(Node* instance, Symbol* member, std::uint8_t context);

// The result, after the instance when the instance has side effects: a sequence (kind 203) of
// both that keeps the result's value flags.
Node* KeepInstanceSideEffects(Node* instance, Node* result);

// The member of type that stands for member: through each constraint of a type parameter in
// turn; in a generic instance's generic type, the instance's type arguments coming back in
// *replaceList; else FindMember. *foundType gets the type searched (may be null for either out).
Symbol* ExprFindMember(TypeRecord* type, Symbol* member, TypeRecord** foundType, TypeReplaceList** replaceList);

// The argument list first with second linked after its last cell; second alone when first is
// null.
Node* ConcatArgs(Node* first, Node* second);

// What member selection needs of the method-call parser built later. Each may be null; the
// comment says what is done then.
struct MemberSelectionHooks {
    // A method, constructor, destructor, forward or overload set named after a dot, with its
    // instance (null: the member as a leaf).
    Node* (*parseDotMethod)(Node* instance, Symbol* method, std::uint8_t context);
    // A dispatch-interface property's call redirected to late binding (null: the call as built).
    Node* (*makeIDispatchCall)(Node* call);
};
extern MemberSelectionHooks memberSelectionHooks;

// Installs what the analyser's start-up gives the symbol tables and the casts: the setter
// search of overloaded accessors and the property reads of implementing properties.
void InstallMemberSelection();

// Internal-error numbers (tag "E").
enum : int {
    kEApplyDotKind = 1390,
    kEPropertyAccessorKind = 1391,
    kEPropertyWriterType = 1392,
    kEPropertySlotOwner = 1393,
};
