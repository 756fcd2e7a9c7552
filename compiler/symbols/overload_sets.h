#pragma once
// Overload chains of routines and methods, overload sets built by lookups, entering methods into
// their type under the overload rules, chains of default array properties, walking and counting
// declared parameters, comparing parameter lists and results, and interface lists.

#include <cstdint>

struct InterfaceList;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// Variants of overload-set nodes (the node's flags).
enum : std::uint8_t {
    kOverloadOrdinary = 0,
    kOverloadGenericStub = 1,
    kOverloadProperty = 32,
};

// Option of AddOverloadEx: add a definition entry when reference information is on.
constexpr std::uint32_t kAddOverloadDefEntry = 0x01;

Symbol* MakeOverloadSym(Symbol* previous, Symbol* member, std::uint8_t variant, TypeReplaceList* replaceList);
Symbol* ConcatOverload(Symbol* set, Symbol* routine, TypeReplaceList* replaceList);
Symbol* AddOverloadEx(Symbol* first, TypeRecord* routineType, std::uint32_t options);

Symbol* NextOverloadG(TypeReplaceList** replaceList, Symbol* sym);
Symbol* NextOverload(Symbol* sym);
Symbol* FindBaseClassMethod(TypeReplaceList** replaceList, TypeRecord* type, Symbol* method);
Symbol* FindMatchingMethod(Symbol* sym, TypeRecord* routineType);
Symbol* FindMatchingMethodDeepG(TypeReplaceList** replaceList, Symbol* sym, TypeRecord* routineType);
Symbol* FindMatchingMethodDeep(Symbol* sym, TypeRecord* routineType);

void EnterMethod(TypeRecord* type, Symbol* method, std::int32_t line);

Symbol* MakeGenericMethodStub(Symbol* method, TypeReplaceList* replaceList);

void AddIndexerOverload(TypeRecord* type, Symbol* property);
Symbol* ConcatOverloadedProperty(Symbol* list, Symbol* property, TypeReplaceList* replaceList);
Symbol* MakeOverloadedPropertyList(TypeRecord* type, Symbol* property);

// What the property accessors need of expressions and overload resolution. Each may be null:
// then no temporary arguments are made and an overloaded accessor stays unresolved.
struct Node;
struct OverloadServices {
    // An argument node over a temporary parameter symbol (var parameters) or a constant.
    Node* (*symbolArgument)(Symbol* temporary);
    // Resolves the overloaded member as a reader (mode 8) against the arguments.
    Symbol* (*resolveOverloadEx2)(Symbol* member, Node* arguments, int mode, TypeRecord* valueType);
    // The setter among the overloaded member's candidates for the arguments and value type.
    Symbol* (*findOverloadedPropSetter)(Symbol* member, Node* arguments, TypeRecord* valueType);
};
extern OverloadServices overloadServices;
// Mode of FindPropAccessor.
enum : int { kPropReader = 0, kPropWriter = 1 };
Symbol* FindPropAccessor(TypeRecord* type, Symbol* property, int mode, Symbol* accessor);
Node* GenTempProcArgs(TypeRecord* routineType, std::int32_t* count);
void UnlinkSymbolFromOverloadList(TypeRecord* routineType, Symbol* sym);
Symbol* ReverseSymHashList(Symbol* chain);

Symbol* FirstFormalArg(TypeRecord* routineType);
Symbol* NextFormalArg(Symbol* param);
std::int32_t CountFormalArgs(TypeRecord* routineType);
void CountParameters(TypeRecord* routineType);

bool IdenticalParListsG(TypeRecord* left, TypeRecord* right, TypeReplaceList* leftReplace,
                        TypeReplaceList* rightReplace);
bool IdenticalParLists(TypeRecord* left, TypeRecord* right);
bool IdenticalResultType(TypeRecord* left, TypeRecord* right);

// Interface lists: nodes {next, type} in the heap zone, newest first.
struct InterfaceList {
    InterfaceList* next;
    TypeRecord* type;
};
bool InsertTypeIfNot(InterfaceList** list, TypeRecord* type);
bool MakeInterfaceListOfAggregateType(InterfaceList** list, TypeRecord* type, TypeRecord* stopType,
                                      TypeReplaceList* replaceList);
bool MakeInterfaceList(InterfaceList** list, TypeRecord* type, TypeRecord* stopType);

// Internal-error numbers (tag "SY").
enum : int {
    kSyNullFormalArg = 5356,
    kSyParameterCount = 6072,
    kSyInterfaceAncestorInstance = 6156,
    kSyBaseMethodInstance = 6283,
    kSyOverloadOwnerInstance = 6878,
    kSyPropertyAncestorInstance = 5891,
};
