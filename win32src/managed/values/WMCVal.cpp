// What every managed value shares: its type and where the value's own type lies in it, its first
// error, and for single values the bytes of a value reply with the element value made from them.
#include "WMCVal.h"

#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"

namespace {

// The byte count of a compressed number by its first byte; -1 for a malformed one (111xxxxx).
int32_t wmcValCompressedLen(uint8_t first) {
    if ((first & 0x80) == 0) return 1;
    if ((first & 0xC0) == 0x80) return 2;
    if ((first & 0xE0) == 0xC0) return 4;
    return -1;
}

}  // namespace

// The serial is read in the body because currSerial goes through the evaluator, which must be set
// by then.
WMCVal::WMCVal(WMCEvaluator* eval, int32_t origin) : evaluator(eval), originKind(origin) { procSerial = currSerial(); }

// A copy has its own signature format but keeps the original's serial and error, so copying does
// not make an old value current again.
WMCVal::WMCVal(const WMCVal& other)
    : evaluator(other.evaluator),
      procSerial(other.procSerial),
      sigFormat(other.sigFormat ? new SigFormat(*other.sigFormat) : nullptr),
      originKind(other.originKind) {
    std::memcpy(valErrStr, other.valErrStr, sizeof valErrStr);
}

WMCVal::~WMCVal() { delete sigFormat; }

const char* WMCVal::valueStr(int32_t, bool) { return ""; }

void WMCVal::printVal() {
    if (dbkDebugEnabled)
        dbkOds("WMCVal %s origin %d serial %d err \"%s\"", sigFormat ? sigFormat->getBuf() : "?", int(originKind),
               int(procSerial), valErrStr);
}

// The old format is deleted before the new one is built, so sig must not point into memory the old
// one owns. A signature needs at least one byte.
void WMCVal::setSig(uint32_t kind, const uint8_t* sig, uint32_t nTypeBytes, WMCModule* module, const char* name) {
    dbkAssert(nTypeBytes);
    delete sigFormat;
    sigFormat = new SigFormat(kind, module, sig, nTypeBytes, name);
}

const char* WMCVal::sigText() const {
    dbkAssert(sigFormat);
    return sigFormat ? sigFormat->getBuf() : "";
}

// The first error wins: later texts are ignored while one is stored, so the cause nearest the
// failure is the one shown. Long texts are cut to fit, and the last byte is set because strncpy
// does not end a text that fills its limit.
void WMCVal::setValErrStr(const char* text) {
    if (dbkDebugEnabled) dbkOds("setValErrStr(%s)", text ? text : "");
    if (valErrStr[0] || !text) return;
    std::strncpy(valErrStr, text, sizeof valErrStr - 1);
    valErrStr[sizeof valErrStr - 1] = '\0';
}

// Finds the type a value really has inside a longer signature. It skips the lead of a property or
// takes a method's return type, then steps over one pointer or by-reference byte and one custom
// modifier, in that order. For 10 08 it points at 08, and for 20 05 0E at 0E. Null means that no
// type is left.
const uint8_t* WMCVal::typeSig() const {
    if (!sigFormat || !sigFormat->sig()) return nullptr;
    const uint8_t* p = sigFormat->sig();
    int32_t len = int32_t(sigFormat->sigSize());
    if (sigFormat->kind() == 1) {
        if (isPropertySig(p[0])) {
            // A property signature opens with its kind byte and its parameter count, here taken as
            // one byte; the type follows.
            p += 2;
            len -= 2;
        } else {
            dbkAssert(sigFormat->haveRetTy);
            uint32_t retLen = 0;
            // Index -1 asks for the return type instead of a parameter.
            sigFormat->subType(-1, &p, &retLen);
            len = int32_t(retLen);
        }
    }
    if (len > 0 && (*p == 0x10 || *p == 0x0F)) {
        ++p;
        --len;
    }
    if (len > 0 && (*p == 0x1F || *p == 0x20)) {
        ++p;
        --len;
        // A malformed token length skips nothing more.
        int32_t n = len > 0 ? wmcValCompressedLen(*p) : -1;
        if (n > 0 && n <= len) {
            p += n;
            len -= n;
        }
    }
    return len > 0 ? p : nullptr;
}

