#pragma once
// Properties of classes, records, interfaces, dispinterfaces and helpers: the declaration after
// the property name with its specifiers, the descriptor, the accessors and their checks, default
// values, the default indexer, published properties and the synthetic accessors.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct PropDesc;

// Property flag (the symbol's flags byte): the property is its type's default indexer.
constexpr std::uint8_t kPropFlagDefaultIndexer = 0x20;
// The descriptor's mark for "no index" and for "nodefault".
constexpr std::int32_t kPropNone = static_cast<std::int32_t>(0x80000000u);
// Access kinds of dispinterface properties, kept in the slot.
enum : std::int16_t { kDispReadWrite = 6, kDispReadOnly = 2, kDispWriteOnly = 4 };

// What properties need of automation, method-type cloning and the browse information. Each hook
// may be null; the comment says what happens then.
struct PropertyServices {
    // Reports a value type that has no automation type code. Null: every type is accepted.
    void (*checkAutoType)(TypeRecord* type);
    // Validates the accessor in an automated property's place, emptying it after a report.
    // Null: nothing.
    void (*checkAutoPropertySlot)(Symbol** place);
    // Enters an automated property with its dispatch id into the automation table. Null:
    // nothing.
    void (*autoProperty)(TypeRecord* type, Symbol* property, std::int32_t dispId);
    // The next number of the shared automation counter, which it becomes. Null: 0.
    std::int32_t (*nextDispId)();
    // A copy of a method's routine type for a synthetic accessor of the declaring type, with the
    // type's generic replacements applied. Null: a plain copy of the record.
    TypeRecord* (*cloneAccessorType)(TypeRecord* routineType, TypeRecord* declaringType);
    // Renumbers the browse reference entry of a member of the type. Null: nothing.
    void (*updateRefEntryFieldNumber)(TypeRecord* type, std::uint32_t oldNumber, std::uint32_t newNumber);
    // Verifies the custom attributes of a property once it is declared. Null: nothing.
    void (*checkAttributes)(Symbol* property);
};
extern PropertyServices propertyServices;

// Parses the declaration after the property name and enters the property; returns 1 when it
// redeclares an inherited property.
int Property(Symbol* property, TypeRecord* type, std::int32_t line);
PropDesc* NewPropDesc(TypeRecord* type);
// Reads one read (0), write (1) or stored (2) specifier's accessor into its place.
void PropertySlot(Symbol* property, TypeRecord* valueType, TypeRecord* type, int which);
// The field-selector steps after a field accessor: a synthetic field at the summed offset.
Symbol* ConstSelectorSym(TypeRecord* type, Symbol* field, TypeRecord* fieldType);
// A constant Boolean expression as the System constant True or False.
Symbol* ConstExprSym();
void CheckPropAccess(TypeRecord* type, Symbol* accessor);
std::int32_t DefaultExpr(TypeRecord* valueType);
std::int32_t ImplicitDefaultVal(TypeRecord* valueType);
void VerifyPublished(Symbol* property);
void VerifyPublishedSlots(Symbol* read, Symbol* write);
void FinalizePropSlots(TypeRecord* type, Symbol* property, PropDesc* desc, Symbol* inherited, bool redeclaration);
// The type equality of accessors and their property.
bool AccessorTypesMatch(TypeRecord* a, TypeRecord* b);

// Installs Property as the member lists' property parser.
void InstallPropertyDeclarations();

// Internal-error number (tag "D"): a copied method accessor that is neither virtual nor dynamic.
enum : int { kDCopiedAccessorDispatch = 4430 };
