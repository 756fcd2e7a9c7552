// Finding the resource files units bind.

#include "resource_locations.h"

#include "diagnostics.h"
#include "dir_search.h"
#include "resource_files.h"
#include "unit.h"

namespace {
namespace res_locations {
constexpr int kResourceSearchList = 4;
}  // namespace res_locations
}  // namespace

// A nonzero result from GetTimeStamp counts as found and leaves the path in found; zero becomes
// the error and false, with the name shown as the unit wrote it.
bool LocateBoundResource(const UnitRecord* unit, const char* name, char* found) {
    found[0] = '\0';
    if (GetTimeStamp(unit->unitDirectory, res_locations::kResourceSearchList, name, found) != 0) return true;
    Error(kMsgResFileNotFound, name);
    return false;
}
