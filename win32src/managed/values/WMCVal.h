// Managed values: the evaluator's handles on values of the debuggee. A value never holds debuggee
// memory: it fetches its bytes from the process-control server when asked and can describe, as a
// value-access rule set, how the server reaches the same value again. Every value remembers the
// process's value serial at which it was made, so that a handle got before the debuggee ran is
// tested before it is used again.
#pragma once

#include <cstdint>

class ElementVal;
class ExprEng;
class SigFormat;
class SingleVal;
class ValIRuleSet;
class WMCClass;
class WMCEvaluator;
class WMCModule;
class WMCPCntrl;
class WMCPCntrlReply;
class WMCProcServices;
class WMCValueReply;

// What made a value: stored and handed on to aggregates and array elements, never consulted here.
constexpr int32_t wmcValOriginException = 0;
constexpr int32_t wmcValOriginAuto = 1;
constexpr int32_t wmcValOriginField = 4;
constexpr int32_t wmcValOriginConst = 5;
constexpr int32_t wmcValOriginCall = 6;

// The serial of a value whose handle the server keeps across runs of the debuggee.
constexpr int32_t wmcValBoundSerial = -2;

// The kernel's message texts a value stores as its error.
constexpr unsigned wmcValCallByExceptionRes = 2049;  // "function call terminated by exception"
constexpr unsigned wmcValNullReferenceRes = 2050;    // "null reference"
constexpr unsigned wmcValNotAvailableRes = 2051;     // "value not available"
constexpr unsigned wmcValOutOfScopeRes = 2052;       // "out of scope"
constexpr unsigned wmcValCannotAssignRes = 2053;     // "could not assign value"
constexpr unsigned wmcValNullRes = 2054;             // "null"
constexpr unsigned wmcValNoReturnValueRes = 2055;    // "return value not available"
constexpr unsigned wmcValNoPropertyValueRes = 2056;  // "property value not available"
// The texts of values that cannot be shown otherwise.
constexpr unsigned wmcValEmptySetRes = 2062;         // "empty set"
constexpr unsigned wmcValNoSetValueRes = 2063;       // "set value not available"
constexpr unsigned wmcValEnumValueRes = 2064;        // "enum value"
constexpr unsigned wmcValNoCurrencyValueRes = 2065;  // "currency value not available"
constexpr unsigned wmcValNoStringValueRes = 2066;    // "string value not available"
constexpr unsigned wmcValReferenceValueRes = 2067;   // "reference value"
constexpr unsigned wmcValBoxedValueRes = 2068;       // "boxed value"
constexpr unsigned wmcValObjectReferenceRes = 2069;  // "object reference"
constexpr unsigned wmcValArrayReferenceRes = 2070;   // "array reference"

// The element type with which ARRAY_GET_VAL asks for a run of bytes of a one-dimensional array.
constexpr uint32_t wmcValByteRunElemTy = 11;
// The text a value's buffer holds until a rule writes one, and its least size.
constexpr char wmcValUnknownText[] = "UNKNOWN VALUE";
constexpr int32_t wmcValMinTextSize = 512;

class WMCVal {
public:
    WMCVal(WMCEvaluator* eval, int32_t origin);
    // Deep: the type formatter is copied; the serial is the source's.
    WMCVal(const WMCVal& other);
    WMCVal& operator=(const WMCVal&) = delete;
    virtual ~WMCVal();

    virtual bool haveValue() = 0;
    // The value's text, valid until the next call on the same value; an aggregate has none.
    // minSize is the least buffer size the caller wants; trace writes the text to the trace.
    virtual const char* valueStr(int32_t minSize, bool trace);
    // A trace line describing the value.
    virtual void printVal();
    // Fetches the value from the server; true when it is present.
    virtual bool getValue() = 0;
    // The rules by which the server reaches this value (new; the caller deletes it).
    virtual ValIRuleSet* mkVIRS() = 0;
    virtual bool bindVal() { return false; }

