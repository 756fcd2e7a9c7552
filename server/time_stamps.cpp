#include "time_stamps.h"

namespace tarn {

namespace {

constexpr std::int64_t kTicksPerMs = 10000;
constexpr std::int64_t kMsPerDay = 86400000;
// The day number of 1 January 1601, where file times start.
constexpr std::int64_t kDay1601 = 584389;
// File times beyond this are refused by the system's conversions.
constexpr std::int64_t kMaxTicks = 0x7FFFFFFFFFFFFFFF;

std::int64_t Ticks(const FILETIME& ft) {
    return std::int64_t((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
FILETIME FromTicks(std::int64_t ticks) {
    return FILETIME{DWORD(std::uint64_t(ticks)), DWORD(std::uint64_t(ticks) >> 32)};
}

TTimeStamp StampNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeToTimeStamp(now);
}

const TTimeStamp gStartTime = StampNow();

}  // namespace

bool TimeStampToFileTime(TTimeStamp stamp, FILETIME& utc) {
    if (stamp.Date < kDay1601 || stamp.Time < 0 || stamp.Time >= kMsPerDay) return false;
    std::int64_t ms = (stamp.Date - kDay1601) * kMsPerDay + stamp.Time;
    if (ms > kMaxTicks / kTicksPerMs) return false;
    FILETIME local = FromTicks(ms * kTicksPerMs);
    return LocalFileTimeToFileTime(&local, &utc) != 0;
}

TTimeStamp FileTimeToTimeStamp(const FILETIME& utc) {
    FILETIME local;
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    std::int64_t ms = Ticks(local) / kTicksPerMs;
    return {std::int32_t(kDay1601 + ms / kMsPerDay), std::int32_t(ms % kMsPerDay)};
}

TTimeStamp ServerStartTime() { return gStartTime; }

}  // namespace tarn
