// Unit aliases.

#include "unit_aliases.h"

#include <cctype>
#include <cstring>

#include "memory.h"
#include "name_hash.h"
#include "options.h"

struct UnitAlias {
    UnitAlias* next;
    char* target;  // null: an alias to nothing
    char name[1];
};

namespace {

UnitAlias* unitAliasList = nullptr;

constexpr int kAliasNameMax = 255;

bool IsAliasLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsAliasNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

// Reads a name at p (its first character a letter): at most 255 characters kept, the rest dropped.
const char* ReadAliasName(const char* p, char* out) {
    int n = 0;
    for (; IsAliasNameChar(*p); ++p)
        if (n < kAliasNameMax) out[n++] = *p;
    out[n] = '\0';
    return p;
}

}  // namespace

void InitUnitAliasList() { unitAliasList = nullptr; }

UnitAlias* FindAlias(const char* name) {
    for (UnitAlias **link = &unitAliasList, *a = unitAliasList; a; link = &a->next, a = a->next) {
        if (NameCmp(a->name, name) != 0) continue;
        *link = a->next;
        a->next = unitAliasList;
        unitAliasList = a;
        return a;
    }
    return nullptr;
}

void SetUnitAlias(const char* name, const char* target) {
    UnitAlias* a = FindAlias(name);
    if (!a) {
        std::size_t length = std::strlen(name);
        a = static_cast<UnitAlias*>(MemAlloc(sizeof(UnitAlias) + length));
        std::memcpy(a->name, name, length + 1);
        a->target = nullptr;
        a->next = unitAliasList;
        unitAliasList = a;
    }
    if (a->target) MemFree(a->target);
    a->target = target ? MemStrdup(target) : nullptr;
}

const char* GetUnitAlias(const char* name) {
    UnitAlias* a = FindAlias(name);
    return a && a->target ? a->target : name;
}

int IsAliasUnit(const char* name) {
    UnitAlias* a = FindAlias(name);
    return a && a->target ? 1 : 0;
}

void ClrUnitAliases() {
    while (UnitAlias* a = unitAliasList) {
        unitAliasList = a->next;
        if (a->target) MemFree(a->target);
        MemFree(a);
    }
}

int EmptyUnitAliasList() { return unitAliasList ? 0 : 1; }

int EnterUnitAliases(const char* text) {
    const char* p = text;
    char name[kAliasNameMax + 1];
    char target[kAliasNameMax + 1];
    while (*p) {
        if (!IsAliasLetter(*p)) return 0;
        p = ReadAliasName(p, name);
        if (*p != '=') return 0;
        ++p;
        if (IsAliasLetter(*p)) {
            p = ReadAliasName(p, target);
            SetUnitAlias(name, target);
        } else {
            SetUnitAlias(name, nullptr);
        }
        if (*p == ';') ++p;
    }
    return 1;
}

std::int32_t MakeFlatAliasList(char* buffer, std::int32_t size, const UnitAlias* list) {
    if (!buffer) return 0;
    std::int32_t length = 0;
    if (size > 0) buffer[0] = '\0';
    for (const UnitAlias* a = list; a; a = a->next) {
        auto nameLength = static_cast<std::int32_t>(std::strlen(a->name));
        auto targetLength = a->target ? static_cast<std::int32_t>(std::strlen(a->target)) : 0;
        std::int32_t entry = (length ? 1 : 0) + nameLength + 1 + targetLength;
        if (length + entry >= size) continue;
        char* p = buffer + length;
        if (length) *p++ = ';';
        std::memcpy(p, a->name, std::size_t(nameLength));
        p += nameLength;
        *p++ = '=';
        if (targetLength) std::memcpy(p, a->target, std::size_t(targetLength));
        length += entry;
        buffer[length] = '\0';
    }
    return length;
}

std::int32_t GetFlatAliasList(char* buffer, std::int32_t size) {
    return MakeFlatAliasList(buffer, size, unitAliasList);
}

void FillCompOptionsAliasList() {
    GetFlatAliasList(compOptions.unitAliases, static_cast<std::int32_t>(sizeof compOptions.unitAliases));
}

void FillDefOptionsAliasList() {
    GetFlatAliasList(defOptions.unitAliases, static_cast<std::int32_t>(sizeof defOptions.unitAliases));
}