    // Replaces the type by a formatter of kind 0 (a type) or 1 (a method) over the bytes.
    void setSig(uint32_t kind, const uint8_t* sig, uint32_t nTypeBytes, WMCModule* module, const char* name = nullptr);
    const char* sigText() const;
    // Keeps the first error of the value, at most 511 characters of it.
    void setValErrStr(const char* text);
    // The value's own type inside its signature: a method's return type, past one BYREF or PTR
    // and one custom modifier. Null and 0 without a type.
    const uint8_t* typeSig() const;
    int32_t typeSigLen() const;
    // A class, value type, object or array type.
    bool isAggrType() const;
    // The class or value type at the start of the type (a method's return type); null for others.
    WMCClass* classOf();

    WMCProcServices* proc() const;
    WMCPCntrl* pcntrl() const;
    uint32_t kernelProcId() const;
    ExprEng* exprEng() const;
    // The process's current value serial.
    int32_t currSerial() const;

    WMCEvaluator* evaluator;
    int32_t procSerial;
    SigFormat* sigFormat = nullptr;
    int32_t originKind;
    char valErrStr[512] = {};
};

// A reply of kind OK, with or without the kernel bit.
bool wmcReplyOk(const WMCPCntrlReply* reply);

// The byte size of an element type's value; -1 for types without a fixed size.
int32_t elemTySize(uint8_t elemTy);

// The display flags of an option text: C or c shows as a character, D or d in decimal, H, h, X or x
// in hex; null gives none.
uint32_t optionsStrToDisplayFlags(const char* options);
// A currency count of ten-thousandths as "%.4f".
void formatCurrency(const ElementVal* fieldValue, char* buf, int32_t size);
// The text of a reply's bytes (up to the first 0 or the byte count, whichever comes first) taken
// in the system code page, as UTF-8 between double quotes.
void quotedReplyText(const WMCValueReply& reply, char* buf, int32_t size);
// An Ostrel short or ANSI string record (its "Data" bytes) of the value's class, in one request.
void wmcOstrelStringText(SingleVal& v, WMCClass* cls, bool isShort, char* buf, int32_t size);

// A value the server delivers as bytes.
class SingleVal : public WMCVal {
public:
    SingleVal(WMCEvaluator* eval, int32_t origin);
    SingleVal(const SingleVal& other);
    ~SingleVal() override;

    bool haveValue() override { return nValBytes != 0; }
    // The value can no longer be reached by its own rules.
    virtual bool isOutOfScope() = 0;
    virtual SingleVal* clone() const = 0;
    // Assigns the source's value to this value in the debuggee.
    virtual bool setValue(WMCVal* source);
    // A live value handle the value holds, else 0.
    virtual int32_t currValI() { return 0; }

    // An aggregate type without bytes, or an empty string.
    bool isNullRef() const;
    void setFromReply(const WMCValueReply& reply);
    // The integer behind an enumeration value.
    bool enumVal(int32_t* out);

    // The text by the value's static and run-time type (WMCValueText.cpp).
    const char* valueStr(int32_t minSize, bool trace) override;
    // The value bytes as an enumeration of the class: by literal, by composed literals, else as a
    // number; asChar shows the one character of the value's code.
    void valueStrEnum(WMCClass* cls, char* buf, int32_t size, bool asChar);
    // Ostrel arrays by the class that marks them (WMCOstrelValueText.cpp): the set's element class
    // or null; whether the array is a short string stored as bytes.
    WMCClass* arrayIsSetOf();
    bool arrayIsByteStr();
    // The set's members, or "set value not available"; false when its bytes could not be had.
    bool valueStrSetOf(WMCClass* setClass, char* buf, int32_t size);
    // The short string stored as bytes; false when the array could not be had.
    bool valueStrByteStr(char* buf, int32_t size);
    // The class named by the custom modifier of the value's type, or of its field, or null.
    WMCClass* modifierClass();

    char* strBuf = nullptr;
    int32_t strBufSize = 0;
    char* valBytes = nullptr;
    int32_t nValBytes = 0;
    ElementVal* elementVal = nullptr;
    WMCClass* valClass = nullptr;
    uint8_t valElemTy = 0;
    // The address of the object behind the value as the server's last reply gave it; 0xFFFFFFFF
    // when none was given.
    uint32_t refAddr = 0xFFFFFFFFu;

protected:
    // Takes the reply of a fetch whose precondition held and deletes it; a reply refused or
    // missing leaves the value without bytes and with "value not available".
    bool takeReply(WMCValueReply* reply, const char* command);
};
