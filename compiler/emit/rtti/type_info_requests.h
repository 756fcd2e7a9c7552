#pragma once
// When a type's record of run-time type information is written: at once, or queued while a type
// section is parsed (its types may still be incomplete) until the pending symbols are flushed;
// never in code insight, and never for a type of a generic declaration.

struct Scope;
struct Symbol;

// Asks for the record of a type symbol.
void GenTypeInfo(Symbol* typeSym);
// Writes the record now when the type gets one; its record size is cleared first.
void GenTypeInfoNoLink(Symbol* typeSym);

// A queued request: the scope current when it was made, that scope's owner and the type symbol.
struct PendingTypeInfo {
    Scope* scope;
    Symbol* owner;
    Symbol* typeSym;
};
// Queues the record for the next flush of the pending symbols; a type that gets one is promised
// it at once, so that other records refer to it. The type symbol is linked into its scope by the
// flush.
PendingTypeInfo* EnterPendingGenTypeInfo(Symbol* typeSym);
// The flush's step: writes the record still promised (not in code insight), then links the symbol.
void DelayedGenTypeInfoCallBack(void* entry, int codeInsight);
