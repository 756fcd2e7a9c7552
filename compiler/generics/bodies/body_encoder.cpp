// The node stream of a recorded body: the stable numbering of node kinds, the encoder's layout
// classes, node headers and the line table, expressions and statements class by class, and the
// forward references of break and continue patched once their loop is written.

#include "body_encoder.h"

#include <array>
#include <cstring>

#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// ---- kind numbering -------------------------------------------------------------------------

struct BlobKindRange {
    // Both ends of a range are included, and the blob kind is the node kind plus the offset: 27
    // becomes 32, 104 becomes 110, 150 becomes 233 and 225 becomes 223.
    int first;
    int last;
    int offset;
};

// Node kinds and the offset that gives their blob kind; 150, 222 and 225 move on their own.
constexpr BlobKindRange kBlobKindRanges[] = {
    {0, 26, 0},    {27, 103, 5},  {104, 108, 6},  {109, 149, 7},  {150, 150, 83}, {151, 209, 6},
    {210, 214, 8}, {215, 221, 9}, {222, 222, 10}, {223, 224, 11}, {225, 225, -2},
};

// Evaluated at compile time, where a range reaching past the table is a build error and not a
// stray write.
constexpr std::array<std::uint8_t, kNodeKindCount> BuildFromTable() {
    std::array<std::uint8_t, kNodeKindCount> t{};
    for (const BlobKindRange& r : kBlobKindRanges)
        for (int k = r.first; k <= r.last; ++k) t[k] = static_cast<std::uint8_t>(k + r.offset);
    return t;
}

constexpr std::array<std::uint8_t, kNodeKindCount> kFromTable = BuildFromTable();

constexpr std::array<std::uint8_t, kBlobKindCount> BuildToTable() {
    std::array<std::uint8_t, kBlobKindCount> t{};
    // Blob kinds that no node kind maps to, such as 27 to 31, keep this value and are thus
    // recognized as invalid when read.
    for (auto& k : t) k = kBlobKindInvalid;
    // Inverts kFromTable. This works because no two node kinds share a blob kind; a new range must
    // keep it so.
    for (int k = 0; k < kNodeKindCount; ++k) t[kFromTable[k]] = static_cast<std::uint8_t>(k);
    // 225 is written as 223 but is no kind a body may carry.
    t[kFromTable[225]] = kBlobKindInvalid;
    return t;
}

constexpr std::array<std::uint8_t, kBlobKindCount> kToTable = BuildToTable();

// Bodies of version 8 and older numbered kinds 150 and up one lower.
constexpr std::array<std::uint8_t, kBlobKindCount> BuildOldToTable() {
    std::array<std::uint8_t, kBlobKindCount> t{};
    for (auto& k : t) k = kBlobKindInvalid;
    for (int c = 0; c <= 149; ++c) t[c] = static_cast<std::uint8_t>(c);
    // The same number means different kinds in the two layouts: blob kind 150 is node kind 151
    // here but 143 in kToTable. Numbers from 222 up stay invalid.
    for (int c = 150; c <= 221; ++c) t[c] = static_cast<std::uint8_t>(c + 1);
    return t;
}

constexpr std::array<std::uint8_t, kBlobKindCount> kOldToTable = BuildOldToTable();

// ---- layout classes -------------------------------------------------------------------------

struct LayoutClassRange {
    // Both ends are included. The layout class selects the case in EncodeExpr, EncodeStmt and
    // CloneSimpleExpr, so it fixes which operands a node has and how they are written.
    int first;
    int last;
    std::uint8_t layout;
};

constexpr std::uint8_t kNoClass = 0xFF;

constexpr LayoutClassRange kLayoutClassRanges[] = {
    {0, 3, 0},      {4, 20, 1},     {21, 21, 0},    {22, 25, 1},    {26, 26, 0},    {27, 27, 2},    {28, 28, 3},
    {29, 31, 21},   {32, 32, 22},   {33, 33, 6},    {34, 34, 11},   {35, 41, 28},   {42, 51, 11},   {52, 63, 28},
    {64, 68, 4},    {69, 69, 28},   {70, 79, 11},   {80, 91, 28},   {92, 93, 4},    {94, 103, 11},  {104, 104, 4},
    {105, 110, 28}, {111, 112, 12}, {113, 113, 5},  {114, 169, 11}, {170, 171, 28}, {172, 172, 24}, {173, 173, 23},
    {174, 174, 7},  {175, 175, 25}, {176, 176, 26}, {177, 177, 30}, {178, 178, 38}, {179, 179, 39}, {180, 181, 31},
    {182, 182, 32}, {183, 183, 33}, {184, 184, 40}, {185, 185, 42}, {186, 186, 13}, {187, 187, 25}, {188, 188, 11},
    {189, 190, 28}, {191, 192, 35}, {193, 193, 43}, {194, 194, 37}, {195, 195, 45}, {196, 196, 46}, {197, 197, 47},
    {198, 198, 48}, {199, 200, 19}, {201, 201, 11}, {202, 202, 34}, {203, 204, 27}, {205, 205, 20}, {206, 206, 36},
    {207, 207, 44}, {208, 208, 41}, {209, 211, 4},  {212, 212, 50}, {213, 213, 29}, {214, 214, 14}, {215, 215, 15},
    {216, 217, 11}, {218, 218, 16}, {219, 219, 8},  {220, 220, 9},  {221, 221, 17}, {222, 222, 18}, {223, 223, 29},
    {224, 224, 10}, {225, 225, 50},
};

