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
struct TypeRecord;

// Flags of a routine block.
enum : std::uint16_t {
    kBlockGeneric = 0x0002,        // body recorded for instantiation, not generated
    kBlockAnonConverted = 0x0008,  // set by the anonymous-method conversion
    kBlockMain = 0x0080,           // main block of a program, library or unit initialization
    kBlockFinalization = 0x0100,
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

struct ProcBlock {
    ProcBlock* next;
    ProcBlock* firstChild;
    ProcBlock* parent;
    ProcBlock** childTail;  // the first-child field while there are no children
    void* conversion[8];    // the anonymous-method conversion's own fields
    Symbol* routine;
    std::uint8_t kind;
    Node* tree;
    std::uint16_t flags;
    std::uint8_t level;
    std::int32_t line;
    std::int32_t sequence;
    ProcBlockState saved;
};

constexpr std::int32_t kProcBlockSize = 512;
static_assert(sizeof(ProcBlock) <= kProcBlockSize, "a routine block takes 512 bytes");

// The tree being built and the record of the body being parsed.
extern ProcBlock* rootBlock;
extern ProcBlock* currBlock;

// Counter of the compiler temporaries of the body being parsed.
extern std::int32_t tempVarCounter;

ProcBlock* EnterProcBlock(std::int32_t level, std::int32_t line);
ProcBlock* LeaveProcBlock();
void SwapProcBlockState(ProcBlock* saveInto, const ProcBlock* restoreFrom);

// A node-reference list of the anonymous-method conversion: {first, context}.
struct NodeRefList {
    void* first;
    void* context;
};
void InitNodeRefList(NodeRefList* list, void* context);

// Internal-error number (tag "D"): a routine block left at unit level outside a main block.
enum : int { kDProcBlockLevel = 4450 };
