// Folding a bound C#-syntax tree into one value, bottom-up, and the assignments.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "CSExprEng.h"
#include "CSFoldOp.h"
#include "CSNode.h"
#include "CSTokens.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClassDerivation.h"
#include "WMCElementValInt.h"
#include "WMCEvaluatorCS.h"
#include "WMCSingleVals.h"

namespace {

constexpr unsigned csReservedWordRes = 2083;    // "invalid use of reserved keyword"
constexpr unsigned csNoInstanceRes = 2084;      // "could not evaluate implicit function argument"
constexpr unsigned csBadOperandsRes = 2085;     // "invalid operand(s) for \"%s\""
constexpr unsigned csInvalidIndexRes = 2086;    // "invalid index"
constexpr unsigned csNoIndicesRes = 2087;       // "no indices supplied"
constexpr unsigned csBadArgCountRes = 2088;     // "invalid number of call arguments"
constexpr unsigned csNoFunctionRes = 2090;      // "could not evaluate function"
constexpr unsigned csNoSideEffectsRes = 2102;   // "side effects not allowed"
constexpr unsigned csNotPropertyRes = 2116;     // "call of non-property method"
constexpr uint32_t csSpecialNameFlag = 0x0800;  // method attributes: a property accessor or operator

SingleVal* csScalar(WMCVal* v) {
    auto* s = dynamic_cast<SingleVal*>(v);
    return s && s->elementVal ? s : nullptr;
}

// The operator of a compound assignment; Tok_ASSIGN for the simple one.
int csCompoundOp(int tok) {
    switch (tok) {
        case Tok_PLUS_ASSIGN: return Tok_PLUS;
        case Tok_MINUS_ASSIGN: return Tok_MINUS;
        case Tok_STAR_ASSIGN: return Tok_STAR;
        case Tok_SLASH_ASSIGN: return Tok_SLASH;
        case Tok_PERCENT_ASSIGN: return Tok_PERCENT;
        case Tok_CARET_ASSIGN: return Tok_CARET;
        case Tok_AMP_ASSIGN: return Tok_AMP;
        case Tok_BAR_ASSIGN: return Tok_BAR;
        case Tok_SHR_ASSIGN: return Tok_SHR;
        case Tok_SHL_ASSIGN: return Tok_SHL;
        default: return Tok_ASSIGN;
    }
}

}  // namespace

void CSExprEng::setOperandErr(int tok) {
    char text[128];
    std::snprintf(text, sizeof text, kernelResString(csBadOperandsRes), csTokSpelling(tok));
    setErr(text);
}

