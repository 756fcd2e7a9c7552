// Value-access rule sets: building, copying, freeing, wire form and trace dump.
#include "ValIRule.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCPCntrlEndPoint.h"

namespace {

// Argument sets nest inside call rules; a peer could nest them without end.
constexpr int maxNesting = 32;
// The smallest rule on the wire: type, one word, deref and aggregate kind.
constexpr int64_t minRuleBytes = 16;

int wordCount(uint32_t type) {
    switch (type) {
        case FROM_FRAME: return 6;
        case FROM_FIELD: return 4;
        case FROM_ARRAY_ITEM: return 1;
        case FROM_EXCEPT: return 1;
        case FROM_VALI: return 2;
        case FROM_CONST: return 4;
        case FROM_CALL: return 5;
        default: return -1;
    }
}

// Room for records in the pool; their number was checked against the message before.
void* poolAligned(WMCPCntrlEndPoint& ep, int64_t n) {
    if (n > WMCPCntrlEndPoint::maxUnknownBytes * 8) return nullptr;
    auto* p = static_cast<char*>(ep.readPool().addMem(size_t(n + 15)));
    if (!p) return nullptr;
    return p + ((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
}

}  // namespace

const char* valIRuleTyStr(uint32_t ty) {
    static const char* const names[] = {"FROM_FRAME", "FROM_FIELD", "FROM_ARRAY_ITEM", "FROM_EXCEPT",
                                        "FROM_VALI",  "FROM_CONST", "FROM_CALL"};
    return ty <= FROM_CALL ? names[ty] : "UNKNOWN ValI rule type";
}

const char* valIAggrStr(uint32_t aggr) {
    static const char* const names[] = {"Aggr_NONE", "Aggr_OBJECT", "Aggr_ARRAY", "Aggr_BOXED"};
    return aggr <= Aggr_BOXED ? names[aggr] : "UNKNOWN ValI aggr type";
}

ValIRuleSet::ValIRuleSet(Allocator& a) : allocator(&a) {}

ValIRuleSet::ValIRuleSet(const ValIRuleSet& other) : allocator(other.allocator) {
    if (other.nRules <= 0 || !other.ruleVec) return;
    ruleVec = static_cast<ValIRule*>(allocator->alloc(int(sizeof(ValIRule)) * other.nRules));
    if (!ruleVec) return;
    for (int i = 0; i < other.nRules; ++i) {
        if (dbkDebugEnabled) dbkOds("ValIRule copy ctor rule %s", valIRuleTyStr(other.ruleVec[i].type));
        new (&ruleVec[i]) ValIRule();
        copyRule(ruleVec[i], other.ruleVec[i]);
        nRules = i + 1;
    }
}

ValIRuleSet::~ValIRuleSet() { destroy(); }

void ValIRuleSet::destroy() {
    if (!needFree) return;
    for (int i = 0; i < nRules && ruleVec; ++i) {
        ValIRule& r = ruleVec[i];
        if (r.type == FROM_CONST && r.constVal) {
            r.constVal->~ElementVal();
            allocator->free(r.constVal);
        } else if (r.type == FROM_CALL && r.args) {
            for (uint32_t k = 0; k < r.words[4]; ++k) r.args[k].~ValIRuleSet();
            allocator->free(r.args);
        }
    }
    if (ruleVec) allocator->free(ruleVec);
    ruleVec = nullptr;
    nRules = 0;
}

void ValIRuleSet::copyRule(ValIRule& to, const ValIRule& from) {
    to = from;
    to.constVal = nullptr;
    to.args = nullptr;
    if (from.type == FROM_CONST && from.constVal) {
        void* mem = allocator->alloc(int(sizeof(ElementVal)));
        if (mem) {
            auto* v = new (mem) ElementVal(*from.constVal);
            v->makeOwned();  // a value read from a channel keeps its string in the channel's pool
            to.constVal = v;
        } else {
            to.words[3] = 0;
        }
    } else if (from.type == FROM_CALL) {
        uint32_t n = from.args ? from.words[4] : 0;
        to.words[4] = 0;
        if (n > 0) {
            to.args = static_cast<ValIRuleSet*>(allocator->alloc(int(sizeof(ValIRuleSet) * n)));
            if (to.args) {
                for (uint32_t k = 0; k < n; ++k) {
                    new (&to.args[k]) ValIRuleSet(from.args[k]);
                    to.args[k].allocator = allocator;
                }
                to.words[4] = n;
            }
        }
    }
}

ValIRule* ValIRuleSet::addRule() {
    if (nRules != 0 && !ruleVec) {
        dbkAssertFct("ruleVec", __FILE__, __LINE__);
        return nullptr;
    }
    auto* grown = static_cast<ValIRule*>(allocator->realloc(ruleVec, int(sizeof(ValIRule)) * (nRules + 1)));
    if (!grown) return nullptr;
    ruleVec = grown;
    return new (&ruleVec[nRules++]) ValIRule();
}

void ValIRuleSet::addCopyOf(const ValIRule& rule) {
    if (ValIRule* r = addRule()) copyRule(*r, rule);
}

void ValIRuleSet::addFrameRule(uint32_t osTId, uint32_t frame, uint32_t modId, uint32_t funcTok, uint32_t isLocal,
                               uint32_t varNum, uint32_t deref, uint32_t aggr) {
    if (ValIRule* r = addRule())
        *r = ValIRule{FROM_FRAME, {osTId, frame, modId, funcTok, isLocal, varNum}, nullptr, nullptr, deref, aggr};
}

void ValIRuleSet::addFieldRule(uint32_t modId, uint32_t classTok, uint32_t fieldTok, uint32_t attr, uint32_t deref,
                               uint32_t aggr) {
    if (ValIRule* r = addRule())
        *r = ValIRule{FROM_FIELD, {modId, classTok, fieldTok, attr}, nullptr, nullptr, deref, aggr};
}

void ValIRuleSet::addExceptRule(uint32_t osTId, uint32_t deref, uint32_t aggr) {
    if (ValIRule* r = addRule()) *r = ValIRule{FROM_EXCEPT, {osTId}, nullptr, nullptr, deref, aggr};
}

void ValIRuleSet::addArrayItemRule(uint32_t index, uint32_t deref, uint32_t aggr) {
    if (ValIRule* r = addRule()) *r = ValIRule{FROM_ARRAY_ITEM, {index}, nullptr, nullptr, deref, aggr};
}

void ValIRuleSet::addValIRule(uint32_t valI, uint32_t makeCopy, uint32_t deref, uint32_t aggr) {
    if (ValIRule* r = addRule()) *r = ValIRule{FROM_VALI, {valI, makeCopy}, nullptr, nullptr, deref, aggr};
}

void ValIRuleSet::addConstRule(uint32_t osTId, uint32_t fEvalId, uint32_t elemTy, const ElementVal* val) {
    ValIRule src{FROM_CONST, {osTId, fEvalId, elemTy, val ? 1u : 0u}, const_cast<ElementVal*>(val), nullptr, 0, 0};
    if (ValIRule* r = addRule()) copyRule(*r, src);
}

void ValIRuleSet::addCallRule(uint32_t osTId, uint32_t fEvalId, uint32_t modId, uint32_t funcTok, uint32_t nArgs,
                              const ValIRuleSet* const* argSets, uint32_t deref, uint32_t aggr) {
    ValIRule* r = addRule();
    if (!r) return;
    *r = ValIRule{FROM_CALL, {osTId, fEvalId, modId, funcTok, 0}, nullptr, nullptr, deref, aggr};
    if (nArgs == 0 || !argSets) return;
    r->args = static_cast<ValIRuleSet*>(allocator->alloc(int(sizeof(ValIRuleSet) * nArgs)));
    if (!r->args) return;
    for (uint32_t k = 0; k < nArgs; ++k) {
        if (argSets[k])
            new (&r->args[k]) ValIRuleSet(*argSets[k]);
        else
            new (&r->args[k]) ValIRuleSet(*allocator);
        r->args[k].allocator = allocator;
    }
    r->words[4] = nArgs;
}

bool ValIRuleSet::put(WMCPCntrlEndPoint& ep) const {
    if (!ep.putU32(uint32_t(nRules < 0 ? 0 : nRules))) return false;
    for (int i = 0; i < nRules; ++i) {
        const ValIRule& r = ruleVec[i];
        if (!ep.putU32(r.type)) return false;
        int nw = wordCount(r.type);
        for (int k = 0; k < nw; ++k)
            if (!ep.putU32(r.words[k])) return false;
        if (r.type == FROM_CONST && r.words[3] == 1) {
            ElementVal none;
            if (!(r.constVal ? *r.constVal : none).put(ep)) return false;
        }
        if (r.type == FROM_CALL)
            for (uint32_t k = 0; k < r.words[4]; ++k)
                if (!r.args[k].put(ep)) return false;
        if (!ep.putU32(r.deref) || !ep.putU32(r.aggrTy)) return false;
    }
    return true;
}

bool ValIRuleSet::read(WMCPCntrlEndPoint& ep) {
    destroy();
    return readSet(ep, 0);
}

bool ValIRuleSet::readSet(WMCPCntrlEndPoint& ep, int depth) {
    needFree = false;
    nRules = 0;
    ruleVec = nullptr;
    uint32_t n;
    if (!ep.getU32(n)) return false;
    if (int32_t(n) <= 0) return true;
    if (!ep.countFits(int32_t(n), minRuleBytes)) return false;
    auto* rules = static_cast<ValIRule*>(poolAligned(ep, int64_t(sizeof(ValIRule)) * int32_t(n)));
    if (!rules) return false;
    for (uint32_t i = 0; i < n; ++i) new (&rules[i]) ValIRule();
    ruleVec = rules;
    nRules = int32_t(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!readRule(rules[i], ep, depth)) return false;
    return true;
}

bool ValIRuleSet::readRule(ValIRule& r, WMCPCntrlEndPoint& ep, int depth) {
    if (!ep.getU32(r.type)) return false;
    int nw = wordCount(r.type);
    if (nw < 0) return false;
    for (int k = 0; k < nw; ++k)
        if (!ep.getU32(r.words[k])) return false;
    if (r.type == FROM_CONST && r.words[3] == 1) {
        auto* v = static_cast<ElementVal*>(poolAligned(ep, sizeof(ElementVal)));
        if (!v) return false;
        r.constVal = new (v) ElementVal();
        if (!v->read(ep)) return false;
    }
    if (r.type == FROM_CALL) {
        uint32_t n = r.words[4];
        r.words[4] = 0;
        if (int32_t(n) > 0) {
            if (depth >= maxNesting || !ep.countFits(int32_t(n), 4)) return false;
            r.args = static_cast<ValIRuleSet*>(poolAligned(ep, int64_t(sizeof(ValIRuleSet)) * n));
            if (!r.args) return false;
            for (uint32_t k = 0; k < n; ++k) {
                new (&r.args[k]) ValIRuleSet(*allocator);
                r.args[k].needFree = false;
            }
            r.words[4] = n;
            for (uint32_t k = 0; k < n; ++k)
                if (!r.args[k].readSet(ep, depth + 1)) return false;
        }
    }
    return ep.getU32(r.deref) && ep.getU32(r.aggrTy);
}

namespace {
void append(char* buf, int size, int& used, const char* fmt, ...) {
    if (used >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf + used, size_t(size - used), fmt, ap);
    va_end(ap);
    if (n > 0) used = n < size - used ? used + n : size - 1;
}
}  // namespace

void ValIRuleSet::dumpInto(char* buf, int size, int& used, int depth) const {
    append(buf, size, used, "\n%*cnRules %d needFree %d", depth, ' ', nRules, needFree ? 1 : 0);
    for (int i = 0; i < nRules && ruleVec; ++i) {
        const ValIRule& r = ruleVec[i];
        const uint32_t* w = r.words;
        switch (r.type) {
            case FROM_FRAME:
                append(buf, size, used, "\n%*c(frame) osTId 0x%x frm %d mod %d fTok 0x%x varN %d", depth, ' ', w[0],
                       int(w[1]), int(w[2]), w[3], int(w[5]));
                break;
            case FROM_FIELD:
                append(buf, size, used, "\n%*c(field) mod %d classTok 0x%x field tok 0x%x attr 0x%x", depth, ' ',
                       int(w[0]), w[1], w[2], w[3]);
                break;
            case FROM_ARRAY_ITEM: append(buf, size, used, "\n%*c(array) index %d", depth, ' ', int(w[0])); break;
            case FROM_EXCEPT: append(buf, size, used, "\n%*c(xcpt) osTId 0x%x", depth, ' ', w[0]); break;
            case FROM_VALI:
                append(buf, size, used, "\n%*c(valI) valI %d mkCopy %d", depth, ' ', int(w[0]), int(w[1]));
                break;
            case FROM_CONST: {
                char val[256] = "";
                if (r.constVal) r.constVal->valueStr(val, sizeof val, 10);
                append(buf, size, used, "\n%*c(const) osTId %d fEvalId %d elemTy 0x%x hasVal %d val %s", depth, ' ',
                       int(w[0]), int(w[1]), w[2], int(w[3]), val);
                break;
            }
            case FROM_CALL:
                append(buf, size, used, "\n%*c(call) osTId %d fEvalId %d mod %d fTok 0x%x nargs %d", depth, ' ',
                       int(w[0]), int(w[1]), int(w[2]), w[3], int(w[4]));
                for (uint32_t k = 0; k < w[4] && r.args; ++k) r.args[k].dumpInto(buf, size, used, depth + 2);
                break;
            default: append(buf, size, used, "unrecognized rule!!"); continue;
        }
        append(buf, size, used, " deref %d %s", int(r.deref), valIAggrStr(r.aggrTy));
    }
}

const char* ValIRuleSet::dump() const {
    static char buf[1024];
    int used = 0;
    buf[0] = 0;
    dumpInto(buf, sizeof buf, used, 0);
    return buf;
}
