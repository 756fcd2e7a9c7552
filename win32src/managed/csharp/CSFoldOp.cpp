// Operator folding. The left operand is promoted along the operator's list of types to the first
// that is at least the right operand's own type (for the arithmetic and bitwise operators), the
// right operand converted to the same type, and the operator computed in that type's width.
#include "CSFoldOp.h"

#include <cmath>
#include <cstring>
#include <string>

#include "CSConversions.h"
#include "CSNode.h"
#include "CSTokens.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "SigFormat.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"
#include "WMCVal.h"

namespace {

constexpr uint8_t csArith[] = {ELEMENT_TYPE_I4, ELEMENT_TYPE_U4, ELEMENT_TYPE_I8,
                               ELEMENT_TYPE_U8, ELEMENT_TYPE_R4, ELEMENT_TYPE_R8};
constexpr uint8_t csPlus[] = {ELEMENT_TYPE_I4, ELEMENT_TYPE_U4, ELEMENT_TYPE_I8,    ELEMENT_TYPE_U8,
                              ELEMENT_TYPE_R4, ELEMENT_TYPE_R8, ELEMENT_TYPE_STRING};
constexpr uint8_t csBitwise[] = {ELEMENT_TYPE_BOOLEAN, ELEMENT_TYPE_I4, ELEMENT_TYPE_U4, ELEMENT_TYPE_I8,
                                 ELEMENT_TYPE_U8};
constexpr uint8_t csIntegers[] = {ELEMENT_TYPE_I4, ELEMENT_TYPE_U4, ELEMENT_TYPE_I8, ELEMENT_TYPE_U8};
constexpr uint8_t csEquality[] = {ELEMENT_TYPE_BOOLEAN, ELEMENT_TYPE_I4, ELEMENT_TYPE_U4, ELEMENT_TYPE_I8,
                                  ELEMENT_TYPE_U8,      ELEMENT_TYPE_R4, ELEMENT_TYPE_R8, ELEMENT_TYPE_STRING};
constexpr uint8_t csLogical[] = {ELEMENT_TYPE_BOOLEAN};
constexpr uint8_t csNegate[] = {ELEMENT_TYPE_I4, ELEMENT_TYPE_I8, ELEMENT_TYPE_R4, ELEMENT_TYPE_R8};
constexpr uint8_t csStep[] = {ELEMENT_TYPE_I1, ELEMENT_TYPE_U1, ELEMENT_TYPE_I2, ELEMENT_TYPE_U2, ELEMENT_TYPE_I4,
                              ELEMENT_TYPE_U4, ELEMENT_TYPE_I8, ELEMENT_TYPE_U8, ELEMENT_TYPE_R4, ELEMENT_TYPE_R8};

// The reference address the server gives for none.
constexpr uint32_t csNoRefAddr = 0xFFFFFFFFu;

const ElementVal* csScalarOf(WMCVal* v) {
    auto* single = dynamic_cast<SingleVal*>(v);
    return single ? single->elementVal : nullptr;
}

std::span<const uint8_t> csTypeList(int tok) {
    switch (tok) {
        case Tok_PLUS: return csPlus;
        case Tok_MINUS:
        case Tok_STAR:
        case Tok_SLASH:
        case Tok_PERCENT:
        case Tok_LT:
        case Tok_GT:
        case Tok_LE:
        case Tok_GE: return csArith;
        case Tok_AMP:
        case Tok_BAR:
        case Tok_CARET: return csBitwise;
        case Tok_SHL:
        case Tok_SHR: return csIntegers;
        case Tok_EQ:
        case Tok_NE: return csEquality;
        case Tok_ANDAND:
        case Tok_OROR: return csLogical;
        default: return {};
    }
}

bool csTakesRightMinimum(int tok) {
    switch (tok) {
        case Tok_PLUS:
        case Tok_MINUS:
        case Tok_STAR:
        case Tok_SLASH:
        case Tok_PERCENT:
        case Tok_AMP:
        case Tok_BAR:
        case Tok_CARET: return true;
        default: return false;
    }
}

std::string csTextOf(const ElementVal& v) {
    if (!v.strVal || v.size == 0) return {};
    return std::string(v.strVal, strnlen(v.strVal, v.size));
}

bool csIs64(uint8_t ty) { return ty == ELEMENT_TYPE_I8 || ty == ELEMENT_TYPE_U8; }

ElementVal csBool(bool b) { return csIntElem(ELEMENT_TYPE_BOOLEAN, b ? 1 : 0); }

std::optional<ElementVal> csShift(int tok, const ElementVal& a, int32_t count) {
    uint8_t ty = a.elemTy;
    auto bits = uint64_t(csIntOf(a));
    if (!csIs64(ty)) {
        int n = count & 31;
        if (tok == Tok_SHL) return csIntElem(ty, uint64_t(uint32_t(bits) << n));
        if (ty == ELEMENT_TYPE_I4) return csIntElem(ty, uint64_t(int64_t(int32_t(bits) >> n)));
        return csIntElem(ty, uint64_t(uint32_t(bits) >> n));
    }
    // A negative count is as far out as a count can be.
    auto n = uint32_t(count);
    if (n >= 64) {
        bool fill = tok == Tok_SHR && ty == ELEMENT_TYPE_I8 && int64_t(bits) < 0;
        return csIntElem(ty, fill ? ~uint64_t(0) : 0);
    }
    if (tok == Tok_SHL) return csIntElem(ty, bits << n);
    if (ty == ELEMENT_TYPE_I8) return csIntElem(ty, uint64_t(int64_t(bits) >> n));
    return csIntElem(ty, bits >> n);
}

template <class F>
std::optional<ElementVal> csRealOp(int tok, F a, F b) {
    auto real = [](F r) { return csRealElem(sizeof(F) == 4 ? ELEMENT_TYPE_R4 : ELEMENT_TYPE_R8, double(r)); };
    switch (tok) {
        case Tok_PLUS: return real(a + b);
        case Tok_MINUS: return real(a - b);
        case Tok_STAR: return real(a * b);
        case Tok_SLASH:
            if (b == 0) return std::nullopt;
            return real(a / b);
        case Tok_PERCENT:
            if (b == 0) return std::nullopt;
            return real(std::fmod(a, b));
        case Tok_LT: return csBool(a < b);
        case Tok_GT: return csBool(a > b);
        case Tok_LE: return csBool(a <= b);
        case Tok_GE: return csBool(a >= b);
        case Tok_EQ: return csBool(a == b);
        case Tok_NE: return csBool(a != b);
        default: return std::nullopt;
    }
}

std::optional<ElementVal> csIntOp(int tok, const ElementVal& a, const ElementVal& b) {
    uint8_t ty = a.elemTy;
    bool sign = csIsSigned(ty);
    int64_t sa = csIntOf(a), sb = csIntOf(b);
    auto ua = uint64_t(sa), ub = uint64_t(sb);
    switch (tok) {
        case Tok_PLUS: return csIntElem(ty, ua + ub);
        case Tok_MINUS: return csIntElem(ty, ua - ub);
        case Tok_STAR: return csIntElem(ty, ua * ub);
        case Tok_SLASH:
            if (ub == 0) return std::nullopt;
            if (!sign) return csIntElem(ty, ua / ub);
            // The most negative value by -1 gives itself (in 32 bits the wider quotient's low half).
            if (sb == -1) return csIntElem(ty, 0 - ua);
            return csIntElem(ty, uint64_t(sa / sb));
        case Tok_PERCENT:
            if (ub == 0) return std::nullopt;
            if (!sign) return csIntElem(ty, ua % ub);
            if (sb == -1) return csIntElem(ty, 0);
            return csIntElem(ty, uint64_t(sa % sb));
        case Tok_AMP: return csIntElem(ty, ua & ub);
        case Tok_BAR: return csIntElem(ty, ua | ub);
        case Tok_CARET: return csIntElem(ty, ua ^ ub);
        case Tok_LT: return csBool(sign ? sa < sb : ua < ub);
        case Tok_GT: return csBool(sign ? sa > sb : ua > ub);
        case Tok_LE: return csBool(sign ? sa <= sb : ua <= ub);
        case Tok_GE: return csBool(sign ? sa >= sb : ua >= ub);
        case Tok_EQ: return csBool(ua == ub);
        case Tok_NE: return csBool(ua != ub);
        default: return std::nullopt;
    }
}

// Both operands of the operator's one type.
std::optional<ElementVal> csCompute(int tok, const ElementVal& a, const ElementVal& b) {
    switch (a.elemTy) {
        case ELEMENT_TYPE_BOOLEAN: {
            bool x = csIntOf(a) != 0, y = csIntOf(b) != 0;
            switch (tok) {
                case Tok_AMP:
                case Tok_ANDAND: return csBool(x && y);
                case Tok_BAR:
                case Tok_OROR: return csBool(x || y);
                case Tok_CARET:
                case Tok_NE: return csBool(x != y);
                case Tok_EQ: return csBool(x == y);
                default: return std::nullopt;
            }
        }
        case ELEMENT_TYPE_STRING: {
            std::string x = csTextOf(a), y = csTextOf(b);
            if (tok == Tok_EQ || tok == Tok_NE) return csBool((x == y) == (tok == Tok_EQ));
            if (tok != Tok_PLUS) return std::nullopt;
            std::string sum = x + y;
            return ElementVal(ELEMENT_TYPE_STRING, uint32_t(sum.size() + 1), sum.c_str());
        }
        case ELEMENT_TYPE_R4: return csRealOp<float>(tok, float(csRealOf(a)), float(csRealOf(b)));
        case ELEMENT_TYPE_R8: return csRealOp<double>(tok, csRealOf(a), csRealOf(b));
        default: return csIntOp(tok, a, b);
    }
}

// A null reference: no object behind the value, typed by nothing, a class, value type, object,
// array or string.
bool csIsNullRef(WMCVal* v) {
    auto* single = dynamic_cast<SingleVal*>(v);
    if (!single || single->elementVal || single->nValBytes != 0) return false;
    const uint8_t* ty = single->typeSig();
    int32_t len = single->typeSigLen();
    return !ty || isNoneType(ty, len) || single->isAggrType() || isStringType(ty[0]);
}

std::optional<ElementVal> csCompareRefs(int tok, WMCVal* left, WMCVal* right) {
    bool lNull = csIsNullRef(left), rNull = csIsNullRef(right);
    bool equal;
    if (lNull || rNull) {
        equal = lNull && rNull;
    } else {
        auto* l = dynamic_cast<SingleVal*>(left);
        auto* r = dynamic_cast<SingleVal*>(right);
        if (!l || !r || !l->isAggrType() || !r->isAggrType()) return std::nullopt;
        // Two objects are one when the server gave both the same address; without it nothing is known.
        if (l->refAddr == csNoRefAddr || r->refAddr == csNoRefAddr) return std::nullopt;
        equal = l->refAddr == r->refAddr;
    }
    return csBool(equal == (tok == Tok_EQ));
}

bool csFoldCast(Node* p, WMCVal* operand, CSIsDerivedFn isDerived) {
    WMCVal* target = p->val;
    if (!target || !operand) return false;
    if (dbkDebugEnabled)
        dbkOds(" casting type %s  to %s", operand->sigFormat ? operand->sigFormat->getBuf() : "no type",
               target->sigFormat ? target->sigFormat->getBuf() : "no type");
    const uint8_t* tsig = target->sigFormat ? target->sigFormat->sig() : nullptr;
    auto tlen = int32_t(target->sigFormat ? target->sigFormat->sigSize() : 0);
    const ElementVal* scalar = csScalarOf(operand);
    WMCVal* result = nullptr;
    if (scalar && isElementType(tsig, tlen)) {
        std::optional<ElementVal> converted = explicitConv(*scalar, tsig[0]);
        if (!converted) return false;
        result = new SConstVal(operand->evaluator, tsig[0], *converted);
    } else {
        auto* single = dynamic_cast<SingleVal*>(operand);
        WMCClass* targetClass = tsig && tlen > 0
                                    ? classFromSig(target->evaluator, tsig, tsig + tlen, target->sigFormat->module())
                                    : nullptr;
        WMCClass* runTime = single ? single->valClass : nullptr;
        if (!targetClass || !runTime) return false;
        if (runTime != targetClass && !(isDerived && isDerived(targetClass, runTime))) return false;
        SingleVal* retyped = single->clone();
        delete retyped->sigFormat;
        retyped->sigFormat = new SigFormat(*target->sigFormat);
        result = retyped;
    }
    delete p->val;
    p->val = result;
    return true;
}

}  // namespace

