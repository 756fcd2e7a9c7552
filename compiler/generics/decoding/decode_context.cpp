// The decode context: the slots a body's references resolve through, the forward slots of break
// and continue statements, the lines of the body, and the labels and temporaries a decoding makes.

#include <cstring>

#include "body_decoder.h"
#include "body_expansion_services.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"

namespace {

constexpr std::uint32_t kDcxLocalTypeInitialCapacity = 256;

template <typename T>
T* DcxZeroedArray(std::uint32_t count) {
    std::size_t bytes = sizeof(T) * (count ? count : 1);
    auto* p = static_cast<T*>(MemAlloc(bytes));
    std::memset(p, 0, bytes);
    return p;
}

void DcxAppendCreated(DecodeContext* ctx, Symbol* symbol) {
    symbol->next = nullptr;
    *ctx->createdTail = symbol;
    ctx->createdTail = &symbol->next;
}

}  // namespace

DecodeContext* NewDecodeContext(PortableBody* body, std::int32_t callLine) {
    auto* ctx = static_cast<DecodeContext*>(MemAlloc(sizeof(DecodeContext)));
    std::memset(ctx, 0, sizeof(DecodeContext));
    ctx->body = body;
    BRInit(&ctx->reader, body->blob, static_cast<std::uint32_t>(body->blobLength > 0 ? body->blobLength : 0));
    ctx->symbolSlots = DcxZeroedArray<Node*>(body->symCount);
    ctx->nodeSlots = DcxZeroedArray<Node*>(body->nodeCount);
    ctx->typeSlots = DcxZeroedArray<TypeRecord*>(body->typeCount);
    ctx->callLine = callLine;
    ctx->scope = symtabState.curScope;
    ctx->createdHead = nullptr;
    ctx->createdTail = &ctx->createdHead;
    ctx->localTypeCapacity = kDcxLocalTypeInitialCapacity;
    ctx->localTypeKeys = DcxZeroedArray<TypeRecord*>(kDcxLocalTypeInitialCapacity);
    ctx->localTypeValues = DcxZeroedArray<TypeRecord*>(kDcxLocalTypeInitialCapacity);
    return ctx;
}

void FreeDecodeContext(DecodeContext* ctx) {
    if (!ctx) return;
    BRDone(&ctx->reader);
    MemFree(ctx->symbolSlots);
    MemFree(ctx->nodeSlots);
    MemFree(ctx->typeSlots);
    for (DecodeForward* f = ctx->forwards; f;) {
        DecodeForward* next = f->next;
        MemFree(f);
        f = next;
    }
    MemFree(ctx->localTypeKeys);
    MemFree(ctx->localTypeValues);
    MemFree(ctx);
}

Node* DecodeGetNode(DecodeContext* ctx, std::uint32_t reference) {
    if (reference == 0) return nullptr;
    std::uint32_t index = reference >> 1;
    Node* n;
    if (reference & 1) {
        if (index >= ctx->body->symCount) InternalError("I", kIDecodeReference);
        n = ctx->symbolSlots[index];
        if (!n) InternalError("I", kIDecodeReference);
        // An argument bound by substitution: every use is a tree of its own.
        if (!IsSymbolLeaf(n)) return CloneExpr(n, &ExprAllocator);
        return n;
    }
    if (index >= ctx->body->nodeCount) InternalError("I", kIDecodeReference);
    n = ctx->nodeSlots[index];
    if (!n) InternalError("I", kIDecodeReference);
    return n;
}

Node* DecodeNodeIndex(DecodeContext* ctx) { return DecodeGetNode(ctx, BRLoadUnsigned(&ctx->reader)); }

TypeRecord* DecodeTypeIndex(DecodeContext* ctx) {
    std::uint32_t index = BRLoadUnsigned(&ctx->reader);
    if (index != 0 && index >= ctx->body->typeCount) InternalError("I", kIDecodeTypeIndex);
    return index ? ctx->typeSlots[index] : nullptr;
}

void DecodeResolveForwardNodes(DecodeContext* ctx) {
    for (DecodeForward* f = ctx->forwards; f; f = f->next) {
        auto reference = static_cast<std::uint32_t>(f->reference);
        if ((reference & 1) || (reference >> 1) >= ctx->body->nodeCount || !ctx->nodeSlots[reference >> 1])
            InternalError("I", kIDecodeForward);
        *f->slot = ctx->nodeSlots[reference >> 1];
    }
}

std::int32_t DecodeLineIndex(const DecodeContext* ctx, std::uint32_t index) {
    const PortableBody* body = ctx->body;
    if (index >= body->lineCount || !body->lines) return 0;
    return body->lines[index] + body->baseLine;
}

Symbol* DecodeNewLabel(DecodeContext* ctx) {
    Symbol* label = NewLabelSym(0, ".");
    DcxAppendCreated(ctx, label);
    return label;
}

Symbol* DecodeNewTempVar(DecodeContext* ctx, TypeRecord* type, int mode) {
    Symbol* temp = MakeTempVar(type, mode);
    // The caller gets it through the created-symbols list, not the scope.
    UnlinkFromScope(ctx->scope ? ctx->scope : symtabState.curScope, temp);
    DcxAppendCreated(ctx, temp);
    return temp;
}