WMCVal* CSExprEng::foldVal(Node* p, bool fetch) {
    if (!p) return nullptr;
    ++foldDepth;
    if (dbkDebugEnabled) {
        dbkOds("foldVal depth %d", int(foldDepth));
        dbkOds("%s", csNodeLine(p).c_str());
        dbkOds("folding node 0x%x nChildren %d", unsigned(reinterpret_cast<uintptr_t>(p)), int(p->chVec.size()));
    }
    std::vector<std::unique_ptr<WMCVal>> owned(p->chVec.size());
    std::vector<WMCVal*> childVals(p->chVec.size(), nullptr);
    bool isAssign = p->nodeTy == NodeTy_OP && csIsAssignOp(p->tok);
    bool childFailed = false;
    for (size_t i = 0; i < p->chVec.size() && !childFailed; ++i) {
        if (!p->chVec[i]) {
            if (dbkDebugEnabled) dbkOds("child[%d] null", int(i));
            continue;
        }
        owned[i].reset(foldVal(p->chVec[i], !(isAssign && i == 0)));
        childVals[i] = owned[i].get();
        if (!childVals[i])
            childFailed = true;
        else if (dbkDebugEnabled)
            childVals[i]->printVal();
    }
    WMCVal* reached = nullptr;
    int n = int(childVals.size());
    if (!childFailed) {
        switch (p->nodeTy) {
            case NodeTy_IDENT:
            case NodeTy_CONST:
                if (!p->val) {
                    dbkAssertFct("p->val", __FILE__, __LINE__);
                    break;
                }
                if (fetch) p->val->getValue();
                reached = p->val;
                break;
            case NodeTy_RESERVED:
                if (p->tok == Tok_NULL && p->val)
                    reached = p->val;
                else
                    setErr(kernelResString(csReservedWordRes));
                break;
            case NodeTy_OP:
                if (p->tok == Tok_DOT) {
                    if (!p->val) {
                        dbkAssertFct("p->val", __FILE__, __LINE__);
                        break;
                    }
                    auto* fv = dynamic_cast<FuncVal*>(p->val);
                    if (fv && !fv->fCall.args.empty()) {
                        auto* instance = n > 0 ? dynamic_cast<SingleVal*>(childVals[0]) : nullptr;
                        if (!instance || !instance->haveValue()) {
                            setErr(kernelResString(csNoInstanceRes));
                            break;
                        }
                        fv->fCall.clearArgs();
                        fv->fCall.addArg(*instance);
                    }
                    if (fetch) p->val->getValue();
                    reached = p->val;
                } else if (csIsAssignOp(p->tok)) {
                    if (applyAssignment(p, childVals.data(), n)) reached = p->val;
                } else if (foldOp(p, childVals.data(), n, isDerived)) {
                    reached = p->val;
                } else {
                    setOperandErr(p->tok);
                }
                break;
            case NodeTy_LIST:
                if (p->tok == Tok_LBRACKET)
                    reached = foldElement(p, childVals.data(), n, fetch);
                else
                    reached = foldCall(p, childVals.data(), n);
                break;
            default: break;
        }
    }
    WMCVal* result = nullptr;
    if (reached) {
        if (auto* single = dynamic_cast<SingleVal*>(reached))
            result = single->clone();
        else if (auto* aggr = dynamic_cast<AggrVal*>(reached))
            result = aggr->clone();
    }
    if (result && dbkDebugEnabled) result->printVal();
    --foldDepth;
    return result;
}

namespace {

// An array index goes to the server in 32 bits: a wider integer whose value does not fit would
// reach another element.
bool csIndexFits(const ElementVal& v) {
    if (v.size <= 4) return true;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | v.inlineVal[i];
    switch (v.elemTy) {
        case ELEMENT_TYPE_U8:
        case ELEMENT_TYPE_U: return bits <= uint64_t(INT32_MAX);
        default: {
            auto value = int64_t(bits);
            return value >= INT32_MIN && value <= INT32_MAX;
        }
    }
}

}  // namespace

WMCVal* CSExprEng::foldElement(Node* p, WMCVal* const* childVals, int n, bool fetch) {
    if (auto* item = dynamic_cast<ArrayItemVal*>(p->val)) {
        ArrayVal* array = item->ourArrayVal;
        if (!array || !array->getValue()) return nullptr;
        array->getDims();
        int32_t nIndices = n - 1;
        if (nIndices < 1 || nIndices != array->rank || !array->dims) return nullptr;
        std::vector<int32_t> indices;
        for (int i = 1; i < n; ++i) {
            SingleVal* ix = csScalar(childVals[i]);
            int32_t v = 0;
            if (!ix || !elementValAsInt(ix->elementVal->elemTy, ix->elementVal, &v)) return nullptr;
            if (!csIndexFits(*ix->elementVal)) return nullptr;
            indices.push_back(v);
        }
        item->setIndices(indices.data(), nIndices);
        if (fetch && !item->getValue()) return nullptr;
        return item;
    }
    auto* prop = dynamic_cast<PropVal*>(p->val);
    if (!prop) return nullptr;
    prop->fCall.clearArgs();
    if (auto* object = dynamic_cast<SingleVal*>(n > 0 ? childVals[0] : nullptr)) prop->fCall.addArg(*object);
    if (n < 2) {
        setErr(kernelResString(csNoIndicesRes));
        return nullptr;
    }
    for (int i = 1; i < n; ++i) {
        SingleVal* ix = csScalar(childVals[i]);
        int32_t v = 0;
        if (!ix || !elementValAsInt(ix->elementVal->elemTy, ix->elementVal, &v)) {
            setErr(kernelResString(csInvalidIndexRes));
            return nullptr;
        }
        SConstVal index(eval, ix->elementVal->elemTy, *ix->elementVal);
        prop->fCall.addArg(index);
    }
    if (fetch) prop->getValue();
    return prop;
}

