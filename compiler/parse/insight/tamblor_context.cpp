// The parser's linked list of code-insight contexts.

#include "tamblor_context.h"

// Keeps the contexts as a stack linked through outer, each owned by a frame object on the parser's
// call stack, so scope exit or an exception restores the previous one.
TamblorContext* tamblorContext = nullptr;

TamblorContextFrame::TamblorContextFrame(std::uint8_t kind, std::uint8_t mode, TypeRecord* expected, bool install) {
    if (!install) return;
    record_ = std::make_unique<TamblorContext>();
    record_->kind = kind;
    record_->mode = mode;
    record_->expectedType = expected;
    record_->outer = tamblorContext;
    tamblorContext = record_.get();
}

TamblorContextFrame::~TamblorContextFrame() {
    // Correct only when frames end in reverse order of creation.
    if (record_) tamblorContext = record_->outer;
}

TamblorConstructorMode::TamblorConstructorMode()
    : context_(tamblorContext), savedMode_(tamblorContext ? tamblorContext->mode : 0) {
    if (context_) context_->mode = kTamblorModeConstructor;
}

TamblorConstructorMode::~TamblorConstructorMode() {
    if (context_) context_->mode = savedMode_;
}

// Looks at the innermost context alone; a matching one further out is not found.
TamblorContext* ActiveTamblorContext(std::uint8_t kind) {
    return tamblorContext && tamblorContext->kind == kind ? tamblorContext : nullptr;
}
