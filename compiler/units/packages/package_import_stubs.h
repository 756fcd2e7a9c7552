#pragma once
// The import stubs of a unit written into a package: the code through which units of other
// packages reach its routines and data, bound to the package's run-time library.

struct Symbol;
struct UnitRecord;

// The stubs code generation lays out, chosen by the routine's code size. Each may be null: that
// stub is not emitted.
struct ImportStubServices {
    // Code size 6: a plain jump through the import.
    void (*importJump)(Symbol* routine, Symbol* import);
    // Code size 8: a delay-load stub.
    void (*delayLoadStub)(Symbol* routine, Symbol* import);
    // Code size 13: a delay-load thunk entry bound to the last import of its library.
    void (*delayThunkEntry)(Symbol* routine, Symbol* loaderImport);
    // Code size 81 (16 in the x86 build): a delay-load thunk tail.
    void (*delayThunkTail)(Symbol* routine, Symbol* import);
    // Routines of the unit itself: a stub that runs the unit's type initialisation first, or a
    // plain one.
    void (*typeInitImportStub)(Symbol* routine, Symbol* import);
    void (*importStub)(Symbol* routine, Symbol* import);
};
extern ImportStubServices importStubServices;

// The code sizes of imported routines, each with its own stub.
enum : int {
    kStubImportJump = 6,
    kStubDelayLoad = 8,
    kStubDelayThunkEntry = 13,
#ifdef QX_TARGET_X86
    kStubDelayThunkTail = 16,
#else
    kStubDelayThunkTail = 81,
#endif
};

// The stubs of the unit's routines and the import symbols of its data, types and VMTs under their
// exported names; the unit is current. SysInit must be loaded.
void MakeImportStubs(UnitRecord* packageUnit, UnitRecord* unit);
// The library symbol of the named package's run-time library in the unit, made when missing.
Symbol* PkgGetDllSym(const char* packageName, UnitRecord* unit);
// The delay-loaded library whose import list holds the entry, not as its last element.
Symbol* FindDelayDllSym(UnitRecord* unit, Symbol* entry);
