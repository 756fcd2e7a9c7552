#pragma once
// Member lists of classes, object types, records and helpers: the run of methods, constructors,
// destructors, properties, class members, class variables and class operators inside one member
// section, each declared with its routine type, binding, slot and directives and entered in its
// type.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Declaration flags of structured types (the type flag word) kept by the member lists.
enum : std::uint16_t { kTypeHasClassInitializer = 0x400 };
// Class flags the member lists read.
enum : std::uint32_t { kClassFlagSealed = 0x40 };

// What the member lists need of the parsers built elsewhere. Each hook may be null; the comment
// says what happens then.
struct MethodListServices {
    // A property from the token after its name; returns 1 when it redeclares an inherited
    // property. Null: the declaration is passed over to its ";" (and a DEFAULT with its own ";").
    int (*property)(Symbol* property, TypeRecord* type, std::int32_t line);
    // A method-resolution clause at the name after PROCEDURE or FUNCTION of a type that
    // implements interfaces, for a member of the kind and routine flags the heading began;
    // returns 1 when it applied and was consumed. Null: never applies.
    int (*methodResolution)(TypeRecord* type, std::uint8_t kind, std::uint32_t routineFlags);
    // Checks a class operator's parameters against the operator's rules. Null: nothing.
    void (*verifyOperatorParams)(Symbol* method, TypeRecord* type);
    // The automation entry of a method in an automated section; hasDispId tells whether a
    // DISPID gave dispId. Null: nothing.
    void (*autoMethod)(Symbol* method, TypeRecord* type, int hasDispId, std::int32_t dispId);
    // Whether a private member of a type (a method, property or field) may be kept for extended
    // run-time type information, which exempts it from the never-used hint. Null: none is.
    int (*extendedRttiCandidate)(Symbol* member, TypeRecord* container);
    // Checks a method's custom attributes once it is entered. Null: nothing.
    void (*checkAttributes)(Symbol* method);
};
extern MethodListServices methodListServices;

// Parses members from the current token with the section's visibility up to the first token
// that starts none, which is left to the caller.
void MethodList(TypeRecord* type, std::uint8_t visibility);

// Puts the hidden "." flag parameter in front of the parameters of an instance constructor of a
// class, a class helper or an object (the allocation flag; an object's takes the VMT) or an
// instance destructor of a class or a class helper (the outermost flag). Other routines keep
// their parameters. Declarations and the implementations that repeat their parameters both call
// it, so that their lists match.
void AddHiddenCtorDtorParam(TypeRecord* owner, TypeRecord* rt, std::uint8_t kind, std::uint32_t routineFlags);

// Installs MethodList as the member-list parser of records.
void InstallMethodLists();
