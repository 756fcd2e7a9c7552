#include "OstrelExprEng.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ILInterp.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCEvaluatorOstrel.h"
#include "WMCFunction.h"
#include "WMCMemberLookup.h"
#include "WMCPCntrlReply.h"
#include "WMCModule.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"
#include "dbeval32.h"

namespace OstrelEv {

namespace {

constexpr int32_t ostrelBufSize = 1024;
constexpr unsigned ostrelCompilerErrorRes = 2108;  // "(compiler error): %s"
constexpr unsigned ostrelInvalidErrorRes = 2107;   // "invalid error"
constexpr uint8_t ostrelHasThis = 0x20;

// The text of an exprToIl result code: resources 2094 to 2106 and 2115, else "invalid error".
const char* ostrelResultText(int code) {
    if (code >= 0 && code <= 12) return kernelResString(2094u + unsigned(code));
    if (code == 13) return kernelResString(2115);
    return kernelResString(ostrelInvalidErrorRes);
}

bool ostrelIsClassLike(uint8_t ty) {
    return ty == ELEMENT_TYPE_CLASS || ty == ELEMENT_TYPE_VALUETYPE || ty == ELEMENT_TYPE_OBJECT;
}

}  // namespace

OstrelExprEng::OstrelExprEng(WMCEvaluatorOstrel* o) : ExprEng("OstrelExprEng"), owner(o) { reset(); }

OstrelExprEng::~OstrelExprEng() = default;

WMCEvaluator* OstrelExprEng::evaluator() { return owner; }

void OstrelExprEng::reset() {
    ExprEng::reset();
    errText[0] = '\0';
    pseudoToks.clear();
    pseudoTokCount = 0;
}

OstrelExprEng::PseudoTok& OstrelExprEng::newPseudoTok(int32_t kind) {
    pseudoToks.emplace_back();
    PseudoTok& t = pseudoToks.back();
    t.entry.kind = kind;
    t.entry.token = ilPseudoTokMark | uint32_t(++pseudoTokCount);
    return t;
}

uint32_t OstrelExprEng::addStringLitTok(const char* bytes, int32_t length) {
    PseudoTok& t = newPseudoTok(ILPseudoTok::StringLit);
    if (bytes && length > 0) t.bytes.assign(bytes, bytes + length);
    if (t.bytes.empty() || t.bytes.back() != '\0') t.bytes.push_back('\0');
    t.value = std::make_unique<SConstVal>(owner, ELEMENT_TYPE_STRING,
                                          ElementVal(ELEMENT_TYPE_STRING, uint32_t(t.bytes.size()), t.bytes.data()));
    t.value->getValue();
    t.entry.stringVal = t.value.get();
    return t.entry.token;
}

uint32_t OstrelExprEng::addMethodRefTok(WMCFunction* func) {
    PseudoTok& t = newPseudoTok(ILPseudoTok::MethodRef);
    t.entry.method = func;
    return t.entry.token;
}

uint32_t OstrelExprEng::addFieldRefTok(const WMCFieldRec* field, WMCClass* cls, int32_t fieldIx) {
    PseudoTok& t = newPseudoTok(ILPseudoTok::FieldRef);
    if (dbkDebugEnabled)
        dbkOds("FieldRef::FieldRef %s class %s fieldX %d", field && field->name.data ? "field" : "?",
               cls ? cls->name() : "?", int(fieldIx));
    t.entry.field = field;
    t.entry.fieldClass = cls;
    t.entry.fieldIx = fieldIx;
    return t.entry.token;
}

uint32_t OstrelExprEng::addTypeRefTok(WMCClass* cls) {
    PseudoTok& t = newPseudoTok(ILPseudoTok::TypeRef);
    t.entry.cls = cls;
    return t.entry.token;
}

const ILPseudoTok* OstrelExprEng::findPseudoTok(uint32_t tok) {
    for (const PseudoTok& t : pseudoToks)
        if (t.entry.token == tok) return &t.entry;
    return nullptr;
}

WMCVal* OstrelExprEng::mkVal() {
    WMCEvalArgs& args = owner->evalArgs;
    if (dbkDebugEnabled) dbkOds("OstrelExprEng::mkVal() optStr \"%s\"", optStr ? optStr : "");
    if (!haveCurrScope || !module || !function) {
        dbkAssertFct("haveCurrScope", __FILE__, __LINE__);
        return nullptr;
    }
    dbeval32::DbEval32* ev = owner->compEval;
    if (!ev) return nullptr;
    std::vector<char> expr(args.expression.begin(), args.expression.end());
    expr.push_back('\0');
    std::string modPathText = module->imagePath() ? module->imagePath() : "";
    std::vector<char> modPath(modPathText.begin(), modPathText.end());
    modPath.push_back('\0');
    const int funcTok = int(function->token);
    unsigned char il[ostrelBufSize] = {};
    unsigned char sig[ostrelBufSize] = {};
    int rc = 0, ilSize = 0, sigSize = 0, canMod = 0;
    char* suffix = nullptr;
    const bool isModify = owner->evalThreadOp == WMCEvalOp_MODIFY;
    const int allowed = isModify ? 0 : int(args.callPerm);
    if (dbkDebugEnabled)
        dbkOds("%sexprToIL( %s func %s(0x%x), ilOff %d mod %s)", isModify ? "modify " : "", expr.data(),
               function->name ? function->name : "", unsigned(funcTok), 0, modPath.data());
    ev->exprToIl(expr.data(), allowed, allowed != 0 ? 1 : 0, il, ostrelBufSize, sig, ostrelBufSize, modPath.data(),
                 funcTok, 0, &rc, &ilSize, &sigSize, &canMod, &suffix);
    if (dbkDebugEnabled)
        dbkOds("exprToIL-> ret %s(%d), ilSize %d sigSize %d canMod %d suffixOptionsStr %s", ostrelResultText(rc), rc,
               ilSize, sigSize, canMod, suffix ? suffix : "");
    if (!isModify && rc == 0 && suffix && suffix[0] && (!optStr || !optStr[0])) {
        delete[] optStr;
        optStr = new char[std::strlen(suffix) + 1];
        std::strcpy(optStr, suffix);
        if (dbkDebugEnabled) dbkOds("optionsStr %s set from expr suffix", optStr);
    }
    args.canModify = canMod;
    if (isModify) {
        std::vector<char> newVal(args.newValue.begin(), args.newValue.end());
        newVal.push_back('\0');
        if (dbkDebugEnabled)
            dbkOds("modifyExprToIL( %s newVal %s func %s(0x%x), ilOff %d mod %s)", expr.data(), newVal.data(),
                   function->name ? function->name : "", unsigned(funcTok), 0, modPath.data());
        ev->modifyExprToIl(expr.data(), newVal.data(), il, ostrelBufSize, modPath.data(), funcTok, 0, &rc, &ilSize);
        if (dbkDebugEnabled) dbkOds("modifyExprToIL-> ret %s(%d), ilSize %d ", ostrelResultText(rc), rc, ilSize);
    }
    if (rc != 0) {
        const char* codeText = ostrelResultText(rc);
        std::vector<char> text(std::strlen(codeText) + 255);
        std::snprintf(text.data(), text.size(), kernelResString(ostrelCompilerErrorRes), codeText);
        setErr(text.data());
        return nullptr;
    }
    if (ilSize < 0 || ilSize > ostrelBufSize || sigSize < 0 || sigSize > ostrelBufSize) {
        // Sizes past the buffers are not taken: the library wrote more than it was given.
        setErr(kernelResString(2096));
        return nullptr;
    }
    ev->resetEvalInit();
    WMCVal* value = nullptr;
    {
        ILInterp interp(il, ilSize, owner, isModify);
        value = interp.interpExpr(sig, sigSize);
    }
    return value ? dateAsText(value) : nullptr;
}

WMCVal* OstrelExprEng::dateAsText(WMCVal* value) {
    if (value->valErrStr[0] || !haveCurrScope) return value;
    auto* single = dynamic_cast<SingleVal*>(value);
    const uint8_t* ty = value->typeSig();
    if (!single || !ty || value->typeSigLen() <= 0 || !ostrelIsClassLike(ty[0])) return value;
    WMCClass* cls = single->valClass;
    if (!cls && value->sigFormat) {
        WMCEvaluator* cs = owner->services ? owner->services->defaultEvaluator() : nullptr;
        cls = classFromSig(cs ? cs : owner, ty, ty + value->typeSigLen(), value->sigFormat->module());
    }
    if (!cls || !cls->name() || std::strcmp(cls->name(), "TDateTime") != 0) return value;
    const char* qual = cls->qualName();
    if (!qual || std::strcmp(qual, "Tovrandel.Ostrel.TDateTime") != 0) return value;
    WMCFunction* toString = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    if (!findMeth(cls, "ToString", &toString, &declaring, &ix, nullptr, 0) || !toString) return value;
    if (!toString->auxInfo) toString->loadAuxInfo();
    FCall call(thread, toString->cls ? toString->cls->module : nullptr, toString, this);
    if (!call.callSig.empty() && (call.callSig[0] & ostrelHasThis)) call.addArg(*single);
    auto* text = new FuncVal(owner, call);
    text->getValue();
    delete value;
    return text;
}

}  // namespace OstrelEv
