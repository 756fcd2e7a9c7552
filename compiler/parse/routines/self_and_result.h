#pragma once
// The hidden Self parameter of methods, how results are returned and the Result variable of the
// routine being compiled, the empty class constructors and destructors generated for types that
// need them, the class-initialisation flag, and qualified routine names.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// What the type initialisers need of code generation. Each hook may be null: then no finalising
// statement is made beyond a plain statement node of the kind, and no body is compiled.
struct TypeInitializerServices {
    // The statement (kind 68) that finalises the managed value in the storage symbol.
    Node* (*makeInitializeValueNode)(std::uint8_t kind, Symbol* storage, TypeRecord* type);
    // Compiles a generated method's body.
    void (*compileBody)(Symbol* method, Node* body, std::int32_t line);
    // Emits the storage of the class-initialisation flag (the size and alignment of Integer).
    void (*emitFlagStorage)(Symbol* storage, std::int32_t size, std::uint8_t alignCode);
};
extern TypeInitializerServices typeInitializerServices;

void MakeSelf(TypeRecord* owner, TypeRecord* routineType);
TypeRecord* ImportClassRefType(TypeRecord* classRefType, TypeRecord* routineType);
int NeedsResPtr(std::uint8_t callConv, std::uint32_t routineFlags, TypeRecord* resultType);
int HasResultParameter(TypeRecord* routineType);
// The Result variable of the routine being compiled, entered into the current scope.
Symbol* SetScopeReturnValue(TypeRecord* routineType, int temporaryWanted);
// A body's parameters entered into the scope just opened for it (a hidden one, whose name begins
// with '.', only takes the scope's level) and then its Result.
void EnterParamsAndResult(TypeRecord* routineType);

void MakeStubTypeInitializers(TypeRecord* type, Symbol* typeSym);
// Makes MakeStubTypeInitializers what the end of a class, object, record or helper declaration calls,
// and has the bodies it generates compiled like any routine body.
void InstallTypeInitializers();
Symbol* MakeEmptyTypeInitializerSym(TypeRecord* type, std::uint32_t which);
void GenerateEmptyTypeInitializer(TypeRecord* type, Symbol* method, std::int32_t line);
// routineListed: the method's routine is already among the unit scope's declarations.
void GenerateEmptyTypeInitializerCode(TypeRecord* type, Symbol* method, std::int32_t line, bool routineListed);
Symbol* InjectClassInitFlag(TypeRecord* type);
int HasClassMembersToBeCleanedUp(TypeRecord* type);
Node* BuildClassMemberCleanupStmtList(TypeRecord* type);

// The owner name, "." and the name in the 256-byte buffer, or in a new tracked-heap block the
// caller frees (MemFree) when 256 bytes or more are needed; the buffer used is returned.
char* MakeProcName(char* buffer, const char* ownerName, const char* name);
char* MakeProcNameEx(char* buffer, const char* ownerName, const char* name, const char* suffix);
