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

// The recall fix-up of a node of the layout class (a generic body decoded for an instance, mode
// kDecodeFixUps): the node rebuilt for the known types, or the node itself while they are open.
Node* DecodeFixUpNode(DecodeContext* ctx, Node* node, std::uint8_t layout);

// Every type slot, from the body's type table; a body of another unit has the types of its
// declaring unit's routines copied here.
void DecodeTypes(DecodeContext* ctx);

// ---- types of the declaring unit's routines ----------------------------------------------------
// Each such type is copied once per decoding. While a copy is being made its table entry holds a
// chain of the slots waiting for it (the address of the last slot to join, tagged with the low
// bit; each waiting slot holds the next one's tagged address, the first none); entering the copy
// fills them all.

// Replaces the type in the slot by one usable here; a slot of a type still being made joins its
// waiting chain and is filled when the type is entered.
void DecodeImportType(DecodeContext* ctx, TypeRecord** slot);
// Completes a copied routine type: its unit, result, parameters and symbol pairs.
void DecodeFixImportProcType(DecodeContext* ctx, TypeRecord* copy);
// 1 when the type is in the table (the slot took its value or joined its chain); 0 when it was not:
// it is now, waiting, with the slot (set to none) as its first waiting slot.
int DecodeConvertLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord** slot);
// Enters the finished value of a type, filling every slot waiting for it; gives the value.
TypeRecord* DecodeEnterLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord* value);
// The table's position of a type, or -1.
std::int32_t DecodeFindLocalTypeIndex(const DecodeContext* ctx, const TypeRecord* type);
void DecodeEnterNewLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord* value);
void DecodeEnterNewFwdLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord** slot);
void DecodeExpandLocalTypeTab(DecodeContext* ctx);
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

struct DecodedBody {
    Node* setup;
    Node* resultInit;
    Node* statement;
    Node* result;
    Symbol* createdHead;
    Symbol** createdTail;
};

// 1 when the body was expanded (out filled), 0 when it was not (out untouched).
// The parameters are bound to the arguments by DecodeBuildLocalSym (inline_expansion.h).
int DecodeBodyBlob(PortableBody* body, Node* arguments, std::int32_t callLine, CloneTypeContext* cloneContext,
                   DecodedBody* out);

// Internal-error numbers (tag "I").
enum : int {
    kIDecodeKind = 3501,           // a node code that names no node kind a body may carry
    kIDecodeReference = 3502,      // a node or symbol reference outside its table, or to an empty slot
    kIDecodeTypeIndex = 3503,      // a type index outside the type table
    kIDecodeForward = 3504,        // a forward slot that resolves to nothing
    kIDecodeCaseBranch = 3505,     // a case label naming a branch the statement does not have
    kIDecodeClass = 3506,          // a node of a class no expanded body holds
    kIDecodeUngrouped = 3507,      // an imported symbol listed in no unit group
    kIDecodeMember = 3508,         // a member looked up in a type that has no members
    kIDecodeCleanupForm = 3509,    // a variable of a type no cleanup rule covers
    kIDecodeCleanupArray = 3510,   // an unnamed type that is no static array, or an open array
    kIDecodeConstTag = 3511,       // a constant value tag no writer uses
    kIDecodeClassCopy = 3512,      // a class type that only a routine of the declaring unit knows
    kIDecodeStillWaiting = 3513,   // a result or parameter type still being made after its import
    kIDecodeTaggedValue = 3514,    // a type entered with the waiting mark
    kIDecodeSecondValue = 3515,    // a second, different type entered for one local type
    kIDecodeGenericRef = 3516,     // a generic type reference to a type neither class nor interface
    kIDecodeMemoryRoutine = 3517,  // New or Dispose of memory on a value that is no pointer
};
