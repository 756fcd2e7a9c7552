// The tree node of expressions and statements, the kind table that says what each kind looks like
// and which of its slots hold children, and the makers of constants, operators, argument lists
// and statements. Nodes come from the expression arena and vanish with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "memory.h"
#include "symbol.h"

struct TypeRecord;
struct Node;

// Value flags (second byte).
enum : std::uint8_t {
    kValYields = 0x01,
    kValAssignable = 0x02,
    kValConstant = 0x04,
};

// Node flags (fourth byte).
enum : std::uint8_t {
    kNodeOverflowCheck = 0x01,  // operators
    kNodeVolatile = 0x04,       // access nodes
    kNodeCarried = 0x04,        // statements: the mark carried upward
    kNodeSequence = 0x10,
    kNodeHasBreak = 0x20,
    kNodeHasContinue = 0x40,
    kNodeForIncrement = 0x80,
    kNodeUpwardMask = 0x64,  // what a statement takes over from its parts
};

// Kinds the makers of this module build or look at.
enum NodeKind : std::uint8_t {
    kNodeEmpty = 27,
    kNodeConst = 28,
    kNodeField = 29,
    kNodeIndir = 30,
    kNodeFieldLike = 31,
    kNodeElement = 32,
    kNodeAddressOf = 33,
    kNodeArg = 34,
    kNodeAssignOrd = 35,
    kNodeAdd = 42,
    kNodeSub = 43,
    kNodeMul = 44,
    kNodeAnd = 47,
    kNodeOr = 48,
    kNodeXor = 49,
    kNodeShl = 50,
    kNodeAddTo = 52,
    kNodeSubFrom = 53,
    kNodeNeg = 64,
    kNodeNot = 65,
    kNodeAdd64 = 70,
    kNodeSub64 = 71,
    kNodeAddTo64 = 80,
    kNodeSubFrom64 = 81,
    kNodeNeg64 = 92,
    kNodeRealMul = 102,
    kNodeRealDiv = 103,
    kNodeSetIntersect = 143,
    kNodeSetUnion = 144,
    kNodeSetDiff = 145,
    kNodeSetElement = 146,
    kNodeSetRange = 147,
    kNodeCall = 173,
    kNodeConvert = 174,
    kNodeStmtList = 177,
    kNodeIf = 178,
    kNodeIfElse = 179,
    kNodeWhile = 180,
    kNodeRepeat = 181,
    kNodeCase = 182,
    kNodeFor = 183,
    kNodeGoto = 184,
    kNodeCommonSub = 186,
    kNodeNop = 187,
    kNodeRangeCheck = 188,
    kNodeTryFinally = 197,
    kNodeListLiteral = 201,
    kNodeSteppedLoop = 202,
    kNodeSeq = 203,
    kNodeGenericIdent = 212,
    kNodeGenericAssign = 213,
    kNodeGenericMember = 214,
    kNodeElementVarSize = 215,
    kNodeGenericTypeRef = 219,
    kNodeGenericCast = 220,
    kNodeGenericMethodRef = 221,
    kNodeGenericProcRef = 222,
    kNodeSmall = 225,
    kNodeKindCount = 226,
};

// Case statements: the parser builds these lists.
struct CaseBranch {
    CaseBranch* next;
    Node* stmt;
};
struct CaseLabel {
    CaseLabel* next;
    std::int32_t low;
    std::int32_t high;
    CaseBranch* branch;
};

struct LoopTail {
    void* word;
};
struct CaseTail {
    CaseBranch* branches;  // kind 198: the exception-handler list
    void* word;
};
struct ForTail {
    std::uint8_t downto;
    std::uint8_t constBounds;
    std::uint8_t spareFlag;
    Node* start;
    Node* end;
    Symbol* controlVar;
    Symbol* endTemp;
    Node* incr;
    Node* further;
};
struct SteppedTail {
    void* word;
    Node* pre;
    Node* step;
};

