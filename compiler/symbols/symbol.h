// The symbol record: one variable-sized record for every named entity the compiler knows, its
// name stored inline after the fixed part. Symbols live in the unit zone and are never freed
// one by one; a few symbols are constant data shared by every unit.
#pragma once

#include <cstddef>
#include <cstdint>

struct TypeRecord;  // owned by the type-record module; symbols only point at it
struct Attribute;   // head of every attribute record (attributes.h)

enum SymKind : std::uint8_t {
    kSymVar = 0,
    kSymValParam = 1,
    kSymVarParam = 2,
    kSymResult = 3,
    kSymAbsolute = 4,
    kSymThreadVar = 5,
    kSymClassVarStorage = 6,
    kSymConst = 7,
    kSymClassVmt = 8,
    kSymTypedConst = 9,
    kSymProc = 10,
    kSymForwardProc = 11,
    kSymExternalProc = 12,
    kSymStdProc = 13,
    kSymField = 14,
    kSymClassVar = 15,
    kSymMethod = 16,
    kSymConstructor = 17,
    kSymDestructor = 18,
    kSymProperty = 19,
    kSymType = 20,
    kSymLabel = 21,
    kSymUnit = 22,
    kSymResString = 23,
    kSymOverloadSet = 24,
    kSymNamespace = 25,
    kSymStringPool = 26,
    kSymKindCount = 27,
};

// A routine the program declares: a procedure or function, also forward or external.
inline bool IsDeclaredRoutineKind(std::uint8_t kind) { return kind >= kSymProc && kind <= kSymExternalProc; }
// The same or a method, constructor or destructor.
inline bool IsRoutineOrMethodKind(std::uint8_t kind) {
    return IsDeclaredRoutineKind(kind) || (kind >= kSymMethod && kind <= kSymDestructor);
}

// flags (second byte)
enum : std::uint8_t {
    kSymFlagHidden = 0x80,      // import entry / unit symbol not found by name; out parameter
    kSymFlagInterface = 0x40,   // visible to other units
    kSymFlagReferenced = 0x20,  // labels: referenced; methods: no never-used hint
    kSymFlagUsed = 0x10,
    kSymFlagValueValid = 0x08,
    kSymFlagNumericAddr = 0x01,  // absolute variables
    kSymFlagNamespace = 0x02,
};

// extraFlags
enum : std::uint8_t {
    kSymExShared = 0x04,       // one definition of several units' same-named symbols (generic instances)
    kSymExGenerated = 0x08,    // exempt from the unsatisfied-forward and never-used checks
    kSymExRttiPending = 0x40,  // type symbol not linked into a declaration list yet
    kSymExUseMarked = 0x80,
};

// memberFlags: visibility in the low four bits, member flags above
enum : std::uint8_t {
    kVisPrivate = 0,
    kVisPublic = 1,
    kVisProtected = 2,
    kVisPublished = 5,
    kVisStrictPrivate = 8,
    kVisStrictProtected = 10,
    kVisAutomated = 13,
    kMemberClass = 0x10,
    kMemberExternal = 0x40,
    kMemberValueIsSymRef = 0x80,
};

struct Symbol {
    std::uint8_t kind;
    std::uint8_t flags;
    std::uint8_t hash;
    std::int8_t level;
    Attribute* attributes;
    std::int16_t slot;
    std::uint16_t memberNo;
    std::uint32_t version;  // the interface fingerprint, compared by the units that import the symbol
    union {
        TypeRecord* type;
        Symbol* symLink;  // unit symbols: their import list; namespace symbols: their children
    };
    std::uint64_t value;
    Symbol* next;
    Symbol* hashNext;
    std::uint8_t extraFlags;
    std::uint8_t memberFlags;
    std::uint8_t extraFlags2;
    char name[1];  // NUL-terminated, as long as the creator allocated
};

// Size of the fixed part; a symbol takes this plus its name's length plus one.
constexpr std::int32_t kSymFixedSize = static_cast<std::int32_t>(offsetof(Symbol, name));

// Bit 0x01 per kind: import entries of this kind keep the symbol they were copied from.
extern const std::uint8_t impSymDesc[kSymKindCount];

// The shared error type and the constant symbols that point at it.
extern TypeRecord* errorType;
extern Symbol errTypSym;
extern Symbol errorSymbol;
extern Symbol definedSymbol;
extern Symbol declaredSymbol;
extern Symbol VarargsParameter;

Symbol* NewSymbol(std::uint8_t kind, TypeRecord* type, const char* name);
Symbol* CloneSymbol(const Symbol* sym);
Symbol* SymUnitAlloc(std::int32_t size);
Symbol* SymExprAlloc(std::int32_t size);
Symbol* SymHeapAlloc(std::int32_t size);
Symbol* NewNamespaceSymbol(const char* name, std::int32_t length);
Symbol* MakeFailureLabel();
Symbol* MakeTempParam(TypeRecord* type);
// Member symbols (flags 0, level 0). Option 0x01 attaches pending documentation.
Symbol* MakeFieldOrMethodEx(std::uint8_t hash, const char* name, std::uint32_t options);

// Counts one more use of a member found by a lookup: the level stops at 2.
void CountMemberUse(Symbol* member);

// Points the constant symbols at the given error type (the type-record module calls this once
// its error type exists).
void SetErrorType(TypeRecord* type);

// Whether the symbol bears the name (hash is the name's HashName).
bool NamedAs(const Symbol* s, std::uint8_t hash, const char* name);
