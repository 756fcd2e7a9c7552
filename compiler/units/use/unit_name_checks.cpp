// The unit-name checks.

#include "unit_name_checks.h"

#include <string>

#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "name_hash.h"
#include "options.h"

namespace {

// Tests a unit identifier against a file name, as it stands and then with a namespace or scope
// name put before it. CheckUnitName only answers yes or no, while CheckUnitNameCase takes a path,
// also tries the identifier with the default namespace taken off, and reports an error if nothing
// fits. Both walk the scope names through a cursor that starts null.
constexpr std::int32_t kMsgUnitNameMismatch = ErrId(38);  // E1038

// The unit scope names (empty while the namespace search is off).
constexpr int kUnitScopeList = 7;

bool UnitNameSameIgnoringCase(const std::string& a, const char* b) { return NameCmp(a.c_str(), b) == 0; }

}  // namespace

int IsUnitNameOK(const char* name, const char* first, const char* second) {
    return NameCmp(name, first) == 0 || NameCmp(name, second) == 0 ? 1 : 0;
}

int CheckUnitName(const char* unitName, const char* fileName) {
    if (NameCmp(unitName, fileName) == 0) return 1;
    const char* ns = compOptions.defaultNamespace;
    if (*ns && UnitNameSameIgnoringCase(std::string(ns) + "." + unitName, fileName)) return 1;
    void* cursor = nullptr;
    while (const char* scope = GetDir(kUnitScopeList, &cursor))
        if (UnitNameSameIgnoringCase(std::string(scope) + "." + unitName, fileName)) return 1;
    return 0;
}

void CheckUnitNameCase(const char* filePath, const char* unitName) {
    if (std::string(unitName) == filePath) return;
    char n[kFnMax];
    FnSepName(filePath, n);
    void* cursor = nullptr;
    while (const char* scope = GetDir(kUnitScopeList, &cursor)) {
        std::string scoped = std::string(scope) + "." + unitName;
        if (scoped == filePath || scoped == n || NameCmp(scoped.c_str(), n) == 0) return;
    }
    if (IsUnitNameOK(unitName, filePath, n)) return;
    const char* ns = compOptions.defaultNamespace;
    std::size_t nsLength = std::string(ns).size();
    std::string reported = unitName;
    // The size test keeps the index in range. With default namespace Foo, unit Foo.Bar has its dot
    // at index 3 and is tried again as Bar, which is also the name the error then shows; FooBar.X
    // is left whole.
    if (nsLength && reported.size() > nsLength && reported[nsLength] == '.' &&
        NameCmp(reported.substr(0, nsLength).c_str(), ns) == 0) {
        reported = reported.substr(nsLength + 1);
        if (IsUnitNameOK(reported.c_str(), filePath, n)) return;
    }
    Error(kMsgUnitNameMismatch, reported.c_str());
}