constexpr std::array<std::uint8_t, kNodeKindCount> BuildClassTable() {
    std::array<std::uint8_t, kNodeKindCount> t{};
    for (auto& c : t) c = kNoClass;
    for (const LayoutClassRange& r : kLayoutClassRanges)
        for (int k = r.first; k <= r.last; ++k) t[k] = r.layout;
    return t;
}

constexpr std::array<std::uint8_t, kNodeKindCount> kClassTable = BuildClassTable();

// Stops the build when a node kind has no range above, so the switches never meet kNoClass for a
// kind within the table.
constexpr bool EveryKindHasClass() {
    for (std::uint8_t c : kClassTable)
        if (c == kNoClass) return false;
    return true;
}
static_assert(EveryKindHasClass(), "every node kind needs its layout class");

// ---- small helpers --------------------------------------------------------------------------

constexpr std::uint8_t kNoLineMark = 0x10;
// A variable or value parameter some access has made addressable.
constexpr std::uint8_t kSymAddressableMark = 0x20;
// The scratch byte's bit that the parameter analysis uses as its visited mark.
constexpr std::uint8_t kEncVisited = 0x01;

void EncByte(EncodeContext* ctx, std::uint8_t value) { BBStoreByte(&ctx->buffer, value); }

// The width follows the body's wideValues flag: 64 bits when it is set, otherwise the low 32. A
// reader has to go by the same flag.
void EncOffset(EncodeContext* ctx, const Node* node) {
    auto offset = static_cast<std::int64_t>(node->ivalue);
    if (ctx->body->wideValues)
        BBStoreI64C(&ctx->buffer, offset);
    else
        BBStoreSigned(&ctx->buffer, static_cast<std::int32_t>(offset));
}

void EncRef(EncodeContext* ctx, std::int32_t reference) {
    BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(reference));
}

// Symbol references are odd and node references even, with 0 for no operand. Reference 7 marks
// slot 3, while 6 is a node and is ignored, so callers may pass any reference.
void EncUse(EncodeContext* ctx, std::int32_t reference, std::int32_t bits) {
    if (reference > 0 && (reference & 1)) ctx->body->usageFlags[reference >> 1] |= bits;
}

// The op4 pointer field carries a signed 16-bit number here, not an address: low bits 0xFFFF give
// -1.
std::int16_t EncSmallField(const Node* node) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(node->op4)));
}

// Two operands with the uses given, then the header and both references. A call of a standard
// routine marks its first argument's variable once the argument is entered.
std::int32_t EncPair(EncodeContext* ctx, Node* node, int use1, int use2, bool stdCall = false) {
    // Operands are written before their parent, here and in nearly all layouts. A parent can then
    // name them by number, and its header, references and extra fields stay together in the
    // stream.
    std::int32_t refs[2];
    refs[0] = EncodeExpr(ctx, node->op1, use1);
    refs[1] = EncodeExpr(ctx, node->op2, use2);
    if (stdCall) EncodeExprCallStdOpt(ctx, node);
    std::int32_t self = EncodeNodeHeader(ctx, node);
    EncStoreNodeIndices(ctx, 2, refs);
    return self;
}

}  // namespace

// EncodeStmt uses this to let a value stand as a statement. Class 26 is in both groups, and
// EncodeStmt handles it before it asks here.
bool IsExpressionClass(std::uint8_t layout) { return (layout >= 3 && layout <= 22) || layout == 26; }

namespace {

// A statement's slot that holds a statement.
std::int32_t EncStmtSlot(EncodeContext* ctx, Node* node) { return EncodeStmt(ctx, node); }

}  // namespace

std::uint8_t BlobFromNodeKind(std::uint8_t kind) { return kind < kNodeKindCount ? kFromTable[kind] : 255; }

