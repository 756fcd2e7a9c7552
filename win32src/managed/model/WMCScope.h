// The scope part shared by application domains, namespaces and classes: the tree a client browses
// and the tree dotted names are matched against. Names are indexes into the domain's name table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

enum WMCScopeKind : int32_t {
    WMCScope_APPDOM = 0,
    WMCScope_NAMESPACE = 1,
    WMCScope_CLASS = 3,
};

// Item types a scope answers counts for.
constexpr int32_t WMCItem_METHODS = 1;
constexpr int32_t WMCItem_CLASSES = 4;

class WMCScope {
public:
    WMCScope(int32_t k, WMCScope* p, uint32_t nameIdx) : nameIndex(nameIdx), kind(k), parent(p) {
        std::memcpy(eyeCatcher, "WMCScope", 9);
    }
    virtual ~WMCScope() = default;
    WMCScope(const WMCScope&) = delete;
    WMCScope& operator=(const WMCScope&) = delete;

    virtual const char* name() const = 0;
    virtual int32_t itemCount(int32_t itemType) const = 0;

    char eyeCatcher[12] = {};
    uint32_t nameIndex;
    int32_t kind;
    WMCScope* parent;
    std::vector<WMCScope*> subScopes;  // in order of addition; not owned
};
