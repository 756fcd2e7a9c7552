// Proper unit names and their cache.

#include "unit_proper_names.h"

#include <cstdint>
#include <cstring>

#include "dir_search.h"
#include "file_names.h"
#include "name_hash.h"
#include "options.h"
#include "package_records.h"
#include "unit_aliases.h"
#include "unit_file_names.h"
#include "unit_list.h"

// Tries a name as given or under the default namespace, then under each namespace prefix in turn,
// until a candidate matches a listed unit, a package's unit or a file. CXSSearchUnitNameInNS puts
// a cache before that search, CXSSearchUnitNameInNS_Orig runs it, and CXSFindProperUnitName judges
// a single candidate. The first candidate found wins, so the order of the prefixes decides between
// units with the same short name.
Cache cache_SearchUnitNameInNS{"SearchUnitNameInNS"};

namespace {

// a + "." + b into out; false when it does not fit a name.
bool JoinProperNameParts(char* out, const char* a, const char* b) {
    // The limit is kFnMax - 1 so that the terminator still fits.
    if (std::strlen(a) + 1 + std::strlen(b) > static_cast<std::size_t>(kFnMax - 1)) return false;
    std::strcpy(out, a);
    std::strcat(out, ".");
    std::strcat(out, b);
    return true;
}

// directory + base + extension on the unit path.
bool ProperNameFileExists(const char* directory, const char* base, const char* extension) {
    if (!directory) directory = "";
    if (std::strlen(directory) + 1 + std::strlen(base) + std::strlen(extension) > static_cast<std::size_t>(kFnMax - 1))
        return false;
    char file[kFnMax];
    FnMerge(file, directory, base, extension);
    char path[kFnMax];
    return GetTimeStamp(nullptr, 1, file, path) != 0;
}

}  // namespace

int CXSFindProperUnitName(char* out, const char* directory, const char* prefix, const char* name,
                          const char* extension) {
    const char* alias = GetUnitAlias(name);
    char candidate[kFnMax];
    // With default namespace Foo and name Bar, the candidate is Foo.Bar but fileBase stays Bar, so
    // the source sought is Bar.pas and the compiled file Foo.Bar.xqu. With a prefix, both use the
    // joined name. An alias that already has a dot does not get the default namespace.
    const char* fileBase = alias;
    if (prefix) {
        if (!JoinProperNameParts(candidate, prefix, alias)) return 0;
        fileBase = candidate;
    } else if (std::strchr(alias, '.') || !*compOptions.defaultNamespace) {
        FnStrMaxCpy(candidate, alias, kFnMax);
    } else if (!JoinProperNameParts(candidate, compOptions.defaultNamespace, alias)) {
        return 0;
    }
    // The file tests run only when no listed unit or package has the candidate.
    bool found = UnitFind(candidate) || FindPackageOfUnit(candidate) ||
                 ProperNameFileExists(directory, fileBase, extension ? extension : ".pas") ||
                 ProperNameFileExists(directory, candidate, ".xqu");
    if (!found) return 0;
    FnStrMaxCpy(out, candidate, kFnMax);
    return 1;
}

int CXSSearchUnitNameInNS_Orig(char* out, const char* name) {
    // These two are accepted without a search, so a result of 1 does not prove that the unit
    // exists.
    if (NameCmp(name, "System") == 0 || NameCmp(name, "SysInit") == 0) {
        FnStrMaxCpy(out, name, kFnMax);
        return 1;
    }
    char directory[kFnMax];
    char base[kFnMax];
    char ext[kFnMax];
    GetUnitFileParts(name, ".pas", directory, base, ext);
    char found[kFnMax];
    int result = CXSFindProperUnitName(found, directory, nullptr, base, ext);
    void* cursor = nullptr;
    while (!result) {
        const char* prefix = GetDir(kNamespaceList, &cursor);
        if (!prefix) break;
        result = CXSFindProperUnitName(found, directory, prefix, base, ext);
    }
    FnStrMaxCpy(out, result ? found : name, kFnMax);
    return result;
}

int CXSSearchUnitNameInNS(char* out, const char* name) {
    if (!CacheActive(&cache_SearchUnitNameInNS)) return CXSSearchUnitNameInNS_Orig(out, name);
    CacheValue key, value;
    CacheValueAlloc(&cache_SearchUnitNameInNS, &key);
    CacheValueAlloc(&cache_SearchUnitNameInNS, &value);
    CacheValueAddIString(&key, name);
    int result = 0;
    if (CacheGet(&cache_SearchUnitNameInNS, &key, &value)) {
        std::int32_t stored = 0;
        // The fields are read in the order they were added, the result first and then the name;
        // changing one side alone would misread the entry.
        CacheValueReadData(&value, &stored, sizeof stored);
        // The name was stored with its terminator.
        if (CacheValueReadData(&value, out, kFnMax) < 0) out[0] = '\0';
        result = stored;
    } else {
        result = CXSSearchUnitNameInNS_Orig(out, name);
        // Only names that found a unit are kept: a unit missing now may be written during the compile.
        if (result) {
            CacheValueReset(&value);
            std::int32_t stored = result;
            CacheValueAddData(&value, &stored, sizeof stored);
            CacheValueAddString(&value, out);
            CachePut(&cache_SearchUnitNameInNS, &key, &value);
        }
    }
    CacheValueFree(&key);
    CacheValueFree(&value);
    return result;
}