// The version must be that of the stored body, since versions up to 8 use the older numbering.
// Both unknown numbers and numbers past the table give kBlobKindInvalid.
std::uint8_t BlobToNodeKind(std::uint8_t blobKind, std::uint32_t version) {
    if (blobKind >= kBlobKindCount) return kBlobKindInvalid;
    return version > 8 ? kToTable[blobKind] : kOldToTable[blobKind];
}

std::uint8_t EncLayoutClass(std::uint8_t kind) { return kind < kNodeKindCount ? kClassTable[kind] : kNoClass; }

// ---- the context ----------------------------------------------------------------------------

EncodeContext* NewEncodeContext(PortableBody* body) {
    auto* ctx = static_cast<EncodeContext*>(MemAlloc(sizeof(EncodeContext)));
    // Raw memory with no constructor run: the clearing is what makes fwdRefs an empty list and the
    // flags and the current node zero.
    std::memset(ctx, 0, sizeof(EncodeContext));
    BBInit(&ctx->buffer, kBlobInitialCapacity);
    ctx->nodeCapacity = kBodyTableCapacity;
    ctx->nodes = static_cast<Node**>(MemAlloc(sizeof(Node*) * ctx->nodeCapacity));
    std::memset(ctx->nodes, 0, sizeof(Node*) * ctx->nodeCapacity);
    ctx->body = body;
    return ctx;
}

// Accepts null. The body is not freed, since the context merely refers to it.
void FreeEncodeContext(EncodeContext* ctx) {
    if (!ctx) return;
    BBDone(&ctx->buffer);
    MemFree(ctx->nodes);
    for (FwdRef* f = ctx->fwdRefs; f;) {
        // The link is read before its entry is freed.
        FwdRef* next = f->next;
        MemFree(f);
        f = next;
    }
    MemFree(ctx);
}

void EncExpandNodeTab(EncodeContext* ctx, std::uint32_t capacity) {
    ctx->nodes = static_cast<Node**>(MemRealloc(ctx->nodes, sizeof(Node*) * capacity));
    // Clears the added part, using the old capacity, which is why nodeCapacity is updated last.
    if (capacity > ctx->nodeCapacity)
        std::memset(ctx->nodes + ctx->nodeCapacity, 0, sizeof(Node*) * (capacity - ctx->nodeCapacity));
    ctx->nodeCapacity = capacity;
}

// Returns the reference of the new node, twice its index: the node at index 4 gets 8. The count
// lives in the body and the pointers in the context, so both must advance together, and this is
// where they do.
std::int32_t EncRecordNewNode(EncodeContext* ctx, Node* node) {
    PortableBody* body = ctx->body;
    if (body->nodeCount == ctx->nodeCapacity) EncExpandNodeTab(ctx, ctx->nodeCapacity * 2);
    ctx->nodes[body->nodeCount] = node;
    return static_cast<std::int32_t>(2 * body->nodeCount++);
}

// Searches by identity through the nodes recorded so far. A node whose operands are still being
// written is not found, because it is recorded with its header.
std::int32_t EncFindNode(const EncodeContext* ctx, const Node* node) {
    for (std::uint32_t i = 0; i < ctx->body->nodeCount; ++i)
        if (ctx->nodes[i] == node) return static_cast<std::int32_t>(2 * i);
    return -1;
}

// ---- headers and lines ----------------------------------------------------------------------

std::int32_t FindLineIndex(const PortableBody* body, std::int32_t relativeLine) {
    for (std::uint32_t i = 0; i < body->lineCount; ++i)
        if (body->lines[i] == relativeLine) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t EncodeLineIndex(EncodeContext* ctx, std::int32_t line) {
    PortableBody* body = ctx->body;
    std::int32_t relative = line - body->baseLine;
    std::int32_t index = FindLineIndex(body, relative);
    if (index < 0) {
        if (body->lineCount == body->lineCapacity) {
            // Capacity 0 occurs for a body without a line table, so growth starts at 10 and
            // doubles from there.
            std::uint32_t capacity = body->lineCapacity ? body->lineCapacity * 2 : 10;
            auto* lines = static_cast<std::int32_t*>(UnitAllocZ(static_cast<std::int32_t>(4 * capacity)));
            if (body->lineCount) std::memcpy(lines, body->lines, 4 * body->lineCount);
            body->lines = lines;
            body->lineCapacity = capacity;
        }
        index = static_cast<std::int32_t>(body->lineCount++);
        body->lines[index] = relative;
    }
    BBStoreU32(&ctx->buffer, static_cast<std::uint32_t>(index));
    return index;
}

// Writes kind, value flags, node flags, type reference and, for statements, the line index, in
// this order. The node gets its number at the end, so nodes are numbered in the order of their
// headers.
std::int32_t EncodeNodeHeader(EncodeContext* ctx, Node* node) {
    EncByte(ctx, BlobFromNodeKind(node->kind));
    EncByte(ctx, node->valueFlags);
    EncByte(ctx, node->nodeFlags);
    BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(EncodeRecordType(ctx, node->type)));
    bool carriesLine = (gNodeInfo[node->kind].flags & kKindStatement) != 0;
    // Up to version 9 every statement carries its line. Later versions leave it out when the mark
    // is set in nodeFlags, which a reader has already seen by then.
    if (carriesLine && (!(node->nodeFlags & kNoLineMark) || ctx->body->version <= 9)) EncodeLineIndex(ctx, node->line);
    return EncRecordNewNode(ctx, node);
}

