// Objects and arrays: the handle an aggregate holds, how it is got again after the debuggee ran,
// and an array's dimensions.
#include "WMCAggrVal.h"

#include <cstdint>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "SigFormat.h"
#include "ValIRule.h"
#include "WMCEvaluator.h"
#include "WMCPCntrl.h"

namespace {

// The generic arguments a GENERICINST signature says it has, or -1.
int32_t aggrGenericArgCount(const SigFormat& fmt) {
    const uint8_t* gen = nullptr;
    uint32_t genLen = 0;
    fmt.subType(-1, &gen, &genLen);
    if (!gen) return -1;
    const uint8_t* p = gen + genLen;
    const uint8_t* end = fmt.sig() + fmt.sigSize();
    if (p >= end) return -1;
    if ((p[0] & 0x80) == 0) return p[0];
    if ((p[0] & 0xC0) == 0x80 && end - p >= 2) return int32_t(((p[0] & 0x3F) << 8) | p[1]);
    return -1;
}

}  // namespace

AggrVal::AggrVal(WMCEvaluator* eval, int32_t origin, const SingleVal* value)
    : WMCVal(eval, origin), singleVal(value ? value->clone() : nullptr) {
    if (dbkDebugEnabled)
        dbkOds("AggrVal::AggrVal %s valI %d", singleVal && singleVal->sigFormat ? singleVal->sigText() : "",
               singleVal ? int(singleVal->currValI()) : 0);
    const uint8_t* ty = singleVal ? singleVal->typeSig() : nullptr;
    int32_t tyLen = singleVal ? singleVal->typeSigLen() : 0;
    if (!ty || tyLen <= 0) {
        dbkAssertFct("unknown aggregate value type", __FILE__, __LINE__);
        return;
    }
    setSig(0, ty, uint32_t(tyLen), singleVal->sigFormat->module());
    if (isClassType(ty[0]) || isObjectType(ty[0]) || isStringType(ty[0]) || isGenericInstType(ty[0])) {
        aggrTy = Aggr_OBJECT;
    } else if (isArrayType(ty[0])) {
        aggrTy = Aggr_ARRAY;
    } else {
        dbkAssertFct("unknown aggregate value type", __FILE__, __LINE__);
    }
    if (isGenericInstType(ty[0])) {
        if (!sigFormat->haveRetTy) dbkAssertFct("sigFmt.haveRetTy", __FILE__, __LINE__);
        if (sigFormat->nSubTypes != aggrGenericArgCount(*sigFormat))
            dbkAssertFct("sigFmt.nSubTypes() == sigFmt.nParams()", __FILE__, __LINE__);
        if (dbkDebugEnabled) {
            dbkOds("GENERIC aggrval class %s nArgs %d %d", sigFormat->getBuf(), int(sigFormat->nSubTypes),
                   int(aggrGenericArgCount(*sigFormat)));
            for (int32_t i = 0; i < sigFormat->nSubTypes; ++i) {
                const uint8_t* arg = nullptr;
                uint32_t argLen = 0;
                sigFormat->subType(i, &arg, &argLen);
                if (!arg || !argLen) continue;
                SigFormat text(0, sigFormat->module(), arg, argLen, nullptr);
                dbkOds("gnrParm[%d] %s", int(i), text.getBuf());
            }
        }
    }
}

AggrVal::AggrVal(const AggrVal& other)
    : WMCVal(other),
      aggrId(other.aggrId),
      aggrTy(other.aggrTy),
      singleVal(other.singleVal ? other.singleVal->clone() : nullptr) {
    if (dbkDebugEnabled) dbkOds("AggrVal::AggrVal(copy ctor)");
}

AggrVal::~AggrVal() { delete singleVal; }

void AggrVal::takeHandle(const ValIRuleSet& rules) {
    int32_t result[2] = {-3, -1};
    if (evaluator) evaluator->dispatchVIRS(rules, result);
    aggrId = result[0];
    // The handle is the server's at the serial it was made at.
    if (aggrId >= 1) procSerial = currSerial();
}

bool AggrVal::getValue() {
    WMCPCntrl* client = pcntrl();
    if (aggrId != 0) {
        WMCGenericReply* reply = client ? client->procTestValI(kernelProcId(), procSerial, uint32_t(aggrId)) : nullptr;
        if (!wmcReplyOk(reply)) {
            if (dbkDebugEnabled)
                dbkOds("AggrVal::getValue() stale aggrId %d, proc serial %d ", int(aggrId), int(procSerial));
            aggrId = 0;
        }
        delete reply;
    }
    int32_t held = singleVal ? singleVal->currValI() : 0;
    if (aggrId == 0 && held != 0) {
        WMCGenericReply* reply =
            client ? client->procTestValI(kernelProcId(), singleVal->procSerial, uint32_t(held)) : nullptr;
        if (wmcReplyOk(reply)) {
            ValIRuleSet rules;
            rules.addValIRule(uint32_t(held), 1, 1, aggrTy);
            takeHandle(rules);
        } else if (dbkDebugEnabled) {
            dbkOds("AggrVal::getValue() stale singleVal valI %d, serial %d ", int(held), int(singleVal->procSerial));
        }
        delete reply;
    }
    if (aggrId == 0 && singleVal && !singleVal->isOutOfScope()) {
        ValIRuleSet* rules = mkVIRS();
        takeHandle(*rules);
        delete rules;
    }
    if (dbkDebugEnabled) dbkOds("AggrVal::getValue() aggrId %d", int(aggrId));
    return aggrId >= 1;
}

