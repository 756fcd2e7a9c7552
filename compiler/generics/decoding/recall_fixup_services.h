#pragma once
// What the recall fix-ups need of the standard routines: the node makers that answer a type
// question, or build an initialisation, an allocation or a release, once the type is known. Each
// takes the argument and the routine symbol of the node it replaces (null: System's symbol of the
// routine's name). Null: that standard routine's node stays as it was recorded.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

struct RecallFixUpServices {
    Node* (*defaultValue)(TypeRecord* type, Symbol* typeSym, Symbol* routine);
    Node* (*sizeOfValue)(Node* argument, Symbol* routine);
    Node* (*typeInfoValue)(TypeRecord* type, Node* argument, Symbol* routine);
    // Initialize (67) or Finalize (68) of the value at the address, of count elements when given.
    Node* (*initializeValue)(std::uint8_t routineNumber, Node* address, TypeRecord* type, Node* count, Symbol* routine);
    Node* (*assignedValue)(Node* argument, Symbol* routine);
    Node* (*classTypeValue)(Node* argument, Symbol* routine);
    Node* (*vmtPtrOffsetValue)(Symbol* typeSym, Symbol* routine);
    Node* (*newMemValue)(Node* pointer, Symbol* routine);
    Node* (*disposeMemValue)(Node* pointer, Symbol* routine);
    Node* (*isConstValue)(Node* argument, Symbol* routine);
    Node* (*isManagedType)(Node* argument, Symbol* routine);
    Node* (*hasWeakRef)(Node* argument, Symbol* routine);
    Node* (*typeKind)(Node* argument, Symbol* routine);
};
extern RecallFixUpServices recallFixUpServices;
