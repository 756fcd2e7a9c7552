// The node decoder: one node of the stream at a time, operands by the encoder's layout class of its
// kind, with the rebuilt parts of statement lists and case statements, the forward slots of break
// and continue, and exit statements turned into breaks out of the expanded code.

#include <cstring>

#include "body_decoder.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kDnNoLineMark = 0x10;
constexpr std::uint8_t kDnNodeBreak = 191;
constexpr std::uint8_t kDnNodeStdCall = 172;
constexpr std::uint64_t kDnStdRoutineExit = 18;
constexpr std::uint32_t kDnLastUntaggedLineVersion = 9;
constexpr unsigned char kDnCompilerTempMark = 1;

Node* DnNewNode(std::uint8_t kind) {
    std::int32_t size = NodeSizeOf(kind);
    if ((gNodeInfo[kind].flags & kKindStatement) && size < kNodeStmtSize) size = kNodeStmtSize;
    auto* n = static_cast<Node*>(ExprAllocAlignedZ(size));
    n->kind = kind;
    return n;
}

std::intptr_t DnLoadOffset(DecodeContext* ctx) {
    if (ctx->body->wideValues) return static_cast<std::intptr_t>(BRLoadI64C(&ctx->reader));
    return BRLoadSigned(&ctx->reader);
}

// The one loop of an expanded body that its exits leave: a repeat loop that runs once.
Node* DnExitLoop(DecodeContext* ctx) {
    if (ctx->exitLoop) return ctx->exitLoop;
    Node* always = MakeConst(StdType(1), 1);
    Node* condition = MakeStatement(kNodeNop, always, nullptr);
    condition->line = ctx->callLine;
    Node* loop = MakeLoopStmt(kNodeRepeat, ctx->callLine, condition);
    loop->nodeFlags |= kDecodeContainsBreak;
    ctx->exitLoop = loop;
    return loop;
}

void DnDecodeStmtList(DecodeContext* ctx, Node* list) {
    std::uint32_t count = BRLoadUnsigned(&ctx->reader);
    Node* last = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        Node* s = DecodeNodeIndex(ctx);
        if (!s) continue;
        if (IsSymbolLeaf(s)) InternalError("I", kIDecodeClass);
        s->op3 = last;
        s->op4 = nullptr;
        if (last)
            last->op4 = s;
        else
            list->op1 = s;
        last = s;
    }
    list->op2 = last;
}

void DnDecodeCase(DecodeContext* ctx, Node* node) {
    node->op1 = DecodeNodeIndex(ctx);
    std::uint32_t arms = BRLoadUnsigned(&ctx->reader);
    // Each arm takes at least a byte: a count past the bytes left is a damaged stream.
    if (arms > static_cast<std::uint32_t>(ctx->reader.end - ctx->reader.cursor)) BRCorrupt(&ctx->reader);
    auto** branches = static_cast<CaseBranch**>(MemAlloc(sizeof(CaseBranch*) * (arms ? arms : 1)));
    CaseBranch** link = &node->cs.branches;
    for (std::uint32_t i = 0; i < arms; ++i) {
        auto* b = static_cast<CaseBranch*>(ExprAllocZ(sizeof(CaseBranch)));
        b->stmt = DecodeNodeIndex(ctx);
        branches[i] = b;
        *link = b;
        link = &b->next;
    }
    std::uint32_t labels = BRLoadUnsigned(&ctx->reader);
    CaseLabel** labelLink = &node->caseLabels;
    for (std::uint32_t i = 0; i < labels; ++i) {
        auto* l = static_cast<CaseLabel*>(ExprAllocZ(sizeof(CaseLabel)));
        l->low = BRLoadSigned(&ctx->reader);
        l->high = BRLoadSigned(&ctx->reader);
        std::uint32_t position = BRLoadUnsigned(&ctx->reader);
        if (position >= arms) {
            MemFree(branches);
            InternalError("I", kIDecodeCaseBranch);
        }
        l->branch = branches[position];
        *labelLink = l;
        labelLink = &l->next;
    }
    MemFree(branches);
    node->op2 = DecodeNodeIndex(ctx);
}

Symbol* DnSymbolOperand(Node* n) {
    if (n && !IsSymbolLeaf(n)) InternalError("I", kIDecodeClass);
    return n ? NodeSym(n) : nullptr;
}

