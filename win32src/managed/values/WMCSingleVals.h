// The single values the server reaches by rules of their own: a thread's current exception, a
// frame's local or argument, a field, an array element, a constant and null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WMCVal.h"

class AggrVal;
class ArrayVal;
class WMCFunction;
class WMCThread;
struct WMCFieldRec;

class ExcptVal : public SingleVal {
public:
    // Typed CLASS and the class's token as a TypeDefOrRef coded index, in the class's module.
    ExcptVal(WMCEvaluator* eval, WMCThread* thread, WMCClass* excptClass);
    bool getValue() override { return true; }
    ValIRuleSet* mkVIRS() override;
    // Made before the debuggee ran (and not bound).
    bool isOutOfScope() override;
    SingleVal* clone() const override { return new ExcptVal(*this); }

    WMCThread* thread;
    WMCClass* excptClass;
};

// A local variable or argument as the function's details describe it.
struct WMCVarInfo {
    uint32_t varNum = 0;
    std::string name;
    std::vector<uint8_t> sig;
};

class AutoVal : public SingleVal {
public:
    // A type VAR n is the frame's generic argument n as the server tells it, else the variable's
    // own signature; either in the module of the function's class.
    AutoVal(WMCEvaluator* eval, WMCThread* thread, WMCFunction* func, int32_t varIx, const WMCVarInfo& varInfo,
            int32_t frIx, int32_t rec, bool isLocal);
    bool getValue() override;
    ValIRuleSet* mkVIRS() override;
    bool isOutOfScope() override { return !frameMatches(); }
    SingleVal* clone() const override { return new AutoVal(*this); }
    // Frame frIx still holds the rec-th activation of the function.
    bool frameMatches();

    WMCThread* thread;
    WMCFunction* func;
    int32_t varIx;
    WMCVarInfo varInfo;
    int32_t frIx;
    int32_t rec;
    bool isLocal;
};

class FieldVal : public SingleVal {
public:
    // owner is copied; null for a static field. A field typed VAR n takes the owner's generic
    // argument n; an owner that has none leaves the value without a type (and without a value).
    FieldVal(WMCEvaluator* eval, WMCClass* fieldClass, int32_t fieldIx, const WMCFieldRec* fieldDesc,
             const AggrVal* owner);
    FieldVal(const FieldVal& other);
    ~FieldVal() override;
    bool getValue() override;
    ValIRuleSet* mkVIRS() override;
    bool isOutOfScope() override;
    SingleVal* clone() const override { return new FieldVal(*this); }

    WMCClass* fieldClass;
    int32_t fieldIx;
    const WMCFieldRec* fieldDesc;  // lives in the class details
    AggrVal* ourAggrVal = nullptr;
};

// The indices of an array element, shared by the element and its copies.
struct ItemIndices {
    int32_t useCount;
    int32_t* indices;
    int32_t count;  // the array's rank when the element was made
};

class ArrayItemVal : public SingleVal {
public:
    // The array is copied; no indices give the first element.
    ArrayItemVal(WMCEvaluator* eval, const int32_t* indices, const ArrayVal* array);
    ArrayItemVal(const ArrayItemVal& other);
    ~ArrayItemVal() override;
    bool getValue() override;
    ValIRuleSet* mkVIRS() override;
    bool isOutOfScope() override;
    SingleVal* clone() const override { return new ArrayItemVal(*this); }
    // The row-major position of the indices; -1 when the server does not tell the dimensions.
    int32_t indicesToExtent();
    // Every copy sharing the indices sees the new ones.
    void setIndices(const int32_t* ixArg, int32_t nIndices);

    ArrayVal* ourArrayVal;
    ItemIndices* indices;
};

class SConstVal : public SingleVal {
public:
    // Typed by the one element-type byte in the engine's current module.
    SConstVal(WMCEvaluator* eval, uint8_t elemTy, const ElementVal& value);
    bool haveValue() override { return true; }
    bool getValue() override { return true; }
    ValIRuleSet* mkVIRS() override;
    bool isOutOfScope() override { return false; }
    SingleVal* clone() const override { return new SConstVal(*this); }
};

class NullVal : public SingleVal {
public:
    // The untyped null: the one-byte signature 0.
    explicit NullVal(WMCEvaluator* eval);
    // A null of the formatter's type.
    NullVal(WMCEvaluator* eval, const SigFormat& type);
    bool haveValue() override { return true; }
    bool getValue() override { return true; }
    ValIRuleSet* mkVIRS() override;
    bool isOutOfScope() override { return false; }
    SingleVal* clone() const override { return new NullVal(*this); }

    bool isNull;
};

// A constant rule of the engine's thread and function evaluation (made when it has none).
void wmcAddConstRule(WMCVal& val, ValIRuleSet& rules, const ElementVal* value);