void EncStoreNodeIndices(EncodeContext* ctx, int count, const std::int32_t* references) {
    for (int i = 0; i < count; ++i) EncRef(ctx, references[i]);
}

// ---- symbols and types ----------------------------------------------------------------------

std::int32_t EncodeRecordSym(EncodeContext* ctx, Symbol* symbol) {
    // A failed check does not stop the recording. Encoding goes on to the end, and the result is
    // usable only if failFlags stayed clear.
    EncodeCheckSym(ctx, symbol);
    return PBRecordSym(ctx->body, symbol);
}

std::int32_t EncodeRecordType(EncodeContext* ctx, TypeRecord* type) {
    EncodeCheckType(ctx, type);
    return PBRecordType(ctx->body, type);
}

// Labels go straight into the table, without the checks that EncodeRecordSym makes.
std::int32_t EncodeRecordLabelSym(EncodeContext* ctx, Symbol* label) { return PBRecordSym(ctx->body, label); }

// For a plain variable the given reference is marked. For anything else the variable underneath is
// looked up and marked if it has been recorded, so the operand has to be encoded before this call.
void EncodeMarkTakeVarAddress(EncodeContext* ctx, Node* expression, std::int32_t reference) {
    if (!expression) return;
    if (IsSymbolLeaf(expression)) {
        EncUse(ctx, reference, kUseAddressTaken);
        return;
    }
    Node* base = FindBaseVariableAsTakeVarAddress(expression);
    if (!base || !IsSymbolLeaf(base)) return;
    std::int32_t ref = PBFindSym(ctx->body, NodeSym(base));
    if (ref > 0) EncUse(ctx, ref, kUseAddressTaken);
}

void EncodeExprCallStdOpt(EncodeContext* ctx, Node* call) {
    Node* routine = call->op1;
    if (!routine || !IsSymbolLeaf(routine)) return;
    std::uint64_t number = NodeSym(routine)->value;
    // Standard routines are told apart by the number in their symbol's value; just the four from
    // 94 to 97 mark their first argument.
    if (number < 94 || number > 97) return;
    Node* args = call->op2;
    if (!args || IsSymbolLeaf(args) || args->kind != kNodeArg) return;
    Node* first = args->op1;
    // A first argument that is not a plain symbol passes 0, and the marking then finds its base
    // variable by itself.
    EncodeMarkTakeVarAddress(ctx, first, first && IsSymbolLeaf(first) ? PBFindSym(ctx->body, NodeSym(first)) : 0);
}

// ---- forward references ---------------------------------------------------------------------

void EncodeMarkFwdNodeI32(EncodeContext* ctx, Node* target) {
    auto* f = static_cast<FwdRef*>(MemAlloc(sizeof(FwdRef)));
    f->target = target;
    // The marker is taken before the zero is stored, so it points at the first of the four bytes
    // to be patched.
    f->marker = BBNewMarker(&ctx->buffer);
    f->next = ctx->fwdRefs;
    ctx->fwdRefs = f;
    BBStoreU32(&ctx->buffer, 0);
}

// Call this once the whole body is written. A loop is recorded after its body, so a break inside
// it is written before the loop has a number.
void EncodeResolveForwardNodes(EncodeContext* ctx) {
    for (FwdRef* f = ctx->fwdRefs; f; f = f->next) {
        std::int32_t ref = EncFindNode(ctx, f->target);
        // Reference 0 would read as no operand, so it is refused like a missing target.
        if (!f->target || ref <= 0) InternalError("I", kIEncFwdMissing);
        auto value = static_cast<std::uint32_t>(ref);
        // Lowest byte first: reference 0x1234 is stored as 34 12 00 00.
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        std::memcpy(f->marker->position, bytes, 4);
    }
}

// ---- expressions ----------------------------------------------------------------------------

std::int32_t EncodeExprMpx(EncodeContext* ctx, Node* node, int use) {
    if (node && !IsSymbolLeaf(node)) {
        std::int32_t ref = EncFindNode(ctx, node);
        if (ref > 0) return ref;
    }
    return EncodeExpr(ctx, node, use);
}

