// Interned names, most recently asked for first, and the force-build unit names.

#include "unique_names.h"

#include <cstdint>
#include <cstring>

#include "memory.h"
#include "name_hash.h"

namespace {

struct UniqueNameNode {
    UniqueNameNode* next;
    std::int32_t length;
    char text[1];
};
UniqueNameNode* uniqueNames = nullptr;

struct ForceBuildName {
    ForceBuildName* next;
    char name[1];
};
ForceBuildName* forceBuildNames = nullptr;

}  // namespace

const char* GetUniqueName(const char* text) {
    auto length = static_cast<std::int32_t>(std::strlen(text));
    for (UniqueNameNode **link = &uniqueNames, *n = uniqueNames; n; link = &n->next, n = n->next) {
        if (n->length != length || n->text[0] != text[0] || std::memcmp(n->text, text, std::size_t(length)) != 0)
            continue;
        *link = n->next;
        n->next = uniqueNames;
        uniqueNames = n;
        return n->text;
    }
    auto* n = static_cast<UniqueNameNode*>(MemAlloc(sizeof(UniqueNameNode) + std::size_t(length)));
    n->length = length;
    std::memcpy(n->text, text, std::size_t(length) + 1);
    n->next = uniqueNames;
    uniqueNames = n;
    return n->text;
}

void DeleteUniqueNames() {
    while (UniqueNameNode* n = uniqueNames) {
        uniqueNames = n->next;
        MemFree(n);
    }
}

void EnterForceBuildUnitName(const char* name) {
    ForceBuildName** link = &forceBuildNames;
    for (; *link; link = &(*link)->next)
        if (NameCmp((*link)->name, name) == 0) return;
    std::size_t length = std::strlen(name);
    auto* n = static_cast<ForceBuildName*>(MemAlloc(sizeof(ForceBuildName) + length));
    std::memcpy(n->name, name, length + 1);
    n->next = nullptr;
    *link = n;
}

int IsForuceBuildUnitName(const char* name) {
    for (ForceBuildName* n = forceBuildNames; n; n = n->next)
        if (NameCmp(n->name, name) == 0) return 1;
    return 0;
}

void DeleteForceBuildUnitNames() {
    while (ForceBuildName* n = forceBuildNames) {
        forceBuildNames = n->next;
        MemFree(n);
    }
}
