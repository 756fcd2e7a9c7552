#pragma once
// The directory search with the class library's attribute rule: normal files are always found; hidden,
// system and directory entries only when their bits are in the asked attributes.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

inline constexpr std::int32_t faHidden = 2, faSysFile = 4, faDirectory = 16, faReparsePoint = 1024;
// Every entry.
inline constexpr std::int32_t faAnyFile = 0x1FF;

struct TSearchRec {
    std::wstring Name;
    std::int32_t Attr = 0;
    std::int64_t Size = 0;
    FILETIME Time{};  // last write, UTC
    bool IsDirectory() const { return (Attr & faDirectory) != 0; }
    bool IsDotEntry() const { return Name == L"." || Name == L".."; }
};

// The entries matching pattern (long form, e.g. "\\?\C:\dir\*.*"), "." and ".." included when directories
// are asked for, in the order the system returns them. Empty when nothing matches or the directory is
// not there.
std::vector<TSearchRec> FindEntries(const std::wstring& pattern, std::int32_t attr);

}  // namespace tarn