std::optional<ElementVal> foldBinOp(int tok, WMCVal* left, WMCVal* right) {
    std::span<const uint8_t> types = csTypeList(tok);
    const ElementVal* l = csScalarOf(left);
    const ElementVal* r = csScalarOf(right);
    if (!types.empty() && l && r) {
        uint8_t minTy = 0;
        if (csTakesRightMinimum(tok)) minTy = right->typeSigLen() == 1 ? right->typeSig()[0] : 1;
        if (std::optional<ElementVal> a = promote(*l, types, minTy)) {
            if (tok == Tok_SHL || tok == Tok_SHR) {
                if (std::optional<ElementVal> count = implicitConv(*r, ELEMENT_TYPE_I4))
                    return csShift(tok, *a, int32_t(csIntOf(*count)));
            } else if (std::optional<ElementVal> b = implicitConv(*r, a->elemTy)) {
                return csCompute(tok, *a, *b);
            }
        }
    }
    if (tok == Tok_EQ || tok == Tok_NE) return csCompareRefs(tok, left, right);
    return std::nullopt;
}

std::optional<ElementVal> foldUnOp(int tok, WMCVal* value, bool prefix) {
    const ElementVal* v = csScalarOf(value);
    if (!v || value->typeSigLen() != 1) return std::nullopt;
    switch (tok) {
        case Tok_PLUS: return promote(*v, csArith, 0);
        case Tok_MINUS: {
            std::optional<ElementVal> a = promote(*v, csNegate, 0);
            if (!a) return std::nullopt;
            if (csIsReal(a->elemTy)) return csRealElem(a->elemTy, -csRealOf(*a));
            return csIntElem(a->elemTy, 0 - uint64_t(csIntOf(*a)));
        }
        case Tok_BANG:
            if (v->elemTy != ELEMENT_TYPE_BOOLEAN) return std::nullopt;
            return csBool(csIntOf(*v) == 0);
        case Tok_TILDE: {
            std::optional<ElementVal> a = promote(*v, csIntegers, 0);
            if (!a) return std::nullopt;
            return csIntElem(a->elemTy, ~uint64_t(csIntOf(*a)));
        }
        case Tok_INC:
        case Tok_DEC: {
            std::optional<ElementVal> a = promote(*v, csStep, 0);
            if (!a || !prefix) return a;
            int step = tok == Tok_INC ? 1 : -1;
            if (csIsReal(a->elemTy)) return csRealElem(a->elemTy, csRealOf(*a) + step);
            return csIntElem(a->elemTy, uint64_t(csIntOf(*a)) + uint64_t(int64_t(step)));
        }
        default: return std::nullopt;
    }
}

