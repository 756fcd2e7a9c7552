#pragma once
// What the type, constant and resource-string sections need of the parsers and emitters that
// sit above them: the structured-type parsers of named declarations, generic parameter lists,
// custom attributes, type information and class tables, typed-constant data, the unit's routine
// list and the data emitter. Each hook may be null; the sections then do what is stated beside
// it.

#include <cstdint>

struct Symbol;
struct TypeRecord;

struct SectionServices {
    // Named class and object types (form 8 or 21), from the token after the word; a symbol that
    // already has a type is completed. Null: class bodies are reported and skipped (a forward
    // declaration is still made).
    TypeRecord* (*objectType)(Symbol* typeSym, Symbol* alias, std::uint8_t form, int fragmentState, Symbol* typeParams);
    // Named records, from the token after the word. Null: reported and skipped.
    TypeRecord* (*recordType)(Symbol* typeSym, Symbol* alias, int anonymous, int fragmentState, Symbol* typeParams);
    // Interfaces and dispinterfaces, from the token after the word; alias: the enclosing type's
    // member of a nested declaration, or null. Null: reported and skipped (a forward declaration
    // is still made).
    TypeRecord* (*interfaceType)(Symbol* typeSym, Symbol* alias, int dispinterface, Symbol* typeParams);
    // Class helpers (form 8) and record helpers (form 20), from the token after HELPER. Null:
    // reported and skipped.
    TypeRecord* (*helperType)(Symbol* typeSym, Symbol* alias, std::uint8_t form, Symbol* typeParams);
    // The generic parameter list from the token after "<" up to the closing ">" (not consumed),
    // with their constraints; null when malformed. A parameter named like the declared item is
    // refused. Null hook: the names are counted and the declaration has no parameters of its own.
    Symbol* (*parseTypeParams)(std::uint8_t hash, const char* declaredName, int constraintsAllowed);

    // Custom attributes at "[", kept pending for the next declaration. Null: skipped to "]".
    void (*parseCustomAttributes)();
    // Attaches the pending attributes to a declared symbol: moved to it, or (copy non-zero)
    // copies attached while they stay pending for the names that follow.
    void (*attachPendingAttributes)(Symbol* sym, int copy);
    // Reports pending attributes that no declaration took, and forgets them.
    void (*flushPendingAttributes)();
    // Checks the attributes of a declared symbol; for a type also attaches the attribute-usage
    // attribute.
    void (*verifyAttributes)(Symbol* sym);
    // The pseudo generic record of the generic method whose body declares types: a record type
    // carrying the parameters of the container and the method. Null hook: the parameters of the
    // type around are inherited as elsewhere.
    TypeRecord* (*createPseudoGenericMethodRec)(TypeRecord* container);
    // Generic instances still waiting for their body are instantiated; non-zero when any was.
    int (*flushPendingGenInstTypes)();

    // Type information of a declared type.
    void (*genTypeInfo)(Symbol* typeSym);
    // Virtual method table and class data of a complete class, object or helper; its size
    // aligned after it.
    void (*emitVmt)(TypeRecord* type);
    void (*alignClassSize)(TypeRecord* type);
    // Abstract-method stubs of a class or object type.
    void (*genAbstractStubs)(TypeRecord* type);

    // Writes the data of a typed constant from the initialiser at "=". Null: the initialiser is
    // skipped to the ";" that ends it.
    void (*initialize)(Symbol* owner, Symbol* member, Symbol* sym, std::int32_t line);
    // Appends a symbol to the unit-level routine list.
    void (*appendUnitRoutine)(Symbol* sym);

    // The data emitter: the stretch of a section that holds a symbol's data, the buffer position, a pointer-sized
    // zero, a relocation at a position.
    void (*genSegmentStart)(Symbol* sym, std::int32_t section, std::uint8_t alignCode);
    void (*genSegmentEnd)();
    std::int32_t (*bufferPosition)();
    void (*genNilPointer)();
    void (*genFixupAt)(std::uint8_t kind, Symbol* target, std::int32_t position);
    // Number of the initialised-data section.
    std::int32_t dataSection;
    // A pointer-sized integer (8 bytes for the x64 target, 4 for x86), little-endian.
    void (*genIntPtr)(std::int64_t value);
    // Number of the read-only constant section.
    std::int32_t readOnlySection;
};
extern SectionServices sectionServices;

// Relocation kind of a pointer-sized absolute address in data.
#ifdef QX_TARGET_X86
constexpr std::uint8_t kFixupAbsoluteAddress = 4;
#else
constexpr std::uint8_t kFixupAbsoluteAddress = 14;
#endif
// Relocation kind of a pointer-sized reference through the target's import cell.
#ifdef QX_TARGET_X86
constexpr std::uint8_t kFixupImportCell = 6;
#else
constexpr std::uint8_t kFixupImportCell = 17;
#endif

// Pending custom attributes: parsed at "[" (or skipped), attached to a symbol (moved or
// copied), leftovers reported, a declared symbol's attributes checked.
void SectionAttributes();
void ApplySectionAttributes(Symbol* sym);
void CopySectionAttributes(Symbol* sym);
void FlushSectionAttributes();
void VerifySectionAttributes(Symbol* sym);
// The visibility words that end a section nested in a type: private, protected, public,
// published and strict.
bool AtVisibilityWord();
