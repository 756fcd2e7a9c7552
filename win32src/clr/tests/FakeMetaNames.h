// Metadata names from tables a test fills in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ClrMetaNames.h"

// Answers metadata lookups from public maps that a test fills beforehand, keyed by the whole
// token. A token with no entry makes the lookup return false and leaves the outputs as they were.
// Names and strings are copied out, while signatures are lent as pointers into the stored vectors.
class FakeMetaNames : public rellisten::ClrMetaNames {
public:
    struct MemberRef {
        std::string name;
        std::vector<uint8_t> sig;
    };
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, MemberRef> memberRefs;
    std::map<uint32_t, std::u16string> userStrings;
    std::map<uint32_t, uint32_t> enclosing;
    std::map<uint32_t, std::vector<uint8_t>> typeSpecs;
    std::map<uint32_t, std::string> moduleRefs;

    bool nameFromToken(uint32_t token, std::string& name) override { return find(names, token, name); }
    bool memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) override {
        auto it = memberRefs.find(token);
        if (it == memberRefs.end()) return false;
        name = it->second.name;
        // The pointer refers to the map entry's own bytes, so it holds only while that entry stays
        // in place and its vector is not changed.
        sig = it->second.sig.data();
        sigLen = uint32_t(it->second.sig.size());
        return true;
    }
    bool userString(uint32_t token, std::u16string& text, uint32_t maxUnits) override {
        if (!find(userStrings, token, text)) return false;
        // The limit counts UTF-16 units, not characters: with maxUnits 3, "abcde" becomes "abc"
        // and the call still succeeds.
        if (text.size() > maxUnits) text.resize(maxUnits);
        return true;
    }
    bool enclosingClass(uint32_t typeDef, uint32_t& out) override { return find(enclosing, typeDef, out); }
    bool typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) override {
        auto it = typeSpecs.find(token);
        if (it == typeSpecs.end()) return false;
        sig = it->second.data();
        sigLen = uint32_t(it->second.size());
        return true;
    }
    bool moduleRefName(uint32_t token, std::string& name) override { return find(moduleRefs, token, name); }

private:
    template <class M, class V>
    static bool find(const M& m, uint32_t key, V& out) {
        auto it = m.find(key);
        if (it == m.end()) return false;
        out = it->second;
        return true;
    }
};