// The initial assignment of a for statement, which the body does not store: the distance to the
// limit into the counter temporary, or the start into the control variable.
void DnRebuildForStart(Node* node) {
    if (!node->fr.start || (!node->fr.endTemp && !node->fr.controlVar)) return;
    std::int32_t saved = SaveAndSetScannerLineNum(node->line);
    if (Symbol* counter = node->fr.endTemp) {
        // A compiler temporary takes the start's type while the assignment is made.
        bool compilerTemp = static_cast<unsigned char>(counter->name[0]) == kDnCompilerTempMark;
        TypeRecord* own = counter->type;
        if (compilerTemp) counter->type = NodeTypeOf(node->fr.start);
        TypeRecord* type = counter->type;
        std::uint8_t kind = type && type->form == kFormInt64 ? std::uint8_t{kNodeSub64} : std::uint8_t{kNodeSub};
        node->op1 = MakeAssign(SymNode(counter), MakeOvfOp(kind, type, node->fr.start, node->fr.end));
        if (compilerTemp) counter->type = own;
    } else {
        node->op1 = MakeAssign(SymNode(node->fr.controlVar), node->fr.start);
    }
    if (saved) SaveAndSetScannerLineNum(saved);
}

void DnDecodeFor(DecodeContext* ctx, Node* node) {
    node->fr.downto = static_cast<std::uint8_t>(BRLoadSigned(&ctx->reader));
    node->fr.constBounds = static_cast<std::uint8_t>(BRLoadSigned(&ctx->reader));
    node->fr.controlVar = DnSymbolOperand(DecodeNodeIndex(ctx));
    node->fr.endTemp = DnSymbolOperand(DecodeNodeIndex(ctx));
    node->fr.start = DecodeNodeIndex(ctx);
    node->fr.end = DecodeNodeIndex(ctx);
    node->fr.further = DecodeNodeIndex(ctx);
    node->op2 = DecodeNodeIndex(ctx);
    node->fr.incr = DecodeNodeIndex(ctx);
    DnRebuildForStart(node);
}

