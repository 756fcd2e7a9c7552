#pragma once
// Class and old-style object types: the parser of a class or object body from the token after
// CLASS or OBJECT to its END (directives, forward declaration, ancestor, implemented interfaces,
// member sections and their visibility words), the making of the type record, the checks on an
// ancestor, and what a class takes over from its ancestor.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Class flags of classes and object types (the class flag word).
enum : std::uint32_t {
    kClassFlagTypeInfo = 0x01,  // $M+: published members get run-time type information
    kClassFlagAbstract = 0x04,
    kClassFlagHasInterfaces = 0x10,
    kClassFlagVmtEmitted = 0x100,
    kClassFlagNativeCppInterfaces = 0x8000,
};

// An abstract method found by the abstract-method enumeration: the class enumerated, the type
// that declares the method, the method.
using AbstractMethodCallback = void (*)(TypeRecord* classType, TypeRecord* declaringType, Symbol* method);

// What class parsing needs of the parsers and emitters built elsewhere. Each hook may be null;
// the comment says what happens then.
struct ClassTypeServices {
    // Finishes the pending automation entries and resets the automation dispatch-id counter
    // before a class body. Null: nothing.
    void (*startAutomation)();
    // Raises the automation dispatch-id counter to the highest id the ancestor chain uses.
    // Null: nothing.
    void (*inheritDispIds)(TypeRecord* ancestor);
    // Copies the methods and properties of the class helpers in force for the ancestor into a
    // new class. Null: nothing.
    void (*addHelperMethods)(TypeRecord* type);
    // Counts the abstract methods a class leaves without implementation, calling back for each.
    // Null: EnumAbstractMethods of the expression analyser.
    std::int32_t (*enumAbstractMethods)(TypeRecord* classType, AbstractMethodCallback callback);
    // Emits a body that raises the abstract-method error for an abstract method's routine.
    // Null: nothing.
    void (*genAbstractStub)(Symbol* routine);
};
extern ClassTypeServices classTypeServices;

// fragmentState: 0 an ordinary declaration, 2 the continuation of a class declared as a
// fragment (1 once a fresh class continues it). form: 8 a class, 21 an object type.
TypeRecord* ParseObjectType(Symbol* typeSym, Symbol* alias, std::uint8_t form, int fragmentState, Symbol* typeParams);

// A new open class (form 8) or object type (form 21) named by typeSym.
TypeRecord* MakeObjectType(Symbol* typeSym, std::uint8_t form);

// The ancestor when it may be one for type: of the same form, neither incomplete nor open;
// else reported and null.
TypeRecord* VerifyAncestorType(TypeRecord* type, TypeRecord* ancestor);

// No class name is refused as an ancestor.
int IsSpecialClassName(TypeRecord* type);

// Makes ancestor (null: none) the ancestor of type and gives type what it inherits: sizes,
// slots, counters and flags.
void SetAncestor(TypeRecord* type, TypeRecord* ancestor);

// The comma-separated interface names after the ancestor, up to ")".
void ParseInterfaces(TypeRecord* classType);

// Installs ParseObjectType as the parser of classes and object types in type sections and of
// those written in place, and the abstract-stub generation of complete classes.
void InstallClassTypeParsers();