ValIRuleSet* AggrVal::mkVIRS() {
    ValIRuleSet* rules = singleVal ? singleVal->mkVIRS() : new ValIRuleSet;
    if (rules->nRules > 0 && rules->ruleVec) {
        ValIRule& last = rules->ruleVec[rules->nRules - 1];
        last.deref = 1;
        last.aggrTy = aggrTy;
        if (last.type == FROM_VALI) last.words[1] = 1;
    }
    return rules;
}

bool AggrVal::bindVal() {
    if (dbkDebugEnabled) dbkOds("AggrVal::bindVal() aggrId %d", int(aggrId));
    if (aggrId == 0) return false;
    WMCPCntrl* client = pcntrl();
    WMCGenericReply* reply = client ? client->procBindValI(kernelProcId(), procSerial, uint32_t(aggrId)) : nullptr;
    if (wmcReplyOk(reply)) {
        if (dbkDebugEnabled) dbkOds("AggrVal::bindVal() aggrId %d OK", int(aggrId));
        procSerial = wmcValBoundSerial;
    }
    delete reply;
    return false;
}

ArrayVal::ArrayVal(WMCEvaluator* eval, const SingleVal* arrayValue)
    : AggrVal(eval, arrayValue ? arrayValue->originKind : 0, arrayValue) {
    if (sigFormat) {
        if (sigFormat->nSubTypes != 1) dbkAssertFct("sigFormat->nSubTypes() == 1", __FILE__, __LINE__);
        const uint8_t* elem = nullptr;
        uint32_t elemLen = 0;
        sigFormat->subType(0, &elem, &elemLen);
        if (elem && elemLen) elemSigFmt = new SigFormat(0, sigFormat->module(), elem, elemLen, nullptr);
        rank = sigFormat->rank > 0 ? sigFormat->rank : 0;
    }
    if (singleVal) {
        setOfClass = singleVal->arrayIsSetOf();
        isByteStr = singleVal->arrayIsByteStr();
    }
    if (dbkDebugEnabled) {
        dbkOds("ArrayVal::ArrayVal() %s", sigFormat ? sigFormat->getBuf() : "");
        dbkOds(" elem Ty %s rank %d", elemSigFmt ? elemSigFmt->getBuf() : "", int(rank));
    }
}

ArrayVal::ArrayVal(const ArrayVal& other)
    : AggrVal(other),
      rank(other.rank),
      nElem(other.nElem),
      elemSigFmt(other.elemSigFmt ? new SigFormat(*other.elemSigFmt) : nullptr),
      setOfClass(other.setOfClass),
      isByteStr(other.isByteStr) {
    if (other.dims && rank > 0) {
        dims = new Dim[size_t(rank)];
        for (int32_t i = 0; i < rank; ++i) dims[i] = other.dims[i];
    }
}

ArrayVal::~ArrayVal() {
    delete[] dims;
    delete elemSigFmt;
}

void ArrayVal::getDims() {
    if (dims) return;
    WMCPCntrl* client = pcntrl();
    WMCDimsReply* reply = client ? client->arrayGetDims(kernelProcId(), uint32_t(aggrId)) : nullptr;
    if (!wmcReplyOk(reply) || reply->lengths.empty()) {
        // No dimensions: positions cannot be told, and they are asked again next time.
        if (dbkDebugEnabled) dbkOds("ArrayVal::getDims() ARRAY_GET_DIMS refused for %d", int(aggrId));
        delete reply;
        return;
    }
    int32_t n = int32_t(reply->lengths.size());
    if (dbkDebugEnabled) dbkOds("rank %d, nElem %d", int(n), int(reply->elemTy));
    if (n != rank) {
        if (dbkDebugEnabled) dbkOds("rank dynamically changed %d->%d", int(rank), int(n));
        rank = n;
    }
    nElem = int32_t(reply->elemTy);
    dims = new Dim[size_t(n)];
    for (int32_t i = 0; i < n; ++i) {
        dims[i] = {int32_t(reply->lowBounds[size_t(i)]), int32_t(reply->lengths[size_t(i)])};
        if (dbkDebugEnabled) dbkOds("[%d] base %d, size %d", int(i), int(dims[i].lowBound), int(dims[i].length));
    }
    delete reply;
}