void DnDecodeOperands(DecodeContext* ctx, Node* node, std::uint8_t layout) {
    switch (layout) {
        case 2:
        case 43: return;
        case 3: DecodeConstValue(ctx, node->type, node); return;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 25:
        case 26: node->op1 = DecodeNodeIndex(ctx); return;
        case 21:
            node->ivalue = DnLoadOffset(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            return;
        case 22:
            node->ivalue = DnLoadOffset(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            node->op3 = DecodeNodeIndex(ctx);
            node->op4 = reinterpret_cast<Node*>(
                static_cast<std::uintptr_t>(static_cast<std::uint16_t>(BRLoadSigned(&ctx->reader))));
            return;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 23:
        case 24:
        case 27:
        case 28:
        case 29:
        case 31:
        case 38:
        case 46:
        case 47:
            node->op1 = DecodeNodeIndex(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            return;
        case 45:
            node->op1 = DecodeNodeIndex(ctx);
            if (ctx->body->version >= 7) node->op2 = DecodeNodeIndex(ctx);
            return;
        case 39:
            node->op1 = DecodeNodeIndex(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            node->elsePart = DecodeNodeIndex(ctx);
            return;
        case 30: DnDecodeStmtList(ctx, node); return;
        case 32: DnDecodeCase(ctx, node); return;
        case 33: DnDecodeFor(ctx, node); return;
        case 34:
            BRLoadSigned(&ctx->reader);
            node->stepped.pre = DecodeNodeIndex(ctx);
            node->op1 = DecodeNodeIndex(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            node->stepped.step = DecodeNodeIndex(ctx);
            return;
        case 35: {
            auto reference = static_cast<std::int32_t>(BRLoadU32(&ctx->reader));
            if (reference == 0) return;
            auto* f = static_cast<DecodeForward*>(MemAlloc(sizeof(DecodeForward)));
            f->reference = reference;
            f->slot = &node->op1;
            f->next = ctx->forwards;
            ctx->forwards = f;
            return;
        }
        case 40: node->op1 = DecodeNodeIndex(ctx); return;
        case 42:
            node->op1 = DecodeNodeIndex(ctx);
            // The label's statement is this one.
            if (node->op1 && IsSymbolLeaf(node->op1) && NodeSym(node->op1)->kind == kSymLabel)
                NodeSym(node->op1)->type = reinterpret_cast<TypeRecord*>(node);
            return;
        case 41:
            node->stmtWord3 = reinterpret_cast<void*>(
                static_cast<std::uintptr_t>(static_cast<std::uint16_t>(BRLoadSigned(&ctx->reader))));
            node->op1 = DecodeNodeIndex(ctx);
            return;
        case 48:
            node->op1 = DecodeNodeIndex(ctx);
            node->op2 = DecodeNodeIndex(ctx);
            node->cs.word = DnSymbolOperand(DecodeNodeIndex(ctx));
            node->stmtWord3 = DecodeTypeIndex(ctx);
            return;
        default: InternalError("I", kIDecodeClass);
    }
}

// The standard routine Exit as the parser leaves it in a body: an exit statement.
bool DnIsExitCall(Node* node) {
    if (node->kind != kDnNodeStdCall || !node->op1 || !IsSymbolLeaf(node->op1)) return false;
    Symbol* routine = NodeSym(node->op1);
    return routine->kind == kSymStdProc && routine->value == kDnStdRoutineExit;
}

bool DnHasFixUp(std::uint8_t layout) {
    return (layout >= 7 && layout <= 10) || layout == 14 || layout == 15 || (layout >= 17 && layout <= 19) ||
           layout == 23 || layout == 24 || layout == 29;
}

}  // namespace

Node* DecodeNode(DecodeContext* ctx, int keepLines) {
    PortableBody* body = ctx->body;
    std::uint8_t kind = BlobToNodeKind(BRLoadByte(&ctx->reader), body->version);
    if (kind == kBlobKindInvalid || kind < kSymKindCount || kind >= kNodeKindCount) InternalError("I", kIDecodeKind);
    std::uint8_t layout = EncLayoutClass(kind);
    Node* node = DnNewNode(kind);
    node->valueFlags = BRLoadByte(&ctx->reader);
    node->nodeFlags = BRLoadByte(&ctx->reader);
    node->type = DecodeTypeIndex(ctx);
    if (gNodeInfo[kind].flags & kKindStatement) {
        if (!(node->nodeFlags & kDnNoLineMark) || body->version <= kDnLastUntaggedLineVersion) {
            std::int32_t line = DecodeLineIndex(ctx, BRLoadU32(&ctx->reader));
            node->line = line == 0 || !keepLines ? ctx->callLine : line;
        } else {
            // No line was stored: the call's line when expanding, none when recalling.
            node->line = (ctx->flags & kDecodeInline) ? ctx->callLine : 0;
        }
    }
    DnDecodeOperands(ctx, node, layout);
    if (layout == 21 && kind == kNodeField && node->op2 && !IsSymbolLeaf(node->op2) && node->op2->kind == kNodeField) {
        // A field of a field: one access at the summed offset.
        Node* inner = node->op2;
        inner->type = node->type;
        inner->ivalue += node->ivalue;
        return inner;
    }
    if ((ctx->flags & kDecodeFixUps) && DnHasFixUp(layout)) {
        Node* fixed = DecodeFixUpNode(ctx, node, layout);
        if (fixed != node) return fixed;
    }
    if ((layout == 43 || DnIsExitCall(node)) && (ctx->flags & kDecodeInline)) {
        Node* leave = DnNewNode(kDnNodeBreak);
        leave->type = VoidType();
        leave->line = node->line;
        leave->nodeFlags = kDecodeContainsBreak;
        leave->op1 = DnExitLoop(ctx);
        Node* value = layout == 24 && node->op2 && !IsSymbolLeaf(node->op2) ? node->op2->op1 : nullptr;
        if (!value) return leave;
        // Exit with a value: the result takes it, then the expanded code is left.
        Node* result = DecodeGetNode(ctx, body->resultRef);
        if (!result) InternalError("I", kIDecodeClass);
        std::int32_t saved = SaveAndSetScannerLineNum(node->line);
        Node* assignment = MakeAssign(result, value);
        if (saved) SaveAndSetScannerLineNum(saved);
        assignment->line = node->line;
        return StmtConcat(assignment, leave);
    }
    return node;
}

void DecodeAllNodes(DecodeContext* ctx, int keepLines) {
    for (std::uint32_t i = 1; i < ctx->body->nodeCount; ++i) ctx->nodeSlots[i] = DecodeNode(ctx, keepLines);
    DecodeResolveForwardNodes(ctx);
}
