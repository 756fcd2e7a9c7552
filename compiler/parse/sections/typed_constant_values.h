#pragma once
// The pieces the typed-constant writer shares between its files: the emission primitives that
// write nothing in code-insight mode, the values of strings, addresses and routines as the
// declarations read them, list literals of dynamic arrays and the initialiser trees of generic
// code with their writer.

#include <cstdint>
#include <vector>

struct Node;
struct Symbol;
struct TypeRecord;

// Flag byte of a typed constant whose data is read-only.
constexpr std::uint8_t kReadOnlyDataFlags = 1;
// Internal-error numbers (tag "D"): an ordinal of no size 1, 2, 4 or 8; an unexpected initialiser
// tree node.
enum : int { kDTypedConstSize = 4470, kDInitialiserNode = 4471 };

// Node kinds of initialiser trees. Addresses are kept as an address-of node over field-access
// nodes (the first operand a byte offset, the second what it is taken from) ending at a symbol or
// at a constant for the pool; a class name used as a value as its VMT symbol; a method taken
// through its class as a two-operand node of the routine and the class's VMT symbol.
enum : std::uint8_t {
    kNodeFieldAccess = 29,
    kNodeTypeConversion = 174,
    kNodeArrayConstructor = 201,
    kNodeMethodOfClass = 205,
    kNodeRecordInit = 216,
    kNodeFieldInit = 217,
};

// The type an instantiated type stands for once resolved; any other type as it is.
TypeRecord* ResolvedType(TypeRecord* type);
// The type whose form says how a value is read: a resolved instance's type, an open instance's
// generic type, any other type itself.
TypeRecord* FormTypeOf(TypeRecord* type);
// The element type of a static or dynamic array, or of an instance of a generic one with the
// instance's arguments in place of the generic type's parameters.
TypeRecord* ElementTypeOf(TypeRecord* arrayType);

// False in code-insight mode and while a value is read only to be dropped.
bool Writing();
void SuppressWriting(bool on);

void ConstByte(std::uint8_t v);
void ConstWord(std::uint16_t v);
void ConstLong(std::uint32_t v);
void ConstIntPtr(std::int64_t v);
void GenNil();
void GenBytes(const void* bytes, std::int32_t count);
std::int32_t DataPointerSize();

// Writers of one constant node of a form.
void EmitOrdinalNode(TypeRecord* type, Node* value);
void EmitRealNode(TypeRecord* type, Node* value, bool reportOverflow);
void EmitConstBytes(TypeRecord* type, Node* value);
void EmitStringNode(TypeRecord* type, Node* value, Symbol* dataSym, std::int32_t offset);
void EmitPooledAddress(Node* constant, std::int64_t addend);

// A string constant (character or string node) as a constant of a long string type; null for
// a value that is no string.
Node* StringConstOfType(TypeRecord* type, Node* value);
std::int32_t StringConstLength(const Node* value);
// The bytes of a set, short-string or character-array constant.
std::vector<std::uint8_t> ConstBytesOfType(TypeRecord* type, Node* value);
// Declared element count of a static array.
std::int32_t ArrayElementCount(const TypeRecord* array);

// At an identifier naming a resource string: that string, scanned past; else null.
Symbol* AtResourceString();

// What an address-typed or routine-typed value stands for. A method taken through its class
// (kMethodOfClass) is the routine in sym and the class's VMT with its displacement in classVmt
// and addend.
struct AddressValue {
    enum Kind { kError, kNil, kConstant, kSymbol, kPooled, kMethodOfClass, kNotConstant } kind = kError;
    Symbol* sym = nullptr;
    std::int64_t addend = 0;
    Node* constant = nullptr;
    Symbol* classVmt = nullptr;
};
AddressValue ParseAddressValue(TypeRecord* type);
void EmitAddressValue(TypeRecord* type, const AddressValue& value, Symbol* dataSym, std::int32_t offset);
AddressValue ParseProcedureValue(TypeRecord* type);
void EmitProcedureValue(TypeRecord* type, const AddressValue& value, Symbol* dataSym, std::int32_t offset);
// An address or routine value as the node an initialiser tree keeps (E2026 for a value that is
// not constant, kept as a zero), and back.
Node* AddressValueNode(TypeRecord* type, const AddressValue& value);
AddressValue AddressValueOfNode(Node* node);
// True while position-independent code is generated.
bool PositionIndependentCode();

// A list literal "[...]" of a dynamic array, as an array constructor node (null for []).
Node* ParseListLiteral(TypeRecord* dynArray);
// A nil pointer for an empty list, else the address of a pending block holding the array.
void GenFixPtrToListLiteral(TypeRecord* dynArray, Node* constructor);
void EmitListLiteral(Symbol* dataSym, std::int32_t offset, TypeRecord* dynArray, Node* constructor);

// Initialiser trees of generic code, and their writer.
Node* ParseTypedInitExpr(TypeRecord* type);
// An element's or field's tree as its aggregate keeps it: one that could not be read becomes a
// zero of its type (an empty constructor or initialiser for aggregates).
Node* KeptInitialiser(TypeRecord* type, Node* tree);
void EmitTypedConstantRecursive(TypeRecord* type, Symbol* dataSym, std::int32_t offset, Node* tree);
void EmitInstantiatedTypedConstant(Symbol* dataSym, Node* tree);
// A constant node in the unit zone (kept with a generic declaration).
Node* MakePermanentConst(TypeRecord* type, std::int64_t value);
// The error node initialiser trees give on failure.
Node* InitialiserErrorNode();
