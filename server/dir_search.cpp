#include "dir_search.h"

namespace tarn {

std::vector<TSearchRec> FindEntries(const std::wstring& pattern, std::int32_t attr) {
    std::vector<TSearchRec> entries;
    const DWORD excluded = DWORD(~attr & (faHidden | faSysFile | faDirectory));
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
        if (data.dwFileAttributes & excluded) continue;
        TSearchRec rec;
        rec.Name = data.cFileName;
        rec.Attr = std::int32_t(data.dwFileAttributes);
        rec.Size = std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        rec.Time = data.ftLastWriteTime;
        entries.push_back(std::move(rec));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return entries;
}

}  // namespace tarn