std::int32_t EncodeCond(EncodeContext* ctx, Node* node) {
    // A no-operation node in a condition's place is written by the statement rules, all others as
    // a value that is read.
    if (node && !IsSymbolLeaf(node) && node->kind == kNodeNop) return EncodeStmt(ctx, node);
    return EncodeExpr(ctx, node, 1);
}

// In use, bit 1 stands for read and bit 2 for written, and written wins when both are set. The use
// is handed down to the operands, so a write to a field marks the variable under it. Returns the
// reference, or 0 for null.
std::int32_t EncodeExpr(EncodeContext* ctx, Node* node, int use) {
    if (!node) return 0;
    if (IsSymbolLeaf(node)) {
        std::int32_t ref = EncodeRecordSym(ctx, NodeSym(node));
        EncUse(ctx, ref, (use & 2) ? kUseWritten : kUseRead);
        return ref;
    }
    // The analysis mark is cleared on each node passed, so that no old mark is left on the tree.
    node->spare &= static_cast<std::uint8_t>(~kEncVisited);
    std::int32_t self;
    switch (kClassTable[node->kind]) {
        case 2: return EncodeNodeHeader(ctx, node);
        case 3:
            self = EncodeNodeHeader(ctx, node);
            // The constant's value follows its header directly; there are no operands to write
            // first.
            EncodeConstValue(ctx, node->type, node->value);
            return self;
        case 4:
        case 5:
        case 7:
        case 8:
        case 9:
        case 26: {
            std::int32_t ref = EncodeExpr(ctx, node->op1, use);
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, ref);
            return self;
        }
        case 6:
        case 10: {
            std::int32_t ref = EncodeExpr(ctx, node->op1, use);
            // These layouts also mark the variable under the operand as having its address taken,
            // after the operand is entered.
            EncodeMarkTakeVarAddress(ctx, node->op1, ref);
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, ref);
            return self;
        }
        case 13: {
            std::int32_t refs[2];
            // The first operand is recorded as a bare symbol and marked as written. Anything but a
            // symbol leaves reference 0, which EncUse ignores.
            refs[0] = node->op1 && IsSymbolLeaf(node->op1) ? EncodeRecordSym(ctx, NodeSym(node->op1)) : 0;
            EncUse(ctx, refs[0], kUseWritten);
            refs[1] = EncodeExprMpx(ctx, node->op2, 1);
            self = EncodeNodeHeader(ctx, node);
            EncStoreNodeIndices(ctx, 2, refs);
            return self;
        }
        case 21: {
            // The operand sits in op2 here, not op1, and the offset is written between the header
            // and the reference.
            std::int32_t ref = EncodeExpr(ctx, node->op2, use);
            self = EncodeNodeHeader(ctx, node);
            Node* base = node->op2;
            // A leaf is a symbol seen through a node pointer, so base->kind is a symbol kind. A
            // mark already on the variable is carried over into the usage bits.
            if (base && IsSymbolLeaf(base) && (base->kind == kSymVar || base->kind == kSymValParam) &&
                (NodeSym(base)->flags & kSymAddressableMark))
                EncUse(ctx, ref, kUseAddressTaken);
            EncOffset(ctx, node);
            EncRef(ctx, ref);
            return self;
        }
        case 22: {
            std::int32_t refs[2];
            refs[0] = EncodeExpr(ctx, node->op2, use);
            // The second operand is read even when the whole expression is written to, so it does
            // not inherit use.
            refs[1] = EncodeExpr(ctx, node->op3, 1);
            self = EncodeNodeHeader(ctx, node);
            EncOffset(ctx, node);
            EncStoreNodeIndices(ctx, 2, refs);
            BBStoreSigned(&ctx->buffer, EncSmallField(node));
            return self;
        }
        case 24: return EncPair(ctx, node, use, use, true);
        case 11:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 23: return EncPair(ctx, node, use, use);
        // For kNodeSeq the first operand is just read and the use falls on the second; for the
        // other kinds of this class it is the other way round.
        case 27: return node->kind == kNodeSeq ? EncPair(ctx, node, 1, use) : EncPair(ctx, node, use, 1);
        case 28:
        // The left side is written and the right side read, whatever use the caller passed.
        case 29: return EncPair(ctx, node, 2, 1);
        default: InternalError("I", kIEncExprClass);
    }
}

// ---- statements -----------------------------------------------------------------------------

