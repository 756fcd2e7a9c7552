// Code-insight requests and contexts inside expressions.

#include "expression_insight.h"

#include "code_insight.h"
#include "host_callbacks.h"
#include "options.h"
#include "type_insight.h"

namespace {

// Records what an expression parse found at the insight point in lastTamblorRequest, and keeps the
// expected type on the context stack while a value is parsed.
constexpr int kExprInsightContext = 6;

void RecordExprRequest(std::uint32_t which, Symbol* symbol, const char* text) {
    lastTamblorRequest = {kExprInsightContext, which};
    NoteTamblorContext(&lastTamblorRequest);
    lastTamblorRequest.symbol = symbol;
    if (text) lastTamblorRequest.text = text;
    ++tamblorRequestCount;
    // Thrown last, so the request is complete when caught; with tamblorFlag zero the parse goes
    // on, even in compile mode 3.
    if (tamblorFlag != 0) throw TamblorUnwind{};
}

}  // namespace

bool CodeInsightMode() { return tamblorFlag != 0 || compOptions.compileMode == 3; }

void TamblorExpr() { RecordExprRequest(kTamblorAtExpr, nullptr, nullptr); }
void TamblorExprSymbol(Symbol* symbol) { RecordExprRequest(kTamblorAtExprSymbol, symbol, nullptr); }
void TamblorExprIdent(const char* text) { RecordExprRequest(kTamblorAtExprIdent, nullptr, text); }

// The decision is kept in pushed_ so that the destructor pops exactly what was pushed, also during
// a TamblorUnwind.
TamblorValueContext::TamblorValueContext(TypeRecord* expected) : pushed_(CodeInsightMode()) {
    if (pushed_) PushTamblorContext(kExprInsightContext, 0, expected);
}

TamblorValueContext::~TamblorValueContext() {
    if (pushed_) PopTamblorContext();
}