// Counts from the place typeSig found to the end of the type. For a method this is the end of the
// return type, so the parameters after it are not counted.
int32_t WMCVal::typeSigLen() const {
    const uint8_t* p = typeSig();
    if (!p) return 0;
    const uint8_t* end = sigFormat->sig() + sigFormat->sigSize();
    if (sigFormat->kind() == 1 && !isPropertySig(sigFormat->sig()[0])) {
        // The return type ends where its recorded length says.
        const uint8_t* ret = nullptr;
        uint32_t retLen = 0;
        sigFormat->subType(-1, &ret, &retLen);
        if (ret) end = ret + retLen;
    }
    return end > p ? int32_t(end - p) : 0;
}

// Looks at the raw first byte and does not skip what typeSig skips: a class type behind a modifier
// is not an aggregate here.
bool WMCVal::isAggrType() const {
    if (!sigFormat || !sigFormat->sig() || !sigFormat->sigSize()) return false;
    uint8_t ty = sigFormat->sig()[0];
    return isClassType(ty) || isObjectType(ty) || isArrayType(ty);
}

// For a method signature the class is that of the return type. A type that is not a class type
// gives null.
WMCClass* WMCVal::classOf() {
    if (!sigFormat || !sigFormat->sig()) return nullptr;
    const uint8_t* p = sigFormat->sig();
    uint32_t len = sigFormat->sigSize();
    if (sigFormat->kind() == 1 && sigFormat->haveRetTy) sigFormat->subType(-1, &p, &len);
    if (!len || !isClassType(p[0])) return nullptr;
    return classFromSig(evaluator, p, p + len, sigFormat->module());
}

WMCProcServices* WMCVal::proc() const { return evaluator ? evaluator->services : nullptr; }

WMCPCntrl* WMCVal::pcntrl() const {
    WMCProcServices* ps = proc();
    return ps ? ps->pcntrlClient() : nullptr;
}

uint32_t WMCVal::kernelProcId() const {
    WMCProcServices* ps = proc();
    return ps ? ps->kernelProcId() : 0;
}

ExprEng* WMCVal::exprEng() const { return evaluator ? evaluator->exprEng() : nullptr; }

// Without process services the serial is 0, both when a value is made and when it is compared
// later.
int32_t WMCVal::currSerial() const {
    WMCProcServices* ps = proc();
    return ps ? int32_t(ps->currValueSerial()) : 0;
}

// A null reply counts as a failure, so callers can pass on what a missing client gave them.
bool wmcReplyOk(const WMCPCntrlReply* reply) { return reply && reply->rc.retTy() == DbkRet_OK; }

// Native integers count as 4 bytes. Strings and other types without a fixed size give -1, which no
// byte count equals.
int32_t elemTySize(uint8_t elemTy) {
    switch (elemTy) {
        case ELEMENT_TYPE_BOOLEAN:
        case ELEMENT_TYPE_I1:
        case ELEMENT_TYPE_U1: return 1;
        case ELEMENT_TYPE_CHAR:
        case ELEMENT_TYPE_I2:
        case ELEMENT_TYPE_U2: return 2;
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_R4:
        case ELEMENT_TYPE_I:
        case ELEMENT_TYPE_U: return 4;
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8:
        case ELEMENT_TYPE_R8: return 8;
        default: return -1;
    }
}

SingleVal::SingleVal(WMCEvaluator* eval, int32_t origin) : WMCVal(eval, origin) {}

// The buffers are duplicated, as each value frees its own. A size is kept only if its buffer
// exists, so a missing source or a failed allocation leaves the size at 0 and the pointer is not
// read.
SingleVal::SingleVal(const SingleVal& other)
    : WMCVal(other),
      strBufSize(other.strBuf ? other.strBufSize : 0),
      nValBytes(other.valBytes ? other.nValBytes : 0),
      elementVal(other.elementVal ? new ElementVal(*other.elementVal) : nullptr),
      valClass(other.valClass),
      valElemTy(other.valElemTy),
      refAddr(other.refAddr) {
    if (other.strBuf && strBufSize > 0) {
        strBuf = static_cast<char*>(std::malloc(size_t(strBufSize)));
        if (strBuf)
            std::memcpy(strBuf, other.strBuf, size_t(strBufSize));
        else
            strBufSize = 0;
    }
    if (other.valBytes && nValBytes > 0) {
        valBytes = static_cast<char*>(std::malloc(size_t(nValBytes)));
        if (valBytes)
            std::memcpy(valBytes, other.valBytes, size_t(nValBytes));
        else
            nValBytes = 0;
    }
}

SingleVal::~SingleVal() {
    // The buffers come from malloc and the element value from new, so they are released
    // differently.
    std::free(strBuf);
    std::free(valBytes);
    delete elementVal;
}

