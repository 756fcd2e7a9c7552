#pragma once
// Routine-block records: one per routine body (and per main or finalization block) while a
// top-level routine is parsed, kept as a tree so that the anonymous-method conversion sees the
// whole routine with its nested routines before any of it is generated; each record keeps the
// parse state its body needs when it is generated later.

#include <cstdint>

#include "line_correspondence.h"

struct Node;
struct Scope;
struct ScopeTable;
struct Symbol;
struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;

// Flags of a routine block.
enum : std::uint16_t {
    kBlockGeneric = 0x0002,        // body recorded for instantiation, not generated
    kBlockNeedsActRec = 0x0004,    // needs an activation record
    kBlockAnonConverted = 0x0008,  // an anonymous method lies somewhere below
    kBlockAnonMethod = 0x0010,     // the block of an anonymous method
    kBlockDeclaresCaptured = 0x0040,
    kBlockMain = 0x0080,  // main block of a program, library or unit initialization
    kBlockFinalization = 0x0100,
    kBlockAnonChild = 0x0200,  // an anonymous method is a direct child
};

// Routine kind of a unit's main block.
constexpr std::uint8_t kBlockKindMain = 22;

// The parse state a body is generated in.
struct ProcBlockState {
    SourcePos source;
    Symbol* curMethod;
    TypeRecord* bodyType;
    TypeRecord* contextType;
    Scope* scope;
    ScopeTable* scopeTables;
    std::int32_t decLevel;
    std::int32_t tempVarCounter;
};

// A node-reference list: the slots (operand fields, list links, a block's tree field) that hold
// one node. The first element is the head itself, kept by value; later ones, in the expression
// arena, are linked right after it.
struct NodeRefList {
    NodeRefList* next;
    Node** slot;
};

// A symbol declared in a block and captured by an anonymous method below it, with the field of
// the activation record it moves into.
struct CapturedSymDef {
    CapturedSymDef* next;
    Symbol* symbol;
    Symbol* field;
};

// The references a block makes to one captured symbol.
struct CapturedSymRefs {
    CapturedSymRefs* next;
    CapturedSymDef* def;
    NodeRefList refs;
};

struct ProcBlock {
    ProcBlock* next;
    ProcBlock* firstChild;
    ProcBlock* parent;
    ProcBlock** childTail;  // the first-child field while there are no children
    CapturedSymDef* symDefs;
    CapturedSymRefs* symRefs;
    Symbol* parentField;      // "___Parent" of the activation record
    Symbol* parentLifeField;  // "___ParentLife"
    Symbol* routine;          // none for an anonymous method until its implementing routine exists
    std::uint8_t kind;
    Node* tree;
    std::uint16_t flags;
    std::int8_t level;
    std::int32_t siblingIndex;
    std::int32_t anonIndex;  // among the parent's unnamed children, for generated names
    NodeRefList anonRefs;    // where the anonymous method is used as a value
    Node* anonCalls;         // argument-list nodes of its direct calls
    TypeRecord* methRefIntf;
    Symbol* implMethod;
    Symbol* actRecSym;
    Symbol* frameVar;
    Symbol* lifeVar;
    TypeList* rootTypeArgs;  // root only: the type parameters of a generic routine and its containers
    TypeReplaceRec* replaceList;
    std::int32_t line;
    std::int32_t sequence;
    ProcBlockState saved;
};

constexpr std::int32_t kProcBlockSize = 640;
static_assert(sizeof(ProcBlock) <= kProcBlockSize, "a routine block fits its allocation");

// The tree being built and the record of the body being parsed.
extern ProcBlock* rootBlock;
extern ProcBlock* currBlock;

// Counter of the compiler temporaries of the body being parsed.
extern std::int32_t tempVarCounter;

ProcBlock* EnterProcBlock(std::int32_t level, std::int32_t line);
ProcBlock* LeaveProcBlock();
void SwapProcBlockState(ProcBlock* saveInto, const ProcBlock* restoreFrom);

// A list holding the one slot.
void InitNodeRefList(NodeRefList* list, Node** slot);

// Internal-error number (tag "D"): a routine block left at unit level outside a main block.
enum : int { kDProcBlockLevel = 4450 };
