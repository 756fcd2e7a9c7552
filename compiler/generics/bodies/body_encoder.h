#pragma once
// The tree encoder of recorded bodies: an analysed routine body or constant expression becomes the
// node stream, children before parents, every operand a reference to an earlier node, to a
// symbol-table entry or to a type-table entry of the body. While it walks, the encoder enforces what
// a body expanded elsewhere may contain (no assembler code, no outer-scope variables, no nested
// routines, no symbols private to the implementation section) and marks how each symbol is used.

#include <cstdint>

#include "blob_buffer.h"

struct Node;
struct PortableBody;
struct Scope;
struct Symbol;
struct TypeRecord;

// Why a recording yields no body.
enum : std::uint16_t {
    kEncFailAsm = 0x01,
    kEncFailLocalSym = 0x04,
    kEncFailLocalType = 0x08,
    kEncFailTypeTable = 0x10,
    kEncFailOuterVar = 0x20,
    kEncFailNestedCall = 0x40,
};

// Usage bits of symbol-table entries.
enum : std::int32_t {
    kUseWritten = 0x01,
    kUseAddressTaken = 0x02,
    kUseAfterSideEffect = 0x04,
    kUseRead = 0x08,
};

// modeFlags: recording a constructor of a fragment type (the messages name it).
constexpr std::uint8_t kEncModeFragmentCtor = 0x01;

struct FwdRef {
    FwdRef* next;
    Node* target;
    BlobMarker* marker;
};

struct EncodeContext {
    BlobBuffer buffer;
    Node** nodes;
    std::uint32_t nodeCapacity;
    PortableBody* body;
    Node* currentNode;  // the statement being encoded: its line is the line of any message
    std::uint16_t failFlags;
    std::uint8_t silent;  // an automatic-inlining candidate: failures are only noted
    Scope* scope;
    FwdRef* fwdRefs;
    std::uint8_t modeFlags;
    std::int32_t callsGlobal;
    std::int32_t callsNested;
    std::int32_t sideEffect;
};

// ---- node kinds in the stream ---------------------------------------------------------------

constexpr int kBlobKindCount = 236;
// What a reader gets for a blob kind no node kind is written as.
constexpr std::uint8_t kBlobKindInvalid = 225;

std::uint8_t BlobFromNodeKind(std::uint8_t kind);
// The node kind of a blob kind in a body of the given version: kBlobKindInvalid for blob kinds
// no node kind maps to, and for any beyond the table (the 255 written for unknown kinds).
std::uint8_t BlobToNodeKind(std::uint8_t blobKind, std::uint32_t version);
// The encoder's layout class of a node kind.
std::uint8_t EncLayoutClass(std::uint8_t kind);
// Classes of nodes that yield a value.
bool IsExpressionClass(std::uint8_t layout);

// ---- the context ----------------------------------------------------------------------------

EncodeContext* NewEncodeContext(PortableBody* body);
void FreeEncodeContext(EncodeContext* ctx);
void EncExpandNodeTab(EncodeContext* ctx, std::uint32_t capacity);
std::int32_t EncRecordNewNode(EncodeContext* ctx, Node* node);
// The node's reference, or -1 when it was not encoded.
std::int32_t EncFindNode(const EncodeContext* ctx, const Node* node);

// ---- the walk -------------------------------------------------------------------------------

// use: 1 read, 2 written.
std::int32_t EncodeExpr(EncodeContext* ctx, Node* node, int use);
std::int32_t EncodeStmt(EncodeContext* ctx, Node* node);
std::int32_t EncodeCond(EncodeContext* ctx, Node* node);
std::int32_t EncodeExprMpx(EncodeContext* ctx, Node* node, int use);
std::int32_t EncodeNodeHeader(EncodeContext* ctx, Node* node);
void EncStoreNodeIndices(EncodeContext* ctx, int count, const std::int32_t* references);
std::int32_t EncodeStmtList(EncodeContext* ctx, Node* node);
std::int32_t EncodeCase(EncodeContext* ctx, Node* node);
std::int32_t EncodeFor(EncodeContext* ctx, Node* node);
std::int32_t EncodeCFor(EncodeContext* ctx, Node* node);

// The line table: the index of a line relative to the body's first, or -1.
std::int32_t FindLineIndex(const PortableBody* body, std::int32_t relativeLine);
std::int32_t EncodeLineIndex(EncodeContext* ctx, std::int32_t line);

// A raw 32-bit placeholder for the reference of a node encoded later, and the patching of them all.
void EncodeMarkFwdNodeI32(EncodeContext* ctx, Node* target);
void EncodeResolveForwardNodes(EncodeContext* ctx);

std::int32_t EncodeRecordSym(EncodeContext* ctx, Symbol* symbol);
std::int32_t EncodeRecordType(EncodeContext* ctx, TypeRecord* type);
std::int32_t EncodeRecordLabelSym(EncodeContext* ctx, Symbol* label);
void EncodeMarkTakeVarAddress(EncodeContext* ctx, Node* expression, std::int32_t reference);
void EncodeExprCallStdOpt(EncodeContext* ctx, Node* call);

// ---- constant values ------------------------------------------------------------------------

void EncodeConstValue(EncodeContext* ctx, TypeRecord* type, void* value);
void EncodeConstValueV2(EncodeContext* ctx, TypeRecord* type, void* value);
void EncodeConstValueV1(EncodeContext* ctx, TypeRecord* type, void* value);
void EncodeConstValueI32(EncodeContext* ctx, std::int32_t value);
void EncodeConstValueU32(EncodeContext* ctx, std::uint32_t value);
void EncodeConstValueI64(EncodeContext* ctx, std::int64_t value);
void EncodeConstValueU64(EncodeContext* ctx, std::uint64_t value);

// ---- what a body may contain ----------------------------------------------------------------

void EncodeCheckSym(EncodeContext* ctx, Symbol* symbol);
void EncodeCheckType(EncodeContext* ctx, TypeRecord* type);
// The types a check is inside of: a type met again adds nothing.
struct EncTypeVisit {
    const TypeRecord* type;
    const EncTypeVisit* outer;
};
void EncodeCheckTypeCore(EncodeContext* ctx, const EncTypeVisit* visited, TypeRecord* type);
int EncodeCheckVis(EncodeContext* ctx);
int EncIsCurrentLocalSym(const EncodeContext* ctx, const Symbol* symbol);
void EncReportLocalSymUse(EncodeContext* ctx, Symbol* symbol);
int IsReallyInterfacedType(TypeRecord* type);
int IsReallyInterfacedSym(Symbol* symbol);
int IsLocalAnonType(TypeRecord* type);
void NoAsmBlockError(EncodeContext* ctx, Node* node);

// ---- for the decoder ------------------------------------------------------------------------

Symbol* NewLabelSym(std::uint8_t hash, const char* name);
Node* CloneSimpleExpr(Node* node);

// Internal-error numbers (tag "I").
enum : int {
    kIEncExprClass = 3301,
    kIEncStmtClass = 3302,
    kIEncFwdMissing = 3303,
    kIEncCaseArm = 3304,
    kIEncRealWidth = 3305,
    kIEncTypeParamConst = 3306,
    kIEncCloneClass = 3307,
    kIStdCallNumber = 3308,
    kIAnalyzeClass = 3309,
};