// An aggregate is null when it has no bytes. A string is also null when its only byte is 0. The
// string test needs an element value, so a string without one is not reported as null.
bool SingleVal::isNullRef() const {
    if (isAggrType() && nValBytes == 0) return true;
    return elementVal && elementVal->elemTy == ELEMENT_TYPE_STRING &&
           (!valBytes || nValBytes == 0 || (nValBytes == 1 && valBytes[0] == 0));
}

// Stores the reply's bytes, then makes an element value if the type allows it. The old element
// value is dropped first, since it was made from the bytes being replaced.
void SingleVal::setFromReply(const WMCValueReply& reply) {
    delete elementVal;
    elementVal = nullptr;
    refAddr = reply.refAddr;
    nValBytes = reply.value.data && reply.valSize > 0 ? reply.valSize : 0;
    const uint8_t* ty = typeSig();
    int32_t tyLen = typeSigLen();
    // No bytes is an error with a text by priority: the server's own message, then a null
    // reference for class, object and array types, then not available.
    if (nValBytes == 0) {
        if (reply.msg && reply.msg[0])
            setValErrStr(reply.msg);
        else if (ty && (isClassType(ty[0]) || isObjectType(ty[0]) || isArrayType(ty[0])))
            setValErrStr(kernelResString(wmcValNullReferenceRes));
        else
            setValErrStr(kernelResString(wmcValNotAvailableRes));
        return;
    }
    std::free(valBytes);
    valBytes = static_cast<char*>(std::malloc(size_t(nValBytes)));
    if (!valBytes) {
        nValBytes = 0;
        return;
    }
    std::memcpy(valBytes, reply.value.data, size_t(nValBytes));
    // Without a type the bytes are kept, but no element value can be made.
    if (!ty) return;
    // Bytes that do not fit the element type make no value: a wrong count would build an element
    // value from bytes that are not there.
    auto fits = [&](uint8_t elemTy) { return elemTy == ELEMENT_TYPE_STRING || nValBytes == elemTySize(elemTy); };
    // A type of exactly one element byte is built straight from the bytes. An I4 that came with 2
    // bytes is discarded and reported as not available, while a string may have any length.
    if (tyLen == 1 && isElementType(ty, 1)) {
        if (!fits(ty[0])) {
            if (dbkDebugEnabled)
                dbkOds("SingleVal::setFromReply nValBytes %d for type 0x%x", int(nValBytes), unsigned(ty[0]));
            std::free(valBytes);
            valBytes = nullptr;
            nValBytes = 0;
            setValErrStr(kernelResString(wmcValNotAvailableRes));
            return;
        }
        elementVal = new ElementVal(ty[0], uint32_t(nValBytes), valBytes);
    }
    // For class, object and generic types the reply also describes what was found: words[0] is the
    // module, words[1] the class token and words[2] the element type.
    if (isClassType(ty[0]) || isObjectType(ty[0]) || isGenericInstType(ty[0])) {
        valElemTy = uint8_t(reply.words[2]);
        // The class is looked up once and then kept, so later replies do not change it.
        if (!valClass && reply.words[1] != 0) {
            WMCModule* mod = evaluator ? evaluator->primary()->findModule(reply.words[0]) : nullptr;
            if (mod) valClass = resolveClassToken(mod, reply.words[1]);
        }
        // Unlike above, a size that does not fit leaves the bytes in place and makes no element
        // value.
        if (valElemTy != 0 && isElementType(&valElemTy, 1) && fits(valElemTy))
            elementVal = new ElementVal(valElemTy, uint32_t(nValBytes), valBytes);
    }
}

// Takes over the reply and deletes it on both paths, so callers must not touch it afterwards. The
// command name is used only in the trace.
bool SingleVal::takeReply(WMCValueReply* reply, const char* command) {
    if (!wmcReplyOk(reply)) {
        // The server refused a value it was fit to give: the value has none, and the session goes on.
        if (dbkDebugEnabled) dbkOds("%s refused (0x%x)", command, reply ? unsigned(reply->rc.hr()) : 0u);
        delete reply;
        setValErrStr(kernelResString(wmcValNotAvailableRes));
        return false;
    }
    setFromReply(*reply);
    delete reply;
    // A reply can succeed and still bring no bytes, as for a null reference. That is false too,
    // with the error text already set by setFromReply.
    return nValBytes != 0;
}
