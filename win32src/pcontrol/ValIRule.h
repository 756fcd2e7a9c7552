// Value-access rules: how the process-control server reaches a managed value (frame slot, field,
// array item, exception, value handle, constant or call), with their wire form and trace dump.
#pragma once

#include <cstdint>

#include "Allocator.h"
#include "ElementVal.h"

class WMCPCntrlEndPoint;
class ValIRuleSet;

enum ValIRuleTy : uint32_t {
    FROM_FRAME = 0,
    FROM_FIELD = 1,
    FROM_ARRAY_ITEM = 2,
    FROM_EXCEPT = 3,
    FROM_VALI = 4,
    FROM_CONST = 5,
    FROM_CALL = 6,
};

enum ValIAggr : uint32_t {
    Aggr_NONE = 0,
    Aggr_OBJECT = 1,
    Aggr_ARRAY = 2,
    Aggr_BOXED = 3,
};

const char* valIRuleTyStr(uint32_t ty);
const char* valIAggrStr(uint32_t aggr);

struct ValIRule {
    uint32_t type = FROM_FRAME;
    // The type's words: frame (osTId, frame, module, function token, local flag, variable),
    // field (module, class token, field token, attributes), array item (index), exception (osTId),
    // value handle (handle, make-copy flag), constant (osTId, fEvalId, element type, has-value),
    // call (osTId, fEvalId, module, function token, argument count).
    uint32_t words[6] = {};
    ElementVal* constVal = nullptr;  // FROM_CONST with has-value 1
    ValIRuleSet* args = nullptr;     // FROM_CALL: words[4] argument sets
    uint32_t deref = 0;
    uint32_t aggrTy = Aggr_NONE;
};

class ValIRuleSet {
public:
    explicit ValIRuleSet(Allocator& a = StdAlloc::get());
    ValIRuleSet(const ValIRuleSet& other);
    ValIRuleSet& operator=(const ValIRuleSet&) = delete;
    ~ValIRuleSet();

    ValIRule* addRule();
    // Appends a copy of a rule: its constant value and argument sets are copied too.
    void addCopyOf(const ValIRule& rule);
    void addFrameRule(uint32_t osTId, uint32_t frame, uint32_t modId, uint32_t funcTok, uint32_t isLocal,
                      uint32_t varNum, uint32_t deref, uint32_t aggr);
    void addFieldRule(uint32_t modId, uint32_t classTok, uint32_t fieldTok, uint32_t attr, uint32_t deref,
                      uint32_t aggr);
    void addExceptRule(uint32_t osTId, uint32_t deref, uint32_t aggr);
    void addArrayItemRule(uint32_t index, uint32_t deref, uint32_t aggr);
    void addValIRule(uint32_t valI, uint32_t makeCopy, uint32_t deref, uint32_t aggr);
    void addConstRule(uint32_t osTId, uint32_t fEvalId, uint32_t elemTy, const ElementVal* val);
    void addCallRule(uint32_t osTId, uint32_t fEvalId, uint32_t modId, uint32_t funcTok, uint32_t nArgs,
                     const ValIRuleSet* const* argSets, uint32_t deref, uint32_t aggr);

    bool put(WMCPCntrlEndPoint& ep) const;
    // Replaces the contents (needFree must be false or the set empty) with rules in the end's pool.
    bool read(WMCPCntrlEndPoint& ep);

    // The set as text in one static buffer (tracing only).
    const char* dump() const;

    bool needFree = true;
    int32_t nRules = 0;
    ValIRule* ruleVec = nullptr;
    Allocator* allocator;

private:
    void destroy();
    void copyRule(ValIRule& to, const ValIRule& from);
    bool readRule(ValIRule& r, WMCPCntrlEndPoint& ep, int depth);
    bool readSet(WMCPCntrlEndPoint& ep, int depth);
    void dumpInto(char* buf, int size, int& used, int depth) const;
};