bool foldOp(Node* p, WMCVal* const* childVals, int nChildren, CSIsDerivedFn isDerived) {
    WMCVal* lVal = nChildren > 0 ? childVals[0] : nullptr;
    WMCVal* rVal = nChildren > 1 ? childVals[1] : nullptr;
    if (p->nodeTy != NodeTy_OP) return false;
    if (p->tok == Tok_CAST) {
        if (!(!lVal && rVal)) {
            dbkAssertFct("!lVal && rVal", __FILE__, __LINE__);
            return false;
        }
        return csFoldCast(p, rVal, isDerived);
    }
    std::optional<ElementVal> result;
    if (p->chVec.size() == 2 && nChildren == 2 && !csTypeList(p->tok).empty()) {
        if (!(!p->val && lVal && rVal)) {
            dbkAssertFct("!p->val && lVal && rVal", __FILE__, __LINE__);
            return false;
        }
        result = foldBinOp(p->tok, lVal, rVal);
    } else if (p->chVec.size() == 1 && nChildren == 1 &&
               (p->tok == Tok_PLUS || p->tok == Tok_MINUS || p->tok == Tok_BANG || p->tok == Tok_TILDE ||
                p->tok == Tok_INC || p->tok == Tok_DEC)) {
        if (!(!p->val && lVal)) {
            dbkAssertFct("!p->val && lVal", __FILE__, __LINE__);
            return false;
        }
        result = foldUnOp(p->tok, lVal, p->prefix != 0);
    }
    if (!result) return false;
    p->val = new SConstVal(lVal->evaluator, result->elemTy, *result);
    return true;
}
