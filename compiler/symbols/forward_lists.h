// Promises kept until later: the forward list of a scope (declarations that must be satisfied
// before it closes), the deferred-generation list run at the end of a unit, and the
// pending-generation list flushed where generated code may be emitted. Records live in the
// unit's temporary zone.
#pragma once

#include <cstdint>

#include "symbol.h"

using GenFwdProc = void (*)(void* payload);
using PendingGenProc = void (*)(void* userData, int codeInsight);

// The part of a deferred-generation record that callers see.
struct GenFwdPayload {
    std::int32_t kind;
    GenFwdProc generator;
    void* reserved;  // always 0
    Symbol* sym1;
    Symbol* sym2;
    std::int32_t line;
    std::int32_t flags;  // bit 0: a generated function drops its value instead of setting Result; see below
    TypeRecord* type;
    Symbol* sym3;
};

// Bit of GenFwdPayload::flags: the generated routine joined the unit scope's declarations when it was
// made, so generating it must not link it there again (relinking would cut the list behind it).
constexpr std::int32_t kGenFwdRoutineListed = 0x2;

struct GenFwdRecord {
    GenFwdRecord* next;
    GenFwdPayload payload;
};

struct PendingGenRecord {
    PendingGenRecord* next;
    PendingGenProc callback;
    void* userData;
};

// Value of a forward routine made for a method until it is implemented.
constexpr std::int64_t kFwdMethodValue = -32768;

void EnterForw(Symbol* sym, std::int32_t line);
void EnterForwardSymToUnitScope(Symbol* sym, std::int32_t line);

GenFwdPayload* EnterGenFwdSym(std::int32_t kind, GenFwdProc generator, Symbol* sym1, Symbol* sym2, TypeRecord* type,
                              Symbol* sym3, std::int32_t line);
GenFwdPayload* RemoveGenFwdSym(Symbol* sym2);

void EnterPendingGenSym(PendingGenProc callback, void* userData);
int FlushPendingGenSym();
int FlushPendingGenSymForTamblor();

Symbol* CreateForwardProcSymFromMethod(Symbol* method, Symbol* typeSym);
Symbol* CreateForwardProcSymInUnitScope(Symbol* method, Symbol* typeSym);
Symbol* CreateForwMethodSym(Symbol* method, Symbol* typeSym, std::int32_t line);