// One record for every variant; a node is allocated only as far as its kind's size reaches.
// A child slot may hold a symbol record instead: its first byte (0 to 26) reads as the kind.
struct Node {
    std::uint8_t kind;
    std::uint8_t valueFlags;
    std::uint8_t spare;
    std::uint8_t nodeFlags;
    void* work[2];
    TypeRecord* type;
    union {
        Node* op1;
        void* value;  // constants: the value, or the 32-bit value itself
        std::intptr_t ivalue;
    };
    Node* op2;
    Node* op3;  // statements: previous statement of a list
    Node* op4;  // statements: next statement of a list
    std::int32_t line;
    void* stmtWord[2];
    union {
        Node* elsePart;
        CaseLabel* caseLabels;
        void* stmtWord3;
    };
    union {
        LoopTail loop;
        CaseTail cs;
        ForTail fr;
        SteppedTail stepped;
    };
};

// Record sizes of the variants.
constexpr std::int32_t kNodeSmallSize = static_cast<std::int32_t>(offsetof(Node, value));
constexpr std::int32_t kNodeConstSize = static_cast<std::int32_t>(offsetof(Node, op2));
constexpr std::int32_t kNodeOpSize = static_cast<std::int32_t>(offsetof(Node, op3));
constexpr std::int32_t kNodeWideSize = static_cast<std::int32_t>(offsetof(Node, line));
constexpr std::int32_t kNodeStmtSize = static_cast<std::int32_t>(offsetof(Node, loop));
constexpr std::int32_t kNodeLoopSize = kNodeStmtSize + static_cast<std::int32_t>(sizeof(LoopTail));
constexpr std::int32_t kNodeCaseSize = kNodeStmtSize + static_cast<std::int32_t>(sizeof(CaseTail));
constexpr std::int32_t kNodeForSize = kNodeStmtSize + static_cast<std::int32_t>(sizeof(ForTail));
constexpr std::int32_t kNodeSteppedSize = kNodeStmtSize + static_cast<std::int32_t>(sizeof(SteppedTail));

// Kind flags.
enum : std::uint8_t {
    kKindOneOperand = 0x01,
    kKindTwoOperands = 0x02,
    kKindStatement = 0x04,
};

struct NodeInfo {
    std::int32_t kind;
    std::int32_t size;
    std::uint8_t layout;  // which slots are children (the walker's and copier's class)
    std::uint8_t flags;
    std::uint8_t zero[2];
};

extern const std::array<NodeInfo, kNodeKindCount> gNodeInfo;

// Internal-error numbers of the tree nodes (tag "NC") and of statement construction (tag "T").
enum : int {
    kNcWalkLayout = 1301,
    kNcCopyLayout = 1302,
    kNcConstForm = 1303,
    kNcEmptySymList = 1304,
    kTCaseSelector = 1401,
};

inline bool IsSymbolLeaf(const Node* n) { return n->kind < kSymKindCount; }
inline Node* SymNode(Symbol* s) { return reinterpret_cast<Node*>(s); }
inline Symbol* NodeSym(Node* n) { return reinterpret_cast<Symbol*>(n); }

// The standard type that statements carry.
TypeRecord* VoidType();
// The type of a node or of a symbol standing as a leaf.
TypeRecord* NodeTypeOf(Node* n);

// ---- constants ----------------------------------------------------------------------------

Node* MakeConstNode(TypeRecord* type, void* value);
Node* MakeConstNodeZ(TypeRecord* type, void* value, const AllocatorTable* allocator);
Node* MakeConst(TypeRecord* type, std::int32_t value);
Node* StdConst(int standardTypeIndex, std::int32_t value);
Node* MakeBoolConst(std::int32_t value);
Node* MakeIntConst(TypeRecord* type, std::int32_t value);
Node* MakeLongConst(TypeRecord* type, std::int64_t value);
Node* MakeFloatConst(TypeRecord* type, const std::uint8_t* extended10);
Node* MakeEmptySet(TypeRecord* type);
Node* CloneConstNode(const Node* node, const AllocatorTable* allocator);

// ---- operators and expressions ------------------------------------------------------------

