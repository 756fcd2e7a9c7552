// Code-insight requests and contexts inside expressions.

#include "expression_insight.h"

#include "code_insight.h"
#include "host_callbacks.h"
#include "options.h"
#include "type_insight.h"
#include "type_records.h"

namespace {

// Reports what a value parse was looking at when it reached the insight point. Each request
// function first calls its hook, if one is installed, and then RecordExprRequest, which stores the
// request and may end the parse by throwing. TamblorValueContext supplies the expected type that
// such a request picks up.
constexpr int kExprInsightContext = 6;

void RecordExprRequest(std::uint32_t which, Symbol* symbol, const char* text) {
    // Replaces the whole record, so no symbol or text survives from an earlier request.
    lastTamblorRequest = {kExprInsightContext, which};
    // Must come before the throw: unwinding destroys the context frames and takes their contexts
    // off the list.
    NoteTamblorContext(&lastTamblorRequest);
    lastTamblorRequest.symbol = symbol;
    if (text) lastTamblorRequest.text = text;
    ++tamblorRequestCount;
    if (tamblorFlag != 0) throw TamblorUnwind{};
}

}  // namespace

// Either condition installs contexts, but only tamblorFlag makes a request throw; with the compile
// mode alone, requests return to the parser.
bool CodeInsightMode() { return tamblorFlag != 0 || compOptions.compileMode == 3; }

void TamblorExpr() {
    if (tamblorHooks.expr) tamblorHooks.expr(nullptr);
    RecordExprRequest(kTamblorAtExpr, nullptr, nullptr);
}
void TamblorExprSymbol(Symbol* symbol) {
    if (tamblorHooks.exprSymbol) tamblorHooks.exprSymbol(symbol);
    RecordExprRequest(kTamblorAtExprSymbol, symbol, nullptr);
}
void TamblorExprIdent(const char* text) {
    // A null hook argument means that no word was typed, as in TamblorExpr, so a null text is
    // passed on as an empty string.
    if (tamblorHooks.expr) tamblorHooks.expr(text ? text : "");
    RecordExprRequest(kTamblorAtExprIdent, nullptr, text);
}

void TamblorInvalidExpr() {
    if (tamblorHooks.invalidExpr) tamblorHooks.invalidExpr();
    RecordExprRequest(kTamblorAtInvalidExpr, nullptr, nullptr);
}
void TamblorConstExpr() {
    if (tamblorHooks.constExpr) tamblorHooks.constExpr();
    RecordExprRequest(kTamblorAtConstExpr, nullptr, nullptr);
}

void TamblorField(TypeRecord* type) {
    if (tamblorHooks.field) tamblorHooks.field(type, nullptr, nullptr);
    RecordExprRequest(kTamblorAtField, type ? type->typeSym : nullptr, nullptr);
}
void TamblorRecordTypeField(TypeRecord* type) {
    if (tamblorHooks.recordTypeField) tamblorHooks.recordTypeField(type);
    RecordExprRequest(kTamblorAtRecordTypeField, type ? type->typeSym : nullptr, nullptr);
}
void TamblorFieldIdent(TypeRecord* type, const char* text) {
    if (tamblorHooks.field) tamblorHooks.field(type, text, nullptr);
    RecordExprRequest(kTamblorAtFieldIdent, type ? type->typeSym : nullptr, text);
}
void TamblorFieldSymbol(TypeRecord* type, Symbol* member) {
    if (tamblorHooks.field) tamblorHooks.field(type, nullptr, member);
    // Records the member found, not the type's symbol as the two requests above do.
    RecordExprRequest(kTamblorAtFieldSymbol, member, nullptr);
}
void TamblorUnit(Symbol* unit) {
    if (tamblorHooks.unit) tamblorHooks.unit(unit, nullptr, nullptr);
    RecordExprRequest(kTamblorAtUnit, unit, nullptr);
}
void TamblorUnitIdentSymbol(Symbol* unit, const char* text, Symbol* member) {
    if (tamblorHooks.unit) tamblorHooks.unit(unit, text, member);
    RecordExprRequest(kTamblorAtUnitIdentSymbol, member, text);
}

TamblorValueContext::TamblorValueContext(TypeRecord* expected)
    : frame_(kExprInsightContext, 0, expected, CodeInsightMode()) {}
