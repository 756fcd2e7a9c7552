#pragma once
// Names of symbols and types as messages show them: a symbol's display name, names qualified by
// the declaring type, a type's built-in name and its full display name in rotating buffers, and
// documentation comments attached to new symbols.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct SourceLoc;

// What the names need of the scanner, the operator declarations, the generics engine and the
// code emitter. Each hook may be null; the names then use the plain answer named beside it.
struct NameServices {
    // The operator word of a class operator's member ("Add", "Implicit"). Null: the plain name.
    const char* (*operatorDeclName)(Symbol* member);
    // The newest pending documentation comment, taken off the buffer, or null. Null: none pending.
    const char* (*docTakeString)();
    // An instance name without its leading unit part. Null: the name as it is.
    const char* (*skipUnitNameOfInstantiatedType)(const char* name);
    // The recorded declaration position of a symbol: non-zero with file and line set.
    int (*declPosition)(Symbol* sym, const char** fileName, std::int32_t* line);
    // The first source file of a unit, or null. Null hook: no sources known.
    const char* (*unitFirstSourceFile)(UnitRecord* unit);
    // The unit that owns a symbol's memory, or null. Null hook: the unit being compiled.
    UnitRecord* (*unitOwningMemory)(Symbol* sym);
};
extern NameServices nameServices;
void ResetNameServices();

extern const char* const nameOfForm[28];
extern const char* const nameOfRealSubType[6];

const char* SymName(Symbol* sym);
const char* SymFullMemberName(TypeRecord* type, Symbol* member);
const char* SymFullName(Symbol* sym);
const char* GetBuiltInTypeName(TypeRecord* type);
const char* GetTypeName(TypeRecord* type);
void SetSymDoc(Symbol* sym);

// The form of Char: AnsiChar in the Ansi string mode, else WideChar.
std::uint8_t DefaultCharForm();

// The name with a trailing arity suffix ("`" and digits) left off: length of the part to show.
std::int32_t NameLengthWithoutArity(const char* name);

// Internal-error numbers (tag "SY").
enum : int {
    kSyVmtSymbolName = 7501,
};
