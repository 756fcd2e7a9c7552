// Directory listings as JSON arrays: the listed directory first, then one group of values per entry.
#include "dir_search.h"
#include "file_mask.h"
#include "files.h"
#include "placeholders.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"
#include "time_stamps.h"

namespace tarn {

namespace {

constexpr std::int32_t kErrDirectoryNotFound = 5;

// The mask a filter list holds in its first element, or empty for none.
std::wstring MaskOf(const TJSONArray& filter) {
    if (!filter || !filter->is_array() || filter->empty()) return {};
    return JsonValueText((*filter)[0]);
}

void AddTimeAndSize(nlohmann::json& list, const TSearchRec& entry, std::int64_t size) {
    TTimeStamp stamp = FileTimeToTimeStamp(entry.Time);
    list.push_back(stamp.Date);
    list.push_back(stamp.Time);
    list.push_back(size);
}

}  // namespace

TJSONArray TServerMethods::ListFiles(const std::wstring& Dir, std::int32_t Attr, bool IncludesTimeStamp) {
    TJSONArray result;
    Guarded([&] {
        std::wstring dir = ResolveDir(Dir);
        auto entries = FindEntries(GetLongPath(dir + L"*.*"), Attr);
        nlohmann::json list = nlohmann::json::array();
        if (!entries.empty()) {
            list.push_back(ToUtf8(dir));
            for (const TSearchRec& entry : entries) {
                if (entry.IsDirectory()) {
                    if (entry.IsDotEntry()) continue;
                    list.push_back(ToUtf8(entry.Name));
                    list.push_back(entry.Attr);
                    if (IncludesTimeStamp) AddTimeAndSize(list, entry, entry.Size);
                } else if (Attr != faDirectory) {
                    std::wstring name = entry.Name;
                    std::int64_t size = entry.Size;
                    SplitPlaceholderName(entry.Name, name, size);
                    list.push_back(ToUtf8(name));
                    list.push_back(entry.Attr);
                    if (IncludesTimeStamp) AddTimeAndSize(list, entry, size);
                }
            }
        }
        result = std::move(list);
    });
    return result;
}

TJSONArray TServerMethods::ListFilesEx(const std::wstring& Dir, std::int32_t Attr, const TJSONArray& FilterList) {
    TJSONArray result;
    Guarded([&] {
        std::wstring dir = ResolveDir(Dir);
        if (!DirectoryExists(GetLongPath(dir))) {
            SetLastError(FormatText(res::DirectoryNotFound, {dir}), kErrDirectoryNotFound);
            return;
        }
        auto entries = FindEntries(GetLongPath(dir + L"*.*"), Attr);
        nlohmann::json list = nlohmann::json::array();
        std::wstring mask = MaskOf(FilterList);
        if (!entries.empty()) {
            list.push_back(ToUtf8(dir));
            for (const TSearchRec& entry : entries) {
                if (entry.IsDirectory()) {
                    if (entry.IsDotEntry()) continue;
                    list.push_back(ToUtf8(entry.Name));
                    list.push_back(entry.Attr);
                } else if (Attr != faDirectory && (mask.empty() || MatchesMask(entry.Name, mask))) {
                    list.push_back(ToUtf8(entry.Name));
                    list.push_back(entry.Attr & ~faReparsePoint);
                } else {
                    continue;
                }
                AddTimeAndSize(list, entry, entry.Size);
                list.push_back("f");
            }
        }
        result = std::move(list);
    });
    return result;
}

std::vector<TSearchRec> TServerMethods::ListDirEntries(const std::wstring& dir, bool includeDirs,
                                                       const TJSONArray& filter) {
    std::wstring mask = MaskOf(filter);
    std::vector<TSearchRec> entries;
    const std::int32_t attr = includeDirs ? faAnyFile : faAnyFile & ~faDirectory;
    for (TSearchRec& entry : FindEntries(GetLongPath(dir + L"*.*"), attr)) {
        if (entry.IsDotEntry()) continue;
        if (!entry.IsDirectory() && !mask.empty() && !MatchesMask(entry.Name, mask)) continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<TSearchRec>> TServerMethods::ListForDelete(const std::wstring& dir, bool includeDirs,
                                                                     const TJSONArray& filter) {
    std::optional<std::vector<TSearchRec>> entries;
    Guarded([&] { entries = ListDirEntries(dir, includeDirs, filter); });
    return entries;
}

}  // namespace tarn
