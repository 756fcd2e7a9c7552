// The interpreter's arithmetic, comparisons, shifts and conversions over the stack items. Faults
// the hardware would trap on (integer division by zero, the most negative value divided by -1, a
// real outside int32 converted to it) end the run instead.
#include <cmath>
#include <cstdint>
#include <limits>

#include "DbkTrace.h"
#include "ILInterp.h"

namespace {

enum : int32_t {
    ilOpsAdd = 0x58,
    ilOpsSub = 0x59,
    ilOpsMul = 0x5A,
    ilOpsDiv = 0x5B,
    ilOpsAnd = 0x5F,
    ilOpsOr = 0x60,
    ilOpsXor = 0x61,
    ilOpsShl = 0x62,
    ilOpsNeg = 0x65,
    ilOpsNot = 0x66,
    ilOpsCeq = 256 + 0x01,
    ilOpsCgt = 256 + 0x02,
    ilOpsCgtUn = 256 + 0x03,
    ilOpsClt = 256 + 0x04,
    ilOpsCltUn = 256 + 0x05,
};

// Integer arithmetic wraps as IL's does; computed unsigned so that the wrap is defined.
template <class S>
S ilIntBinOp(int32_t op, S a, S b) {
    using U = std::make_unsigned_t<S>;
    switch (op) {
        case ilOpsAdd: return S(U(a) + U(b));
        case ilOpsSub: return S(U(a) - U(b));
        case ilOpsMul: return S(U(a) * U(b));
        case ilOpsDiv:
            if (b == 0) ilRaise("ILInterp::applyBinOp() division by zero");
            if (b == -1 && a == std::numeric_limits<S>::min()) ilRaise("ILInterp::applyBinOp() division overflow");
            return a / b;
        case ilOpsAnd: return a & b;
        case ilOpsOr: return a | b;
        case ilOpsXor: return a ^ b;
        default: ilRaise("ILInterp::applyBinOp() invalid op");
    }
}

template <class S>
bool ilIntCmpOp(int32_t op, S a, S b) {
    using U = std::make_unsigned_t<S>;
    switch (op) {
        case ilOpsCeq: return a == b;
        case ilOpsCgt: return a > b;
        case ilOpsClt: return a < b;
        case ilOpsCgtUn: return U(a) > U(b);
        case ilOpsCltUn: return U(a) < U(b);
        default: ilRaise("ILInterp::applyCmpOp() invalid op");
    }
}

// The item's value in the left operand's width.
int64_t ilAsInt64(const ILIVal& v) {
    if (v.stackTy == ilStackInt64) return v.i8;
    if (v.stackTy == ilStackInt32) return v.i4;
    if (v.stackTy == ilStackFloat) {
        if (!(v.r > -9223372036854775808.0 && v.r < 9223372036854775808.0)) ilRaise("ILInterp: real out of range");
        return int64_t(v.r);
    }
    ilRaise("ILInterp: not a number");
}

int32_t ilAsInt32(const ILIVal& v) {
    if (v.stackTy == ilStackFloat) {
        if (!(v.r > -2147483649.0 && v.r < 2147483648.0)) ilRaise("ILInterp: real out of range");
        return int32_t(v.r);
    }
    return int32_t(uint32_t(uint64_t(ilAsInt64(v))));
}

double ilAsDouble(const ILIVal& v) {
    if (v.stackTy == ilStackFloat) return v.r;
    if (v.stackTy == ilStackInt64) return double(v.i8);
    if (v.stackTy == ilStackInt32) return double(v.i4);
    ilRaise("ILInterp: not a number");
}

void ilCheckNumber(const ILIVal& v, const char* text) {
    if (v.stackTy != ilStackInt32 && v.stackTy != ilStackInt64 && v.stackTy != ilStackFloat) ilRaise(text);
}

}  // namespace

void ILInterp::applyBinOp(int32_t op) {
    if (stack.size() < 2) ilRaise("ILInterp::applyBinOp() stack");
    ILIVal& right = peek(0);
    ILIVal& left = peek(1);
    right.setILIVal();
    left.setILIVal();
    ilCheckNumber(left, "ILInterp::applyBinOp() invalid op");
    ilCheckNumber(right, "ILInterp::applyBinOp() invalid op");
    if (left.stackTy == ilStackFloat) {
        double a = left.r, b = ilAsDouble(right), res = 0;
        switch (op) {
            case ilOpsAdd: res = a + b; break;
            case ilOpsSub: res = a - b; break;
            case ilOpsMul: res = a * b; break;
            case ilOpsDiv: res = a / b; break;
            default: ilRaise("ILInterp::applyBinOp() invalid op");
        }
        pop(2);
        pushR8(res);
    } else if (left.stackTy == ilStackInt64) {
        int64_t res = ilIntBinOp<int64_t>(op, left.i8, ilAsInt64(right));
        pop(2);
        pushI8(res);
    } else {
        int32_t res = ilIntBinOp<int32_t>(op, left.i4, ilAsInt32(right));
        pop(2);
        pushI4(res);
    }
}