std::int32_t EncodeStmtList(EncodeContext* ctx, Node* node) {
    std::uint32_t count = 0;
    // Statements are chained through op4. A symbol leaf has no such link, so it ends the list,
    // here and in the second loop, which must visit the same statements.
    for (Node* s = node->op1; s; s = IsSymbolLeaf(s) ? nullptr : s->op4) ++count;
    // Statement lists nest through recursion, so each level holds its references in a block of its
    // own until its header is out.
    auto* refs = static_cast<std::int32_t*>(MemAlloc(sizeof(std::int32_t) * (count ? count : 1)));
    std::uint32_t i = 0;
    for (Node* s = node->op1; s; s = IsSymbolLeaf(s) ? nullptr : s->op4) refs[i++] = EncodeStmt(ctx, s);
    std::int32_t self = EncodeNodeHeader(ctx, node);
    BBStoreUnsigned(&ctx->buffer, count);
    EncStoreNodeIndices(ctx, static_cast<int>(count), refs);
    MemFree(refs);
    return self;
}

std::int32_t EncodeCase(EncodeContext* ctx, Node* node) {
    std::int32_t selector = EncodeCond(ctx, node->op1);
    std::uint32_t arms = 0;
    for (CaseBranch* b = node->cs.branches; b; b = b->next) ++arms;
    auto* refs = static_cast<std::int32_t*>(MemAlloc(sizeof(std::int32_t) * (arms ? arms : 1)));
    std::uint32_t i = 0;
    // All arms and the else part are written before the header, so that selector, arms, labels and
    // else reference follow it without a break.
    for (CaseBranch* b = node->cs.branches; b; b = b->next) refs[i++] = EncodeStmt(ctx, b->stmt);
    std::int32_t elseRef = EncodeStmt(ctx, node->op2);
    std::int32_t self = EncodeNodeHeader(ctx, node);
    EncRef(ctx, selector);
    BBStoreUnsigned(&ctx->buffer, arms);
    EncStoreNodeIndices(ctx, static_cast<int>(arms), refs);
    MemFree(refs);
    std::uint32_t labels = 0;
    for (CaseLabel* l = node->caseLabels; l; l = l->next) ++labels;
    BBStoreUnsigned(&ctx->buffer, labels);
    for (CaseLabel* l = node->caseLabels; l; l = l->next) {
        // A label names its arm by position, not by reference: the range 3..5 of the second arm is
        // written as 3, 5, 1.
        std::uint32_t position = 0;
        CaseBranch* b = node->cs.branches;
        while (b && b != l->branch) {
            b = b->next;
            ++position;
        }
        // A label whose arm is not in the statement's list cannot be expressed and is an internal
        // error.
        if (!b) InternalError("I", kIEncCaseArm);
        BBStoreSigned(&ctx->buffer, l->low);
        BBStoreSigned(&ctx->buffer, l->high);
        BBStoreUnsigned(&ctx->buffer, position);
    }
    EncRef(ctx, elseRef);
    return self;
}

// The order of the seven references is the layout and also the order in which the parts are
// numbered. Parts that are absent store 0.
std::int32_t EncodeFor(EncodeContext* ctx, Node* node) {
    std::int32_t refs[7];
    // The control variable and the temporary for the end value are assigned by the loop itself,
    // hence the use 2.
    refs[0] = EncodeExpr(ctx, SymNode(node->fr.controlVar), 2);
    refs[1] = EncodeExpr(ctx, SymNode(node->fr.endTemp), 2);
    refs[2] = EncodeExpr(ctx, node->fr.start, 1);
    refs[3] = EncodeExpr(ctx, node->fr.end, 1);
    refs[4] = EncStmtSlot(ctx, node->fr.further);
    refs[5] = EncStmtSlot(ctx, node->op2);
    refs[6] = EncStmtSlot(ctx, node->fr.incr);
    std::int32_t self = EncodeNodeHeader(ctx, node);
    BBStoreSigned(&ctx->buffer, static_cast<std::int8_t>(node->fr.downto));
    BBStoreSigned(&ctx->buffer, static_cast<std::int8_t>(node->fr.constBounds));
    EncStoreNodeIndices(ctx, 7, refs);
    return self;
}

std::int32_t EncodeCFor(EncodeContext* ctx, Node* node) {
    std::int32_t refs[4];
    refs[0] = EncStmtSlot(ctx, node->stepped.pre);
    refs[1] = EncodeCond(ctx, node->op1);
    refs[2] = EncStmtSlot(ctx, node->op2);
    refs[3] = EncStmtSlot(ctx, node->stepped.step);
    std::int32_t self = EncodeNodeHeader(ctx, node);
    // This 0 is part of the layout; without it the four references behind it would be read from
    // the wrong place.
    BBStoreSigned(&ctx->buffer, 0);
    EncStoreNodeIndices(ctx, 4, refs);
    return self;
}

