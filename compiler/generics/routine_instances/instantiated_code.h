#pragma once
// Code of instantiated routines: when the unit generates its pending code, every instantiated
// routine still forward is compiled from its generic's recorded body, rebuilt under the type
// replacement of its arguments, with hints and warnings off.

#include <cstdint>

struct CloneTypeContext;
struct InstProcList;
struct Node;
struct PortableBody;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;

// What the body decoder provides. Null: no body can be rebuilt, so every routine waits.
struct GenericBodyDecoder {
    // Gives owner (the instance routine or constant) its own copy of a recorded generic body, the
    // types and symbols it names put through the callbacks (given data), the type parameters
    // replaced through map.
    void (*inlineReplaceGenericTypes)(Symbol* owner, PortableBody* body, TRMap* map,
                                      void (*replaceType)(TypeRecord** type, CloneTypeContext* ctx),
                                      void (*replaceSymbol)(Symbol** sym, CloneTypeContext* ctx),
                                      CloneTypeContext* data);
    // The rebuilt tree of holder's body for routine, with the body's first and last lines.
    Node* (*recallBody)(Symbol* holder, Symbol* routine, std::int32_t* firstLine, std::int32_t* lastLine);
};
extern GenericBodyDecoder genericBodyDecoder;

// The fields of the symbol-table state that describe the routine being compiled, saved while code
// or a constant is rebuilt from a generic body.
struct CompiledRoutineState {
    Symbol* curMethod;
    Symbol* selfParam;
    TypeRecord* bodyType;
    TypeRecord* contextType;
};
CompiledRoutineState SaveCompiledRoutineState();
void RestoreCompiledRoutineState(const CompiledRoutineState& state);

// Result bits of GenerateInstantiatedProcs.
enum : int {
    kInstProcsGenerated = 1,
    kInstProcsBodyMissing = 2,
};

// Generates the forward routines of the lists after the cursor; the cursor stops before the first
// list whose generic has no code yet.
int GenerateInstantiatedProcs();
// 1 when routine was completed, 2 when its generic body is not there yet (routine stays forward).
int GenerateInstantiatedCode(InstProcList* list, Symbol* routine, Symbol* generic, TypeList* typeArgs);

// Makes the unit's pending code generate instantiated routines.
void InstallInstantiatedCode();
