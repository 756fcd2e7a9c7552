#include "WMCMemberLookup.h"

#include <cstring>
#include <functional>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "SigFormat.h"
#include "WMCScopeLookup.h"

namespace {

// The class the owner derives from, or null at the end of the chain.
WMCClass* wmcMemberBaseOf(WMCClass* owner) {
    const WMCClassReply* info = owner->classInfoReply;
    uint32_t baseTok = info->word1;
    if (baseTok >= 0x01000000u && baseTok <= 0x01FFFFFFu) {
        const char* baseName = info->className;
        if (!baseName || !*baseName) return nullptr;
        dbkAssert(owner->module);
        return findClass(owner->module->evaluator()->primary()->currAppDom, baseName);
    }
    dbkAssert(owner->module);
    return resolveClassToken(owner->module, baseTok);
}

bool wmcBlockIsText(const PcBlock& b, const char* text) {
    size_t n = std::strlen(text);
    if (b.size <= 0 || !b.data) return false;
    size_t len = strnlen(static_cast<const char*>(b.data), size_t(b.size));
    return len == n && std::memcmp(b.data, text, n) == 0;
}

// The index of the first record that matches, stored in out, or -1.
template <class Rec, class Match>
int32_t wmcFirstRecord(const std::vector<Rec>& recs, Match match, const Rec** out) {
    for (size_t i = 0; i < recs.size(); ++i) {
        if (match(recs[i])) {
            if (out) *out = &recs[i];
            return int32_t(i);
        }
    }
    return -1;
}

// Walks the owners from cls up; scan answers the member's index in an owner, or -1.
bool wmcWalkOwners(WMCClass* cls, const std::function<int32_t(WMCClass*)>& scan, WMCClass** owner, int32_t* index) {
    if (owner) *owner = nullptr;
    if (index) *index = 0;
    WMCClass* cur = cls;
    if (!cur || !cur->classInfo()) return false;
    while (cur) {
        int32_t i = scan(cur);
        if (i >= 0) {
            if (owner) *owner = cur;
            if (index) *index = i;
            return true;
        }
        WMCClass* base = wmcMemberBaseOf(cur);
        if (!base || !base->classInfo()) return false;
        cur = base;
    }
    return false;
}

}  // namespace

bool findField(WMCClass* cls, const char* name, const WMCFieldRec** field, WMCClass** owner, int32_t* index) {
    if (field) *field = nullptr;
    return wmcWalkOwners(
        cls,
        [&](WMCClass* c) -> int32_t {
            if (dbkDebugEnabled) dbkOds("findField %s in %s scan %s in class %s", name, cls->name(), name, c->name());
            return wmcFirstRecord(
                c->classInfoReply->fields, [&](const WMCFieldRec& f) { return wmcBlockIsText(f.name, name); }, field);
        },
        owner, index);
}

bool findFieldByTok(WMCClass* cls, uint32_t fieldTok, const WMCFieldRec** field, WMCClass** owner, int32_t* index) {
    if (field) *field = nullptr;
    return wmcWalkOwners(
        cls,
        [&](WMCClass* c) -> int32_t {
            if (dbkDebugEnabled)
                dbkOds("findFielByTok 0x%x in %s scan %s in class %s", unsigned(fieldTok), cls->name(), "", c->name());
            return wmcFirstRecord(
                c->classInfoReply->fields, [&](const WMCFieldRec& f) { return f.token == fieldTok; }, field);
        },
        owner, index);
}

bool findProp(WMCClass* cls, const char* name, const WMCNamedWords** prop, WMCClass** owner, int32_t* index) {
    if (prop) *prop = nullptr;
    return wmcWalkOwners(
        cls,
        [&](WMCClass* c) -> int32_t {
            if (dbkDebugEnabled)
                dbkOds("findProp %s in %s scanning %s in class %s", name, cls->name(), name, c->name());
            // Properties travel as the reply's records of five words with a name and a signature.
            return wmcFirstRecord(
                c->classInfoReply->methods, [&](const WMCNamedWords& r) { return wmcBlockIsText(r.name, name); }, prop);
        },
        owner, index);
}

bool findMeth(WMCClass* cls, const char* name, WMCFunction** func, WMCClass** owner, int32_t* index, const uint8_t* sig,
              int32_t sigLen) {
    if (func) *func = nullptr;
    return wmcWalkOwners(
        cls,
        [&](WMCClass* c) -> int32_t {
            if (dbkDebugEnabled)
                dbkOds("findMeth %s in %s scanning %s in class %s", name, cls->name(), name, c->name());
            for (size_t i = 0; i < c->methods.size(); ++i) {
                WMCFunction* f = c->methods[i];
                if (!f->name || std::strcmp(f->name, name) != 0) continue;
                if (sig) {
                    if (!f->auxInfo) f->loadAuxInfo();
                    const WMCFuncReply* info = f->auxInfo ? f->auxInfo->funcInfo : nullptr;
                    if (info && (info->sig.size != sigLen ||
                                 (sigLen > 0 && std::memcmp(info->sig.data, sig, size_t(sigLen)) != 0))) {
                        if (dbkDebugEnabled)
                            dbkOds("signature mismatch: found %s %d want %s %d", name, int(info->sig.size), name,
                                   int(sigLen));
                        continue;
                    }
                }
                if (func) *func = f;
                return int32_t(i);
            }
            return -1;
        },
        owner, index);
}

int32_t methParamCount(WMCFunction* f) {
    if (!f->auxInfo) f->loadAuxInfo();
    const WMCFuncReply* info = f->auxInfo ? f->auxInfo->funcInfo : nullptr;
    if (!info || !info->sig.data || info->sig.size <= 0) return -1;
    SigFormat sig(1, f->cls ? f->cls->module : nullptr, static_cast<const uint8_t*>(info->sig.data),
                  uint32_t(info->sig.size), nullptr);
    return int32_t(sig.nParams);
}

bool findMethByParamCount(WMCClass* cls, const char* name, int32_t nParams, WMCFunction** func, WMCClass** owner,
                          int32_t* index) {
    if (func) *func = nullptr;
    return wmcWalkOwners(
        cls,
        [&](WMCClass* c) -> int32_t {
            for (size_t i = 0; i < c->methods.size(); ++i) {
                WMCFunction* f = c->methods[i];
                if (!f->name || std::strcmp(f->name, name) != 0 || methParamCount(f) != nParams) continue;
                if (func) *func = f;
                return int32_t(i);
            }
            return -1;
        },
        owner, index);
}
