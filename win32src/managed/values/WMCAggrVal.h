// Objects and arrays reached through a single value: the aggregate holds a server handle on the
// object, got again through the single value's handle or rules when the debuggee has run; an
// array also knows its rank, its dimensions (fetched once) and its element type.
#pragma once

#include <cstdint>

#include "WMCVal.h"

class AggrVal : public WMCVal {
public:
    // Over a copy of the value; its type decides between an object and an array.
    AggrVal(WMCEvaluator* eval, int32_t origin, const SingleVal* value);
    AggrVal(const AggrVal& other);
    ~AggrVal() override;

    bool haveValue() override { return aggrId != 0; }
    // Obtains a live handle: its own when the server still accepts it, else one through the
    // single value's handle, else one through the rules.
    bool getValue() override;
    // The single value's rules, the last one dereferenced as this aggregate.
    ValIRuleSet* mkVIRS() override;
    // Asks the server to keep the handle across runs; answers false in every case.
    bool bindVal() override;
    virtual AggrVal* clone() const { return new AggrVal(*this); }

    int32_t aggrId = 0;
    uint32_t aggrTy = 0;  // ValIAggr
    SingleVal* singleVal;

protected:
    // Dispatches a rule set and takes its handle as the aggregate's at the current serial.
    void takeHandle(const ValIRuleSet& rules);
};

class ArrayVal : public AggrVal {
public:
    ArrayVal(WMCEvaluator* eval, const SingleVal* arrayValue);
    ArrayVal(const ArrayVal& other);
    ~ArrayVal() override;

    AggrVal* clone() const override { return new ArrayVal(*this); }
    // The dimensions, asked once per array object; the caller has got the handle.
    void getDims();

    struct Dim {
        int32_t lowBound;
        int32_t length;
    };
    int32_t rank = 0;
    Dim* dims = nullptr;
    int32_t nElem = 0;
    SigFormat* elemSigFmt = nullptr;
    WMCClass* setOfClass = nullptr;
    bool isByteStr = false;
};

// The array's handle and dimensions, fetched when missing; a run of bytes is asked of a
// one-dimensional array only.
bool wmcArrayReady(ArrayVal& av);
// count bytes of a ready array from index start on, in one request; null when none was answered.
WMCValueReply* wmcArrayByteRun(ArrayVal& av, int32_t start, int32_t count);
