// The unit-file-name list.

#include "unit_file_names.h"

#include <cstdint>
#include <cstring>

#include "file_names.h"
#include "memory.h"
#include "name_hash.h"

struct UnitFileName {
    UnitFileName* next;
    char* fileName;
    std::uint8_t hash;
    char unitName[1];
};

namespace {

UnitFileName* unitFileNameList = nullptr;

void FreeUnitFileNames(UnitFileName* list) {
    while (UnitFileName* n = list) {
        list = n->next;
        MemFree(n->fileName);
        MemFree(n);
    }
}

}  // namespace

void SetUnitFileName(const char* unitName, const char* fileName) {
    std::size_t length = std::strlen(unitName);
    auto* n = static_cast<UnitFileName*>(MemAlloc(sizeof(UnitFileName) + length));
    std::memcpy(n->unitName, unitName, length + 1);
    n->fileName = MemStrdup(fileName);
    n->hash = HashName(unitName);
    n->next = unitFileNameList;
    unitFileNameList = n;
}

const char* GetUnitFileName(const char* unitName) {
    std::uint8_t hash = HashName(unitName);
    for (UnitFileName **link = &unitFileNameList, *n = unitFileNameList; n; link = &n->next, n = n->next) {
        if (n->hash != hash || NameCmp(n->unitName, unitName) != 0) continue;
        *link = n->next;
        n->next = unitFileNameList;
        unitFileNameList = n;
        return n->fileName;
    }
    return nullptr;
}

void DeleteUnitFileNames() {
    FreeUnitFileNames(unitFileNameList);
    unitFileNameList = nullptr;
}

void SetUnitFileNames(const UnitFileNamePair* pairs) {
    DeleteUnitFileNames();
    for (; pairs && pairs->unitName; ++pairs) SetUnitFileName(pairs->unitName, pairs->fileName);
}

void GetUnitFileParts(const char* unitName, const char* defaultExt, char* directory, char* base, char* ext) {
    const char* recorded = GetUnitFileName(unitName);
    if (!recorded) {
        directory[0] = '\0';
        FnStrMaxCpy(base, unitName, kFnMax);
        FnStrMaxCpy(ext, defaultExt, kFnMax);
        return;
    }
    FnSepDir(recorded, directory);
    FnSepName(recorded, base);
    FnSepExt(recorded, ext);
}

void StartNewUnitFileNameList(UnitFileName** saved) {
    *saved = unitFileNameList;
    unitFileNameList = nullptr;
}

void RestoreUnitFileNameList(UnitFileName* saved) {
    DeleteUnitFileNames();
    unitFileNameList = saved;
}

void InitUnitFileNameList() { unitFileNameList = nullptr; }
