#pragma once
// Identifiers turned into values, calls, type references, constants or statements: the lookup
// with the implicit member access through Self and enclosing types, the designator step by the
// symbol's kind, type names with their casts and members, unit and namespace qualifiers, and the
// postfix ( [ ^ . on a value in the operator loop. A designator of procedural type is called
// unless the parse point wants the routine itself.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// What the designators need of method calls, standard routines, Variant dispatch, closures and
// generics, built elsewhere. Each hook may be null; the comment says what is done then.
struct DesignatorHooks {
    // Whether a procedural designator is called although the context wants a procedural value
    // (null: yes before "(", before "[" "." "^" and, in contexts other than 26 and 27, before a
    // binary operator, the last two outside the evaluator).
    int (*doCallAnyWay)(std::uint8_t context);
    // The result variable a function's name stands for before ":=", "[" or "." inside it
    // (null, or a null answer: the name is the routine).
    Node* (*returnValue)(Symbol* routine);
    // A standard routine with its arguments (null: the arguments in parentheses parsed and a
    // standard-routine call node, kind 172, of no type).
    Node* (*callStdProc)(Symbol* routine);
    // A class or static method called through its type, and an object type's method called
    // without instance (null: a plain call of the method).
    Node* (*makeClassMethodCall)(TypeRecord* type, Symbol* method);
    Node* (*makeInheritedMethodCall)(TypeRecord* type, Symbol* method);
    // A class method bound to a class reference as a closure (null: the method symbol).
    Node* (*constructClosure)(Symbol* method, Node* classReference);
    // At "[" after a Variant, and at "." after a Variant or late-bound interface (null: E2015 and
    // the error node, the bracketed list or the member name skipped).
    Node* (*parseVariantArrayAccess)(Node* value);
    Node* (*parseVariantDispatch)(Node* value, std::uint8_t context);
    // At "<" or "." after an identifier: the generic type instance named there, the look-ahead
    // accepted; null when none is named (null hook: none).
    Symbol* (*genericTypeLookAhead)();
    // A dynamic array of the type parameter's argument made by "Create" (null: the error node
    // after E2015).
    Node* (*genericDefaultConstructor)(TypeRecord* typeParam);
    // Inside a generic body: the member of the self-instance of the generic type whose body is
    // compiled standing for a member of the generic type (null, or a null answer: the member).
    Symbol* (*getInstantiatedMember)(TypeRecord* flavor, Symbol* member);
    // Records that an anonymous method's body uses the designator (null: nothing recorded).
    void (*anonMethShouldCapture)(Node* designator);
};
extern DesignatorHooks designatorHooks;

// Set while the plain form of a standard routine's call reads its arguments: a type name is an
// argument as it stands.
extern int typeNamesAsArguments;

// Whether a procedural designator is called here: not before ":=", and in the procedural-value
// and address contexts (12, 26) only when DoCallAnyWay says so.
bool CallPermitted(std::uint8_t context);
int DoCallAnyWay(std::uint8_t context);

// A procedural value: of a procedure type, or of an instance of a generic procedure type.
bool IsProceduralType(TypeRecord* type);
// A method-reference value: an interface with the method-reference mark.
bool IsMethodRefType(TypeRecord* type);
// The procedure type of a procedural value's type, or null.
TypeRecord* ProceduralTypeOf(TypeRecord* type);
// The call without arguments of a procedural designator; an argument list in parentheses that
// follows is read.
Node* CallDesignator(Node* designator);

// A method, constructor or destructor with type parameters of its own, or an overloaded one or an
// overload set with a generic candidate.
bool IsGenericMethodSymbol(Symbol* symbol);
// At "<" after a generic method's name: the instance named by the type arguments read there;
// otherwise the symbol unchanged.
Symbol* ReadExplicitTypeArgs(Symbol* symbol, std::uint8_t context);

// What Qualifier.Name names (a unit's or namespace's name before the dot): a namespace's unit or
// inner namespace, or the unit's symbol imported for use; null once the error is reported.
Symbol* QualifiedName(Symbol* qualifier, std::uint8_t hash, const char* name);

// The identifier at the current token looked up and turned into its designator; *finished set
// when Expr returns the node as it stands (a type where a type is wanted, a labelled statement).
Node* IdentifierDesignator(std::uint8_t context, bool* finished);
// A symbol already looked up (foundOutside: found as a member of an enclosing type) through the
// member step and the designator step.
Node* SymbolDesignator(Symbol* symbol, std::uint8_t context, std::uint8_t foundOutside, bool* finished);
// The designator step repeated on a node until it is a value.
Node* DesignatorStep(Node* node, std::uint8_t context, bool* finished);
// A type name: checks, compatibility renames, a cast, a member, or the type as a value.
Node* TypeDesignator(Symbol* typeSym, std::uint8_t context, bool* finished);
// After "T.": the member of the type (the dot is current).
Node* TypeQualifiedMember(TypeRecord* type, bool designatorIsSelf, std::uint8_t context, bool* finished);
// The postfix ( [ ^ or . at the current token applied to the value.
Node* PostfixOperation(Node* value, std::uint8_t context);

// Installs the identifier, designator and postfix hooks of the expression parser.
void InstallDesignators();

// Internal-error numbers (tag "E").
enum : int {
    kEDesignatorNoProcType = 1370,
    kEDesignatorKind = 1371,
    kEDesignatorContainer = 1372,
    kEDesignatorReal48 = 1373,
    kEDesignatorTObject = 1374,
};
