// The browser's unit check and its unit and package exports.

#include "browser_units.h"

#include <cstring>

#include "browser_containing_unit.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "package_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Decides which pointers count as units and writes package information as text. Both text exports
// empty the caller's buffer before checking their other argument, then add names through one
// shared append step that keeps the used length. They differ in their answer: one returns the
// length written, the other a total that does not depend on the buffer.
constexpr int kMaxAssemblies = 64;

// Appends text and ';' when both fit before the terminating NUL; the text stays terminated.
void AppendEntry(char* buffer, std::int32_t size, std::int32_t* used, const char* text) {
    auto length = static_cast<std::int32_t>(std::strlen(text));
    // With size 8, "abc" takes 4 bytes; a second "abc" would need 8 of the 7 available and is
    // skipped, while a later "ab" still fits and leaves the last byte for the NUL.
    if (!buffer || size <= 0 || *used + length + 1 > size - 1) return;
    std::memcpy(buffer + *used, text, static_cast<std::size_t>(length));
    buffer[*used + length] = ';';
    *used += length + 1;
    buffer[*used] = '\0';
}

}  // namespace

bool BrowserUnitAccepted(const UnitRecord* unit) {
    if (!unit) return false;
    for (const UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return UnitMagicAcceptable(unit->magic);
    return false;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetUnitSymbol(UnitRecord* unit) {
    return BrowserUnitAccepted(unit) ? unit->unitSym : nullptr;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetAssemblyLocation(UnitRecord* unit, char* buffer, std::int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!BrowserUnitAccepted(unit)) return 0;
    const PackageRecord* seen[kMaxAssemblies];
    int seenCount = 0;
    std::int32_t used = 0;
    // The bound on seenCount keeps the array below from overflowing; units without a package or
    // with a known one use no slot.
    for (UnitRecord* u = UnitFirstAggregate(unit); u && seenCount < kMaxAssemblies; u = UnitNextAggregate(u)) {
        const auto* package = static_cast<const PackageRecord*>(u->ownerPackage);
        if (!package) continue;
        bool known = false;
        for (int i = 0; i < seenCount && !known; ++i) known = seen[i] == package;
        if (known) continue;
        // Marked as seen before the append, so a name that does not fit is not tried again for the
        // next unit of that package.
        seen[seenCount++] = package;
        AppendEntry(buffer, size, &used, package->libraryName[0] ? package->libraryName : package->name);
    }
    return used;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetContainsList(const char* packageName, char* buffer, std::int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!packageName) return 0;
    std::int32_t total = 0;
    std::int32_t used = 0;
    for (const PackageRecord* p = packageList; p; p = p->next) {
        if (NameCmp(p->name, packageName) != 0) continue;
        for (const PackageDirNode* node = p->contains; node; node = node->next) {
            // Counted whether or not the name fits. "Abc" and "Unit1" give 7 + 9 = 16, while their
            // text needs 10 characters and a NUL, so a buffer of the returned size holds all the
            // names.
            total += static_cast<std::int32_t>(std::strlen(node->name)) + 4;
            AppendEntry(buffer, size, &used, node->name);
        }
    }
    return total;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetBaseType() {
    // The error is reported; the trap keeps it from reaching the IDE.
    UnwindProtect([](void*) -> int { InternalError("BR", kBrBaseTypeUnsupported); }, nullptr);
    return 0;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolDocumentation() { return 0; }