std::int32_t NodeSizeOf(std::int32_t kind);
Node* MakeOp(std::uint8_t kind, TypeRecord* type, Node* op1, Node* op2);
Node* MakeOvfOp(std::uint8_t kind, TypeRecord* type, Node* op1, Node* op2);
Node* MakeArgNode(Node* argument, Node* rest);
Node* MakeArgList1(Node* a);
Node* MakeArgList2(Node* a, Node* b);
Node* MakeArgList3(Node* a, Node* b, Node* c);
Node* MakeArgList4(Node* a, Node* b, Node* c, Node* d);
Node* NewSeqNode(Node* statement, Node* expression);
Node* MakeGenericMember(TypeRecord* type, Node* object, Node* member);
Node* MakeGenericCast(TypeRecord* type, Node* expression);
Node* MakeGenericTypeRef(Node* expression);
Node* MakeGenericMethodRef(Node* instanceExpression, Symbol* method);
Node* MakeGenericProcRef(Node* expression, Symbol* routine);
Node* MakeNullTypeExpr(TypeRecord* type);
Node* MakeGenericMethodRefFromOvlProc(Node* overloadNode);
Node* MakeGenericIdentNode(std::intptr_t value, const char* name);
Node* MakeGenericAsgNode(Node* target, Node* value);
struct TypeList;
TypeList* ExprNewTypeList(TypeRecord* type);

// ---- statements ---------------------------------------------------------------------------

Node* MakeStatement(std::uint8_t kind, Node* op1, Node* op2);
Node* EmptyStatement();
Node* StmtConcat(Node* first, Node* second);
Node* MakeIncrStmt(std::int32_t line, Node* variable, std::int32_t amount);
Symbol* NewLabelSymbol(const char* name, std::uint8_t flags);
Node* MakeGotoStmt(Symbol* label, std::int32_t line);
Node* MakeIfStmt(Node* condition, Node* thenPart, Node* elsePart, std::int32_t line);
int FullRangeCaseLabels(Node* caseStatement, TypeRecord* selectorType);
void OptimizeCaseIfFullRange(Node* caseStatement, TypeRecord* selectorType);
Node* MakeLoopStmt(std::uint8_t kind, std::int32_t line, Node* condition);
void SetLoopStmtBody(Node* loop, Node* body);
Node* MakeForStmt(std::int32_t line, Symbol* controlVariable);
void SetForStmtStartEndExpr(Node* forStmt, Node* start, Node* end, bool downto);
void SetForStmtIncrStmt(Node* forStmt, Node* statement);
void SetForStmtBody(Node* forStmt, Node* body);
void FinalizeForStmt(Node* forStmt);
Node* MakeForIncrStmt(std::int32_t line, Node* variable, bool down);
Node* MakeCForStmt(std::int32_t line, Node* condition);
void SetCForStmtStep(Node* forStmt, Node* step);
void SetCForStmtBody(Node* forStmt, Node* body);
void FinalizeCForStmt(Node* forStmt);
Node* MakeTryFinallyStmt(std::int32_t line, Node* body);
void SetTryFinallyStmtFinallyBlock(Node* tryStmt, Node* block);

// ---- walking, copying, side effects -------------------------------------------------------

struct IterateNodeContext;
using NodeVisitor = int (*)(IterateNodeContext* context, Node* node, void* userData);
struct IterateNodeContext {
    NodeVisitor visitor;
    void* userData;
};
void InitIterateNodeContext(IterateNodeContext* context, NodeVisitor visitor, void* userData);
void FinalizeIterateNodeContext(IterateNodeContext* context);
int IterateNodeRecursive(IterateNodeContext* context, Node* node);
int IterateNode(Node* tree, NodeVisitor visitor, void* userData);

struct CloneMemo;
struct CloneExprContext;
// Called with a node before it is copied: anything but the node itself replaces the subtree.
using CloneReplaceHook = Node* (*)(CloneExprContext* context, Node* node);
// Called with each copied node after its subtree is done; the result goes into the slot.
using CloneFinishHook = Node* (*)(CloneExprContext* context, Node* copy);
struct CloneExprContext {
    std::int32_t heapMark;
    const AllocatorTable* allocator;
    std::int32_t releaseScratch;
    CloneMemo* memoHead;
    CloneMemo* memoTail;
    CloneReplaceHook replace;
    CloneFinishHook finish;
    void* spare;
};
void InitCloneExprContext(CloneExprContext* context, const AllocatorTable* allocator);
std::int32_t FinalizeCloneExprContext(CloneExprContext* context);
Node* CloneExprEx(CloneExprContext* context, Node* tree);
Node* CloneExpr(Node* tree, const AllocatorTable* allocator);
Node* CloneExprMpx(CloneExprContext* context, Node* node);
Node* CloneNodeMem(const AllocatorTable* allocator, const Node* node);

int HasSideEffectNode(Node* tree);
