/*
 * Turns managed values into evaluation stack items the interpreter can compute with. The
 * constructors clone the value they are given, setILIVal fetches that clone and converts its bytes
 * to int32, int64, double or object, and ref2Bool can then reduce a string to 0 or 1. ref2Bool
 * works only on an item whose stack type is already object, so setILIVal normally has to run
 * first. Failures leave as an exception through ilRaise.
 */
#include "ILIVal.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "WMCAggrVal.h"
#include "WMCVal.h"

void ilRaise(const char* text) {
    os_raiseException(text);
    throw DbkSoftwareException{DBK_ASSERT_EXCEPTION_CODE};  // os_raiseException always throws
}

namespace {

// The caller owns the clone; ILIVal's destructor deletes it.
WMCVal* ilCloneVal(const WMCVal& val) {
    if (const auto* sv = dynamic_cast<const SingleVal*>(&val)) return sv->clone();
    if (const auto* av = dynamic_cast<const AggrVal*>(&val)) return av->clone();
    ilRaise("ILIVal::ILIVal() illegal WMCVal arg ");
}

// The scalar's bytes, little-endian, zero beyond its size.
uint64_t ilScalarBits(const ElementVal& ev) {
    // Starting from zero keeps the unread upper bytes clear: a two-byte value stored as 34 12
    // gives 0x1234.
    uint64_t bits = 0;
    uint32_t n = ev.size < 8 ? ev.size : 8;
    std::memcpy(&bits, ev.inlineVal, n);
    return bits;
}

}  // namespace

ILIVal::ILIVal(const WMCVal& val) : wmcVal(ilCloneVal(val)) {
    if (dbkDebugEnabled) dbkOds("ILIVal::ILIVal() wmcVal %p", static_cast<void*>(wmcVal));
}

// Each item needs its own clone because each destructor deletes one. The stack value is copied
// too, so a copy of an item already read needs no new read.
ILIVal::ILIVal(const ILIVal& other)
    : wmcVal(ilCloneVal(*other.wmcVal)), stackTy(other.stackTy), i4(other.i4), i8(other.i8), r(other.r) {}

ILIVal::~ILIVal() {
    if (dbkDebugEnabled) dbkOds("ILIVal::~ILIVal() wmcVal %p", static_cast<void*>(wmcVal));
    delete wmcVal;
}

SingleVal* ILIVal::single() const { return dynamic_cast<SingleVal*>(wmcVal); }

void ILIVal::setILIVal() {
    SingleVal* sv = single();
    if (!sv) ilRaise("setILIVal haveValue");
    sv->getValue();
    if (!sv->haveValue()) ilRaise("setILIVal haveValue");
    const ElementVal* ev = sv->elementVal;
    // Without a scalar, an enum computes as its int32 and another aggregate type counts as an
    // object. Any other value keeps the stack type it had.
    if (!ev) {
        int32_t enumInt = 0;
        if (sv->isAggrType() && sv->enumVal(&enumInt)) {
            stackTy = ilStackInt32;
            i4 = enumInt;
        } else if (sv->isAggrType()) {
            stackTy = ilStackObject;
        }
        return;
    }
    uint64_t bits = ilScalarBits(*ev);
    switch (ev->elemTy) {
        case ELEMENT_TYPE_BOOLEAN:
        case ELEMENT_TYPE_I1:
            stackTy = ilStackInt32;
            // Sign-extends, so the I1 byte 0xFF becomes -1, where U1 below gives 255.
            i4 = int8_t(uint8_t(bits));
            break;
        case ELEMENT_TYPE_CHAR:
        case ELEMENT_TYPE_U2:
            stackTy = ilStackInt32;
            i4 = int32_t(uint16_t(bits));
            break;
        case ELEMENT_TYPE_U1:
            stackTy = ilStackInt32;
            i4 = int32_t(uint8_t(bits));
            break;
        case ELEMENT_TYPE_I2:
            stackTy = ilStackInt32;
            i4 = int16_t(uint16_t(bits));
            break;
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_U4:
            stackTy = ilStackInt32;
            // There is no unsigned stack type: the U4 value 0xFFFFFFFF is held as -1.
            i4 = int32_t(uint32_t(bits));
            break;
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8:
            stackTy = ilStackInt64;
            i8 = int64_t(bits);
            break;
        case ELEMENT_TYPE_R4: {
            float f = 0;
            // The four bytes must be read as a float before widening; copied straight into the
            // double they would give another number.
            std::memcpy(&f, ev->inlineVal, sizeof f);
            stackTy = ilStackFloat;
            r = f;
            break;
        }
        case ELEMENT_TYPE_R8:
            stackTy = ilStackFloat;
            std::memcpy(&r, ev->inlineVal, sizeof r);
            break;
        case ELEMENT_TYPE_STRING: stackTy = ilStackObject; break;
        default: ilRaise("ILIVal::setILIVal()");
    }
}

void ILIVal::ref2Bool() {
    if (stackTy != ilStackObject) return;
    SingleVal* sv = single();
    const ElementVal* ev = sv ? sv->elementVal : nullptr;
    // Other objects and strings without a fetched value stay as they are.
    if (!ev || ev->elemTy != ELEMENT_TYPE_STRING || !sv->haveValue()) return;
    stackTy = ilStackInt32;
    i4 = (ev->str() && ev->size > 0 && ev->str()[0] != '\0') ? 1 : 0;
    if (dbkDebugEnabled) dbkOds("ILIVal::ref2Bool -> %d", int(i4));
}
