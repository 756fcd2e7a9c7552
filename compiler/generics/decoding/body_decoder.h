#pragma once
// The decoder of recorded bodies: a body's node stream becomes a tree of the routine now being
// compiled, in this unit or any other. Inline expansion decodes a body at a call site (its
// parameters bound to the call's arguments, its locals made temporaries of the caller, its exits
// turned into breaks out of a loop that runs once, its managed temporaries cleared in a
// try-finally); recall rebuilds a generic body for an instance from the same context and node
// decoder. Every reference the stream holds is checked against its table before use: a body that
// names a slot it does not have stops the compile with the internal error "I".

#include <cstdint>

#include "blob_buffer.h"

struct CloneTypeContext;
struct Node;
struct PortableBody;
struct Scope;
struct Symbol;
struct TypeRecord;

// Mode bits of a decoding.
enum : std::uint32_t {
    kDecodeRecall = 0x02,
    kDecodeFixUps = 0x04,
    kDecodeConstExpr = 0x08,
    kDecodeInline = 0x10,
};

// Marks of a statement's second flags byte that the decoder turns over.
enum : std::uint8_t {
    kDecodeContainsExit = 0x04,
    kDecodeContainsBreak = 0x20,
};

struct DecodeForward {
    DecodeForward* next;
    std::int32_t reference;
    Node** slot;
};

struct DecodeContext {
    PortableBody* body;
    std::uint32_t flags;
    BlobReader reader;
    // What stands for each body symbol slot here: a symbol, or a tree (an argument bound by copy).
    Node** symbolSlots;
    Node** nodeSlots;
    TypeRecord** typeSlots;
    std::int32_t callLine;
    Scope* scope;
    Symbol* createdHead;
    Symbol** createdTail;
    DecodeForward* forwards;
    TypeRecord** localTypeKeys;
    TypeRecord** localTypeValues;
    std::uint32_t localTypeCount;
    std::uint32_t localTypeCapacity;
    Node* exitLoop;
    CloneTypeContext* cloneContext;
};

DecodeContext* NewDecodeContext(PortableBody* body, std::int32_t callLine);
// Created symbols and nodes stay: they belong to the caller.
void FreeDecodeContext(DecodeContext* ctx);

// An odd reference names a symbol slot (a slot holding a tree gives a fresh copy of it at every
// use), an even one a node slot; 0 is none.
Node* DecodeGetNode(DecodeContext* ctx, std::uint32_t reference);
Node* DecodeNodeIndex(DecodeContext* ctx);
TypeRecord* DecodeTypeIndex(DecodeContext* ctx);
void DecodeResolveForwardNodes(DecodeContext* ctx);
std::int32_t DecodeLineIndex(const DecodeContext* ctx, std::uint32_t index);

// The next node of the stream; with keepLines 0 every statement takes the call line.
Node* DecodeNode(DecodeContext* ctx, int keepLines);
// Decodes nodes 1 .. nodeCount - 1 into their slots, then fills the forward slots.
void DecodeAllNodes(DecodeContext* ctx, int keepLines);
void DecodeConstValue(DecodeContext* ctx, TypeRecord* type, Node* constant);

// Every type slot, from the body's type table.
void DecodeTypes(DecodeContext* ctx);
// The imported symbol slots; asStored: the stored symbols as they are.
int DecodeImportedSymbols(DecodeContext* ctx, int asStored);
// Whether every unit the body needs is visible from the current unit (else hint H2443).
int DecodeCheckUnitUsed(DecodeContext* ctx);

Symbol* DecodeNewLabel(DecodeContext* ctx);
Symbol* DecodeNewTempVar(DecodeContext* ctx, TypeRecord* type, int mode);

// The statement that clears or finalizes a managed variable (its second flags byte has 0x80).
Node* BuildCleanupVarStmt(Symbol* variable, std::int32_t line);
// Finalizes the managed temporaries the decoding created, the result variable left out; null when
// there are none.
Node* BuildCleanupStmtList(DecodeContext* ctx, Symbol* resultVar);

// The binding of a body's parameters and locals (the caller's): fills the local symbol slots from
// the arguments, making temporaries through DecodeNewTempVar, and gives the parameter set-up
// statements and the result variable's initialisation; 0 when the body cannot be bound.
using DecodeLocalBinder = int (*)(DecodeContext* ctx, Node* arguments, Node** setup, Node** resultInit, void* data);

struct DecodedBody {
    Node* setup;
    Node* resultInit;
    Node* statement;
    Node* result;
    Symbol* createdHead;
    Symbol** createdTail;
};

// 1 when the body was expanded (out filled), 0 when it was not (out untouched).
int DecodeBodyBlob(PortableBody* body, Node* arguments, std::int32_t callLine, CloneTypeContext* cloneContext,
                   DecodeLocalBinder binder, void* binderData, DecodedBody* out);

// Internal-error numbers (tag "I").
enum : int {
    kIDecodeKind = 3501,          // a node code that names no node kind a body may carry
    kIDecodeReference = 3502,     // a node or symbol reference outside its table, or to an empty slot
    kIDecodeTypeIndex = 3503,     // a type index outside the type table
    kIDecodeForward = 3504,       // a forward slot that resolves to nothing
    kIDecodeCaseBranch = 3505,    // a case label naming a branch the statement does not have
    kIDecodeClass = 3506,         // a node of a class no expanded body holds
    kIDecodeUngrouped = 3507,     // an imported symbol listed in no unit group
    kIDecodeMember = 3508,        // a member looked up in a type that has no members
    kIDecodeCleanupForm = 3509,   // a variable of a type no cleanup rule covers
    kIDecodeCleanupArray = 3510,  // an unnamed type that is no static array, or an open array
    kIDecodeConstTag = 3511,      // a constant value tag no writer uses
};
