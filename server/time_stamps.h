#pragma once
// Time stamps on the wire: TSDate is the day number with 1 January of year 1 as day 1 (30 December 1899
// is 693594), TSTime the milliseconds since midnight, both in local time.

#include <windows.h>

#include <cstdint>

namespace tarn {

struct TTimeStamp {
    std::int32_t Date = 0;
    std::int32_t Time = 0;
};

// The file time (UTC) for a local time stamp; false when the pair is no valid moment.
bool TimeStampToFileTime(TTimeStamp stamp, FILETIME& utc);
TTimeStamp FileTimeToTimeStamp(const FILETIME& utc);
// The moment the server started, taken once when the program starts; files that are not found report it.
TTimeStamp ServerStartTime();

}  // namespace tarn