WMCVal* CSExprEng::foldCall(Node* p, WMCVal* const* childVals, int n) {
    if (!isCallNode(p)) {
        dbkAssertFct("isCallNode(p)", __FILE__, __LINE__);
        return nullptr;
    }
    if (!(callPerm & (exprEngAllCalls | exprEngOnlyPropCalls))) {
        setErr(kernelResString(csNoSideEffectsRes));
        return nullptr;
    }
    auto* fv = dynamic_cast<FuncVal*>(p->val);
    if (!fv) {
        setErr(kernelResString(csNoFunctionRes));
        return nullptr;
    }
    const char* name = fv->fCall.func ? fv->fCall.func->name : nullptr;
    bool isGetter = name && std::strncmp(name, "get_", 4) == 0 && (fv->fCall.methodAttrs & csSpecialNameFlag);
    if ((callPerm & exprEngOnlyPropCalls) && !isGetter) {
        setErr(kernelResString(csNotPropertyRes));
        return nullptr;
    }
    bool hasInstance = !fv->fCall.args.empty();
    auto* instance = hasInstance && n > 0 ? dynamic_cast<SingleVal*>(childVals[0]) : nullptr;
    if (hasInstance && (!instance || !instance->haveValue())) setErr(kernelResString(csNoInstanceRes));
    int32_t nParams = fv->sigFormat ? int32_t(fv->sigFormat->nParams) : 0;
    if (n - 1 != nParams) {
        setErr(kernelResString(csBadArgCountRes));
        return nullptr;
    }
    fv->fCall.clearArgs();
    if (instance) fv->fCall.addArg(*instance);
    for (int i = 1; i < n; ++i) {
        auto* arg = dynamic_cast<SingleVal*>(childVals[i]);
        if (!arg || !arg->haveValue()) {
            setErr(kernelResString(csNoInstanceRes));
            return nullptr;
        }
        fv->fCall.addArg(*arg);
    }
    // A call runs whether or not its value is wanted: its effects are the point of it.
    fv->getValue();
    return fv;
}

bool CSExprEng::applyAssignment(Node* p, WMCVal* const* childVals, int n) {
    if (dbkDebugEnabled) dbkOds("applyAssignment");
    if (p->chVec.size() != 2 || n != 2 || !childVals[0] || !childVals[1]) return false;
    auto* target = dynamic_cast<SingleVal*>(childVals[0]);
    WMCVal* source = childVals[1];
    if (!target) return false;
    std::unique_ptr<WMCVal> combined;
    int op = csCompoundOp(p->tok);
    if (op != Tok_ASSIGN) {
        // The target was not read on the way down; its present value is the left operand.
        std::unique_ptr<SingleVal> current(target->clone());
        if (!current->getValue()) return false;
        std::optional<ElementVal> sum = foldBinOp(op, current.get(), source);
        if (!sum) {
            setOperandErr(op);
            return false;
        }
        combined = std::make_unique<SConstVal>(eval, sum->elemTy, *sum);
        source = combined.get();
    }
    const uint8_t* ty = source->typeSig();
    int32_t tyLen = source->typeSigLen();
    bool assignable = ty && tyLen > 0 && (isElementType(ty, tyLen) || source->isAggrType() || isStringType(ty[0]));
    if (!assignable || !target->setValue(source)) return false;
    delete p->val;
    auto* single = dynamic_cast<SingleVal*>(source);
    p->val = single ? single->clone() : nullptr;
    return p->val != nullptr;
}
