#pragma once
// What the package information table and the package resources need of the code emitter beyond
// the data emitter of the sections: the symbol that holds the table, references to type
// information and unit names, the generated package entry routines, the class-constructor
// reference records, the required packages and the resource file. Each hook may be null; the
// comment of each says what happens then.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// A reference record of the emission state, one per entry of its reference table in the order
// the entries were made: kind 0 for a symbol (a routine's own entry among them), non-zero for a
// member of a type, whose target is the type's symbol; the line is the entry's first.
struct EmissionReferenceRecord {
    std::uint8_t kind;
    std::uint8_t reserved[3];
    std::int32_t line;
    Symbol* target;  // kind 0: the symbol; otherwise the type symbol referred to
};

struct PackageEmissionServices {
    // The pooled data symbol that will hold the table. Null: a nameless string-pool symbol.
    Symbol* (*makeStringPoolSym)();
    // Pointer-sized references to a type's run-time type information, strong or weak. Null: a
    // pointer-sized zero.
    void (*genTypeRef)(TypeRecord* type);
    void (*genTypeRefWeak)(TypeRecord* type);
    // A unit's name as a short string (its length byte and at most 255 bytes). Null: a
    // pointer-sized zero.
    void (*genSymName)(const char* unitName);
    // A package's generated routines over the table. Null: no code.
    void (*genGetPackageInfoTable)(Symbol* routine, Symbol* table);
    void (*genDynaPackageEntry)(Symbol* routine, Symbol* table, std::int32_t lastEntry);
    // The reference records of a unit: for the unit being compiled those of the emission state,
    // for others those stored with the unit. Null: none.
    const EmissionReferenceRecord* (*referenceRecords)(UnitRecord* unit, std::int32_t* count);
    // Whether a type has run-time type information of its own. Null: its flag is looked at.
    int (*hasRtti)(TypeRecord* type);
    // The packages the unit being compiled requires, by index; null past the last. Null: none.
    const char* (*requiredPackage)(std::int32_t index);
    // The resource file: created (a 32-byte empty header first) next to the output, a data
    // resource added to it, bytes appended to that resource, written and closed. Null: no file.
    void* (*createResFile)(const char* name, const char* extension);
    void* (*makeResource)(void* file, int option, const char* name);
    void (*expandDataResource)(void* resource, std::int32_t length, const std::uint8_t* bytes);
    void (*closeResFile)(void* file);
};
extern PackageEmissionServices packageEmissionServices;