void ILInterp::applyShift(int32_t op) {
    if (stack.size() < 2) ilRaise("ILInterp::applyBinOp() stack");
    ILIVal& count = peek(0);
    ILIVal& val = peek(1);
    count.setILIVal();
    val.setILIVal();
    if ((val.stackTy != ilStackInt32 && val.stackTy != ilStackInt64) ||
        (count.stackTy != ilStackInt32 && count.stackTy != ilStackInt64))
        ilRaise("ILInterp::applyBinOp() invalid op");
    int32_t n = count.stackTy == ilStackInt64 ? int32_t(count.i8 & 63) : count.i4;
    if (val.stackTy == ilStackInt64) {
        // A 64-bit value shifts by six count bits and stays 64-bit.
        n &= 63;
        int64_t res = op == ilOpsShl ? int64_t(uint64_t(val.i8) << n) : (val.i8 >> n);
        if (dbkDebugEnabled) dbkOds("XXXX shift val %lld count %d", (long long)val.i8, int(n));
        pop(2);
        pushI8(res);
        return;
    }
    n &= 31;
    int32_t res = op == ilOpsShl ? int32_t(uint32_t(val.i4) << n) : (val.i4 >> n);
    if (dbkDebugEnabled) dbkOds("XXXX shift val %d count %d", int(val.i4), int(n));
    pop(2);
    pushI4(res);
}

void ILInterp::applyCmpOp(int32_t op) {
    if (stack.size() < 2) ilRaise("ILInterp::applyCmpOp() stack");
    ILIVal& right = peek(0);
    ILIVal& left = peek(1);
    right.setILIVal();
    left.setILIVal();
    right.ref2Bool();
    left.ref2Bool();
    ilCheckNumber(left, "ILInterp::applyCmpOp() invalid op");
    ilCheckNumber(right, "ILInterp::applyCmpOp() invalid op");
    bool res;
    if (left.stackTy == ilStackFloat) {
        double a = left.r, b = ilAsDouble(right);
        switch (op) {
            case ilOpsCeq: res = a == b; break;
            case ilOpsCgt: res = a > b; break;
            case ilOpsClt: res = a < b; break;
            default: ilRaise("ILInterp::applyCmpOp() invalid op");
        }
    } else if (left.stackTy == ilStackInt64) {
        res = ilIntCmpOp<int64_t>(op, left.i8, ilAsInt64(right));
    } else {
        res = ilIntCmpOp<int32_t>(op, left.i4, ilAsInt32(right));
    }
    pop(2);
    pushI4(res ? 1 : 0);
}

void ILInterp::applyUnOp(int32_t op) {
    if (stack.empty()) ilRaise("ILInterp::applyUnOp() stack");
    ILIVal& v = peek(0);
    v.setILIVal();
    if (v.stackTy == ilStackFloat && op == ilOpsNeg) {
        double res = -v.r;
        pop(1);
        pushR8(res);
    } else if (v.stackTy == ilStackInt64 && (op == ilOpsNeg || op == ilOpsNot)) {
        int64_t res = op == ilOpsNeg ? int64_t(0 - uint64_t(v.i8)) : ~v.i8;
        pop(1);
        pushI8(res);
    } else if (v.stackTy == ilStackInt32 && (op == ilOpsNeg || op == ilOpsNot)) {
        int32_t res = op == ilOpsNeg ? int32_t(0 - uint32_t(v.i4)) : ~v.i4;
        pop(1);
        pushI4(res);
    } else {
        ilRaise("ILInterp::applyUnOp() invalid op");
    }
}

void ILInterp::convI4() {
    ILIVal& v = peek(0);
    v.setILIVal();
    if (v.stackTy == ilStackObject) return;
    ilCheckNumber(v, "ILInterp: conv.i4 of no number");
    int32_t res = ilAsInt32(v);
    pop(1);
    pushI4(res);
}

void ILInterp::convR8() {
    ILIVal& v = peek(0);
    v.setILIVal();
    if (v.stackTy == ilStackObject || v.stackTy == ilStackFloat) return;
    ilCheckNumber(v, "ILInterp: conv.r8 of no number");
    double res = ilAsDouble(v);
    pop(1);
    pushR8(res);
}
