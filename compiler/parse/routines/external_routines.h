#pragma once
// External routines: implemented in linked object files or imported from dynamic-link libraries
// by name or by index, at once or on first call; the per-unit library lists and import entries,
// the stubs and delay-load thunks requested from the code emitter, and the small constant
// readers the external clause uses.

#include <cstdint>

struct Node;
struct Symbol;
struct UnitRecord;

// What the external clause needs of the code emitter. While a hook is null the request is
// recorded in importCodeRequests instead (kind, routine, entry and the code's length).
struct ImportCodeServices {
    void (*genImportStub)(Symbol* routine, Symbol* entry);
    void (*genDelayImportStub)(Symbol* routine, Symbol* entry);
    void (*genDelayImportThunkEntry)(Symbol* thunk, Symbol* entry, Symbol* loader);
    void (*genDelayImportThunkTail)(Symbol* loader, Symbol* libraryEntry);
    void (*enterLoadObjNameMap)(Symbol* routine, const char* name);
    void (*noteDebugLine)(std::int32_t line);
};
extern ImportCodeServices importCodeServices;

enum ImportCodeKind : std::uint8_t {
    kImportStub,
    kDelayImportStub,
    kDelayThunkEntry,
    kDelayThunkTail,
};
struct ImportCodeRequest {
    ImportCodeKind kind;
    Symbol* routine;  // the routine, thunk or loader that receives the code
    Symbol* entry;    // its import entry
    std::int32_t length;
};
constexpr int kImportCodeRequestMax = 256;
extern ImportCodeRequest importCodeRequests[kImportCodeRequestMax];
extern std::int32_t importCodeRequestCount;

// Lengths of the stubs and thunks of this target.
constexpr std::int32_t kImportStubLength = 6;  // an indirect jump through the entry's cell
constexpr std::int32_t kDelayImportStubLength = 8;
constexpr std::int32_t kDelayThunkEntryLength = 13;
constexpr std::int32_t kDelayThunkTailLength = 81;

// Reads what follows the word external.
void ParseExternal(Symbol* routine);
void ParseImport(Symbol* routine, bool delayed);

Symbol** GetExternalDeclListPtr(UnitRecord* unit, bool delayed);
Symbol* GetExternalDeclList(UnitRecord* unit, bool delayed);
Symbol* MakeExtDeclList(UnitRecord* unit, const char* name, bool delayed);
Symbol* MakeDllSym(UnitRecord* unit, const char* name);
Symbol* GetDllSym(const char* name, bool delayed);
Symbol* MakeImportSym(Symbol* library, Symbol* routine, const char* name);
Symbol* GetImportSym(Symbol* library, Symbol* routine, const char* name);
Symbol* MakeDelayImportThunkEntrySym(const char* name);

// A constant string expression as bytes (a 256-byte buffer overwritten by the next call for
// short strings); an empty text after an error.
const char* ConstByteStringExpr();
Node* ConstIntNode();
std::int32_t ConstIntExpr();
std::int32_t ConstIntEnumExpr();

// Internal-error number (tag "D"): a delayed library without its own entry.
enum : int { kDDelayedLibraryEntry = 4412 };
