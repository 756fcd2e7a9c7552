#include "ArrayInsp.h"

#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCSingleVals.h"
#include "WMCTextBuf.h"
#include "WMCVal.h"

std::vector<int32_t> rowMajorIndices(int32_t flat, const std::vector<int32_t>& lowBounds,
                                     const std::vector<int32_t>& lengths) {
    std::vector<int32_t> ix(lengths.size(), 0);
    int64_t rest = flat;
    for (size_t d = 0; d < lengths.size(); ++d) {
        int64_t later = 1;
        for (size_t k = d + 1; k < lengths.size(); ++k) later *= lengths[k] > 0 ? lengths[k] : 1;
        ix[d] = int32_t((d < lowBounds.size() ? lowBounds[d] : 0) + rest / later);
        rest %= later;
    }
    return ix;
}

ArrayInsp::ArrayInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, const AggrVal* aggr)
    : ObjInsp(t, eval, expr, cp, aggr), arrayVal(dynamic_cast<ArrayVal*>(aggrVal)) {
    if (!arrayVal) dbkAssertFct("arrayVal", __FILE__, __LINE__);
    if (dbkDebugEnabled) dbkOds("ArrayInsp::ArrayInsp()");
}

ArrayInsp::~ArrayInsp() {
    if (dbkDebugEnabled) dbkOds("ArrayInsp::~ArrayInsp()");
}

void ArrayInsp::valRefresh() {
    titleFromExpr();
    inspKind = IK_OBJECT;
    _memberCount = _methodCount = _propertyCount = 0;
    if (!arrayVal || !refreshAggr()) {
        inspFlags = IF_BLANK;
    } else if (arrayVal->setOfClass) {
        _memberCount = 1;
    } else {
        arrayVal->getDims();
        if (!arrayVal->dims) {
            inspFlags = IF_BLANK;
        } else if (arrayVal->isByteStr) {
            ArrayItemVal first(evaluator, nullptr, arrayVal);
            _memberCount = first.getValue() && first.valBytes ? uint8_t(first.valBytes[0]) : 0;
        } else {
            _memberCount = arrayVal->nElem;
        }
    }
    if (dbkDebugEnabled) dbkOds("ArraInsp::valRefresh() _memberCount %d", int(_memberCount));
}

ArrayItemVal* ArrayInsp::element(int32_t index, std::string* indexList) {
    if (!arrayVal) return nullptr;
    if (!arrayVal->dims && arrayVal->getValue()) arrayVal->getDims();
    if (!arrayVal->dims || arrayVal->rank <= 0) return nullptr;
    int32_t flat = arrayVal->isByteStr ? index + 1 : index;
    int32_t count = arrayVal->isByteStr ? _memberCount : arrayVal->nElem;
    if (index < 0 || index >= count || flat >= arrayVal->nElem) return nullptr;
    std::vector<int32_t> lows, lengths;
    for (int32_t d = 0; d < arrayVal->rank; ++d) {
        lows.push_back(arrayVal->dims[d].lowBound);
        lengths.push_back(arrayVal->dims[d].length);
    }
    std::vector<int32_t> ix = rowMajorIndices(flat, lows, lengths);
    indexList->clear();
    for (size_t d = 0; d < ix.size(); ++d) *indexList += (d ? "," : "") + std::to_string(ix[d]);
    return new ArrayItemVal(evaluator, ix.data(), arrayVal);
}

HRESULT ArrayInsp::doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                               InspectItemFlags_t* itemFlags, int32_t* rc) {
    put(addr, wmcInspAddr(0, 0, 0));
    put(itemFlags, InspectItemFlags_t(0));
    if (arrayVal && arrayVal->setOfClass) {
        char text[512];
        arrayVal->singleVal->valueStrSetOf(arrayVal->setOfClass, text, sizeof text);
        putText(name, pooled(kernelResString(wmcInspSetElementsRes)));
        putText(type, pooled("set"));
        putText(value, pooled(text));
        put(rc, -1);
        return S_OK;
    }
    setEvalScope(scopePos, rec);
    std::string indexList;
    std::unique_ptr<ArrayItemVal> item(element(index, &indexList));
    if (!item) {
        for (LPSTR* out : {name, type, value}) putText(out, pooled(""));
        put(rc, -1);
        return S_OK;
    }
    putText(name, pooled(("[" + indexList + "]").c_str()));
    putText(type, pooled(item->sigFormat ? item->sigText() : ""));
    bool read = item->getValue();
    putText(value, pooled(item->valueStr(512, true)));
    put(itemFlags, InspectItemFlags_t(read ? uint32_t(IIF_CAN_INSPECT) : 0u));
    put(rc, 0);
    return S_OK;
}

bool ArrayInsp::toStr(char* buf, int32_t size) {
    if (!arrayVal || !buf || size <= 0) return false;
    WMCTextBuf out(buf, size);
    if (arrayVal->setOfClass && arrayVal->singleVal)
        arrayVal->singleVal->valueStrSetOf(arrayVal->setOfClass, buf, size);
    else if (arrayVal->isByteStr && arrayVal->singleVal)
        arrayVal->singleVal->valueStrByteStr(buf, size);
    if (buf[0]) return true;
    out.set("{");
    for (int32_t i = 0; i < _memberCount && out.room() >= 2; ++i) {
        LPSTR name = nullptr, value = nullptr;
        int32_t rc = 0;
        doGetMember(i, &name, nullptr, &value, nullptr, nullptr, &rc);
        // An element the server no longer reads (its dimensions refused since they were counted)
        // shows empty.
        if (rc != 0 && dbkDebugEnabled) dbkOds("ArrayInsp::toStr: element %d not read", int(i));
        if (i) out.add(", ");
        out.addf("%s=%s", name ? name : "", value ? value : "");
    }
    out.add("}");
    return true;
}

HRESULT ArrayInsp::doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    put(inspPtr, static_cast<IDbkInspect*>(nullptr));
    if (membMethFlag != 0 || (arrayVal && arrayVal->setOfClass)) return S_OK;
    setEvalScope(scopePos, rec);
    std::string indexList;
    std::unique_ptr<ArrayItemVal> item(element(index, &indexList));
    if (!item) return S_OK;
    std::string expr = std::string(exprText ? exprText : "") + "[" + indexList + "]";
    const uint8_t* sig = item->sigFormat ? item->sigFormat->sig() : nullptr;
    CLRInspect* child = wmcMakeSubInsp(*this, *item, expr.c_str(), SubInspScope{scopePos, 0}, sig,
                                       sig ? sig + item->sigFormat->sigSize() : nullptr,
                                       item->sigFormat ? item->sigFormat->module() : nullptr, false);
    put(inspPtr, static_cast<IDbkInspect*>(child));
    return S_OK;
}