std::int32_t EncodeStmt(EncodeContext* ctx, Node* node) {
    if (!node) return 0;
    // A symbol standing as a statement is recorded without a read or write mark, unlike in
    // EncodeExpr.
    if (IsSymbolLeaf(node)) return EncodeRecordSym(ctx, NodeSym(node));
    node->spare &= static_cast<std::uint8_t>(~kEncVisited);
    // Gives the messages of the content checks their line.
    ctx->currentNode = node;
    std::int32_t self;
    std::int32_t refs[3];
    switch (kClassTable[node->kind]) {
        case 2: return EncodeNodeHeader(ctx, node);
        // Noted on the body, so that an exit is known without going through the nodes.
        case 43: ctx->body->hasExit = 1; return EncodeNodeHeader(ctx, node);
        case 24: return EncPair(ctx, node, 1, 1, true);
        case 23:
        case 27: return EncPair(ctx, node, 1, 1);
        case 25:
            refs[0] = EncodeExpr(ctx, node->op1, 1);
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, refs[0]);
            return self;
        case 26:
            // The operand is written as a statement here, while EncodeExpr writes it as a value
            // for the same class.
            refs[0] = EncodeStmt(ctx, node->op1);
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, refs[0]);
            return self;
        case 28:
        case 29: return EncPair(ctx, node, 2, 1);
        case 30: return EncodeStmtList(ctx, node);
        case 31:
        case 38:
            // The condition comes before the body, so its messages still carry this statement's
            // line.
            refs[0] = EncodeCond(ctx, node->op1);
            refs[1] = EncodeStmt(ctx, node->op2);
            self = EncodeNodeHeader(ctx, node);
            EncStoreNodeIndices(ctx, 2, refs);
            return self;
        case 39:
            refs[0] = EncodeCond(ctx, node->op1);
            refs[1] = EncodeStmt(ctx, node->op2);
            refs[2] = EncodeStmt(ctx, node->elsePart);
            self = EncodeNodeHeader(ctx, node);
            EncStoreNodeIndices(ctx, 3, refs);
            return self;
        case 32: return EncodeCase(ctx, node);
        case 33: return EncodeFor(ctx, node);
        case 34: return EncodeCFor(ctx, node);
        case 35:
            self = EncodeNodeHeader(ctx, node);
            // The target goes behind the header as a fixed four-byte zero, since the enclosing
            // loop has no number yet. EncodeResolveForwardNodes fills it in.
            EncodeMarkFwdNodeI32(ctx, node->op1);
            return self;
        case 37:
            // An assembler block writes no node and leaves reference 0 behind; the failure flag is
            // what rejects the body.
            ctx->failFlags |= kEncFailAsm;
            if (!ctx->silent) NoAsmBlockError(ctx, node);
            return 0;
        case 41:
            // This kind fails the body too, but its node is still written, with the low 16 bits of
            // stmtWord3 as a signed number and the label, if there is one.
            ctx->failFlags |= kEncFailAsm;
            if (!ctx->silent) NoAsmBlockError(ctx, node);
            refs[0] = node->op1 && IsSymbolLeaf(node->op1) ? EncodeRecordLabelSym(ctx, NodeSym(node->op1)) : 0;
            self = EncodeNodeHeader(ctx, node);
            BBStoreSigned(&ctx->buffer, static_cast<std::int16_t>(reinterpret_cast<std::uintptr_t>(node->stmtWord3)));
            EncRef(ctx, refs[0]);
            return self;
        case 40:
        case 42:
            refs[0] = node->op1 && IsSymbolLeaf(node->op1) ? EncodeRecordLabelSym(ctx, NodeSym(node->op1)) : 0;
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, refs[0]);
            return self;
        case 45:
            // The second operand is stored from version 7 on; for an older body just the first is
            // written.
            if (ctx->body->version >= 7) return EncPair(ctx, node, 1, 1);
            refs[0] = EncodeExpr(ctx, node->op1, 1);
            self = EncodeNodeHeader(ctx, node);
            EncRef(ctx, refs[0]);
            return self;
        case 46:
        case 47:
            refs[0] = EncodeStmt(ctx, node->op1);
            refs[1] = EncodeStmt(ctx, node->op2);
            self = EncodeNodeHeader(ctx, node);
            EncStoreNodeIndices(ctx, 2, refs);
            return self;
        case 48: {
            refs[0] = EncodeStmt(ctx, node->op1);
            refs[1] = EncodeStmt(ctx, node->op2);
            Symbol* variable = HandlerVariable(node);
            // The handler's variable receives the exception object, so it counts as written. A
            // handler without a variable stores 0.
            refs[2] = variable ? EncodeExpr(ctx, SymNode(variable), 2) : 0;
            self = EncodeNodeHeader(ctx, node);
            EncStoreNodeIndices(ctx, 3, refs);
            // The class type is recorded after the three references are out, and its own reference
            // ends the record.
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(EncodeRecordType(ctx, HandlerClassType(node))));
            return self;
        }
        default:
            // A value standing as a statement (the type initializers' finalization steps are
            // built so): written as the expression it is.
            if (IsExpressionClass(kClassTable[node->kind])) return EncodeExpr(ctx, node, 1);
            // Reached for classes that are neither statement nor value, such as 0, 1 and 50.
            InternalError("I", kIEncStmtClass);
    }
}

