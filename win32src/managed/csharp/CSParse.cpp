// The parse driver: one parse state per call, the parser run over it, the error recorded.
#include "CSParse.h"

#include <cstring>

#include "CSNode.h"
#include "CSParseState.h"
#include "DbkTrace.h"
#include "ExprEng.h"
#include "KernelResStrings.h"

namespace {

constexpr unsigned csInvalidExpressionRes = 2080;  // "invalid expression"

}  // namespace

void csParseError(CSParseState& st, const char* message) {
    if (dbkDebugEnabled) dbkOds("yyerror %s", message);
    if (!st.errorFlag) st.errorText = message;
    st.errorFlag = true;
}

CSParseOutcome csParse(const char* text) {
    CSParseOutcome out;
    CSParseState st;
    st.input = text ? text : "";
    st.inputLen = std::strlen(st.input);
    if (!csScanStart(st)) {
        out.error = "out of dynamic memory in yy_create_buffer()";
        return out;
    }
    csRunParser(st);
    csScanEnd(st);
    out.echoed = std::move(st.echoed);
    if (st.errorFlag) {
        freeTree(st.root);
        out.error = std::move(st.errorText);
        return out;
    }
    out.root = st.root;
    return out;
}

Node* parseExpr(ExprEng& eng, const char* text, bool* parseErr) {
    if (dbkDebugEnabled) dbkOds("parseExpr \"%s\"", text ? text : "");
    eng.errText[0] = '\0';
    CSParseOutcome out = csParse(text);
    if (parseErr) *parseErr = !out.error.empty();
    if (!out.error.empty())
        eng.setErr(out.error.c_str());
    else if (!out.root)
        eng.setErr(kernelResString(csInvalidExpressionRes));
    if (!out.echoed.empty() && dbkDebugEnabled) dbkOds("parseExpr copied out \"%s\"", out.echoed.c_str());
    return out.root;
}