// ---- for the decoder ------------------------------------------------------------------------

Symbol* NewLabelSym(std::uint8_t hash, const char* name) {
    auto length = static_cast<std::int32_t>(std::strlen(name));
    // Room for the fixed part, the name and its terminator: a name of two characters needs three
    // bytes more than kSymFixedSize. Just the fixed part is cleared, as the name is copied over
    // the rest.
    Symbol* s = SymUnitAlloc(kSymFixedSize + length + 1);
    std::memset(s, 0, static_cast<std::size_t>(kSymFixedSize));
    std::memcpy(s->name, name, static_cast<std::size_t>(length) + 1);
    s->kind = kSymLabel;
    s->hash = hash;
    // The label belongs to the level current at the call, so decLevel must be set to the body's
    // level beforehand; CloneBodyBlobCore does this for copies.
    s->level = decLevel;
    s->version = 0xFFFFFFFFu;  // no address yet
    return s;
}

namespace {

// Copies the node by the size of its kind; its operands are still those of the original until the
// caller replaces them.
Node* CopyNodeOnly(const Node* node) { return static_cast<Node*>(ExprDupMem(node, NodeSizeOf(node->kind))); }

}  // namespace

// Makes a tree whose nodes can be changed without touching the original. Symbols and nodes of
// classes 0 to 2 are returned as they are, so these stay shared between both trees.
Node* CloneSimpleExpr(Node* node) {
    if (!node) return nullptr;
    if (IsSymbolLeaf(node)) return node;
    std::uint8_t layout = kClassTable[node->kind];
    Node* copy;
    switch (layout) {
        case 0:
        case 1:
        case 2: return node;
        case 3:
            copy = MakeConstNode(node->type, node->value);
            // MakeConstNode takes type and value alone, so the flags have to be carried over by
            // hand.
            copy->valueFlags = node->valueFlags;
            return copy;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 26:
            copy = CopyNodeOnly(node);
            copy->op1 = CloneSimpleExpr(node->op1);
            return copy;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 27:
        case 28:
        case 29:
            copy = CopyNodeOnly(node);
            copy->op1 = CloneSimpleExpr(node->op1);
            if (node->op2) copy->op2 = CloneSimpleExpr(node->op2);
            return copy;
        case 20:
            copy = CopyNodeOnly(node);
            copy->op1 = CloneSimpleExpr(node->op1);
            if (node->op2 && !IsSymbolLeaf(node->op2)) {
                // The second operand is a cell holding two more operands; the cell is copied and
                // both of them are cloned, so nothing under it stays shared but the leaves.
                copy->op2 = CopyNodeOnly(node->op2);
                copy->op2->op1 = CloneSimpleExpr(node->op2->op1);
                copy->op2->op2 = CloneSimpleExpr(node->op2->op2);
            }
            return copy;
        case 21:
            copy = CopyNodeOnly(node);
            // The operand is in op2 for this class, as in EncodeExpr; the offset comes along with
            // the node copy.
            copy->op2 = CloneSimpleExpr(node->op2);
            return copy;
        case 22:
            copy = CopyNodeOnly(node);
            copy->op2 = CloneSimpleExpr(node->op2);
            copy->op3 = CloneSimpleExpr(node->op3);
            return copy;
        case 24: {
            copy = CopyNodeOnly(node);
            // The argument list is rebuilt cell by cell in its old order, with a loop instead of
            // recursion along the list. The called routine in op1 stays shared with the original.
            Node** link = &copy->op2;
            for (Node* a = node->op2; a && !IsSymbolLeaf(a) && a->kind == kNodeArg; a = a->op2) {
                Node* cell = CopyNodeOnly(a);
                cell->op1 = CloneSimpleExpr(a->op1);
                // Cut off from the original list, so that the last new cell ends the new one.
                cell->op2 = nullptr;
                *link = cell;
                link = &cell->op2;
            }
            return copy;
        }
        // Statement layouts end up here: the function serves simple expressions.
        default: InternalError("I", kIEncCloneClass);
    }
}
