// Deleting files: single files, groups of files below a directory, and a directory cleaned down to the
// files that must stay.
#include <windows.h>

#include <algorithm>

#include "dir_search.h"
#include "files.h"
#include "listener_answers.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

constexpr std::int32_t kErrDeleteFile = 17, kErrDeleteDirectory = 18;

std::wstring RemovalSlashes(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

bool Missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A notification that the listener may answer with 4 to hear no more of this directory level.
struct TLevelNotifier {
    TDBXCallback* callback;
    bool stopped = false;
    void operator()(const nlohmann::json& message) {
        if (callback && !stopped && AskListener(*callback, message) == kAnswerQuiet) stopped = true;
    }
};

nlohmann::json Removed(const std::wstring& dir, const std::wstring& name) {
    return nlohmann::json::array({false, ToUtf8(dir), ToUtf8(name)});
}

}  // namespace

bool TServerMethods::RemoveFile(const std::wstring& Path) { return RemoveFileEx(Path, nullptr); }

bool TServerMethods::RemoveFileEx(const std::wstring& Path, TDBXCallback* ListenerCallback) {
    bool result = false;
    Guarded([&] {
        std::wstring path = ExpandRemotePath(Path);
        if (!CheckRestricted(path, res::DeleteOutside)) return;
        if (DeleteFileW(GetLongPath(path).c_str())) {
            if (ListenerCallback)
                NotifyListener(*ListenerCallback, Removed(ExtractFilePath(path), ExtractFileName(path)));
        } else if (!Missing(::GetLastError())) {
            // A file that is already gone is what the client asked for; one that stays is a failure.
            SetLastError(FormatText(res::UnableToDeleteFile, {path}), kErrGeneral);
            return;
        }
        result = true;
    });
    return result;
}

bool TServerMethods::RemoveFiles(const std::wstring& Dir, bool IncludeSubDir, const TJSONArray& FilterList) {
    return RemoveFilesEx(Dir, IncludeSubDir, FilterList, nullptr);
}

bool TServerMethods::RemoveFilesEx(const std::wstring& Dir, bool IncludeSubDir, const TJSONArray& FilterList,
                                   TDBXCallback* ListenerCallback) {
    std::wstring dir = ResolveDir(Dir);
    if (!CheckRestricted(dir, res::DeleteOutside)) return false;
    return DeleteTree(dir, IncludeSubDir, true, FilterList, ListenerCallback);
}

bool TServerMethods::DeleteTree(const std::wstring& dir, bool includeSubDirs, bool removeParents,
                                const TJSONArray& filter, TDBXCallback* callback) {
    bool result = true;
    const std::wstring d = IncludeTrailingPathDelimiter(dir);
    TLevelNotifier notify{callback};
    bool asking = callback != nullptr;
    if (!Guarded([&] {
            auto entries = ListForDelete(d, includeSubDirs, filter);
            if (!entries) return;
            for (const TSearchRec& entry : *entries) {
                int answer = kAnswerGoOn;
                if (asking) {
                    answer = AskListener(
                        *callback, nlohmann::json::array({true, ToUtf8(d), ToUtf8(entry.Name), entry.IsDirectory()}));
                    if (answer == kAnswerQuiet) {
                        asking = false;
                        answer = kAnswerGoOn;
                    }
                }
                if (answer == kAnswerStop) break;
                if (answer != kAnswerGoOn) continue;
                std::wstring full = d + entry.Name;
                if (!entry.IsDirectory()) {
                    if (DeleteFileW(GetLongPath(full).c_str())) notify(Removed(d, entry.Name));
                    continue;
                }
                // A linked directory goes as a link: what it points to does not belong to this tree.
                if (!(entry.Attr & faReparsePoint) && !DeleteTree(full, includeSubDirs, false, filter, callback))
                    result = false;
                if (RemoveDirectoryW(GetLongPath(full).c_str())) notify(Removed(full, std::wstring()));
            }
        }))
        result = false;

    if (removeParents && result) {
        // Up through the emptied parents, never to the session scratch directory itself.
        if (!Guarded([&] {
                const std::wstring scratch = GetSessionScratchDir();
                std::wstring path = d.substr(0, d.size() - 1);
                while (path.compare(0, scratch.size(), scratch) == 0) {
                    if (RemoveDirectoryW(GetLongPath(path).c_str()))
                        notify(Removed(path, std::wstring()));  // not L"": g++ 12 warns of an overrun
                    else if (DirectoryExists(GetLongPath(path)))
                        break;
                    path = ExtractFilePath(path);
                    if (!path.empty()) path.pop_back();
                }
            }))
            result = false;
    }
    return result;
}

bool TServerMethods::CleanDir(const std::wstring& Dir, const TStream& Stream) {
    return CleanDirEx(Dir, Stream, nullptr);
}

bool TServerMethods::CleanDirEx(const std::wstring& Dir, const TStream& Stream, TDBXCallback* ListenerCallback) {
    const std::wstring raw = RemovalSlashes(Dir);
    const std::wstring dir = ResolveDir(Dir);
    if (!DirectoryExists(GetLongPath(dir))) return true;
    if (!CheckRestricted(dir, res::DeleteOutside)) return false;
    return Guarded([&] {
        std::vector<std::wstring> keep;
        const std::wstring prefix = IncludeTrailingPathDelimiter(raw);
        if (Stream) {
            for (std::wstring line : SplitLines(DecodeTextFile(*Stream))) {
                line = RemovalSlashes(line);
                if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
                keep.push_back(ExpandRemotePath(dir + line));
            }
        }
        std::sort(keep.begin(), keep.end());
        DeleteTreeExcept(dir, keep, ListenerCallback, true);
    });
}

bool TServerMethods::DeleteTreeExcept(const std::wstring& dir, const std::vector<std::wstring>& keep,
                                      TDBXCallback* callback, bool top) {
    const std::wstring d = IncludeTrailingPathDelimiter(dir);
    TLevelNotifier notify{callback};
    auto entries = ListDirEntries(d, true, std::nullopt);
    std::size_t count = 0;
    for (const TSearchRec& entry : entries) {
        std::wstring full = d + entry.Name;
        if (std::binary_search(keep.begin(), keep.end(), full)) continue;
        if (!entry.IsDirectory()) {
            if (!DeleteFileW(GetLongPath(full).c_str()))
                throw TZKException(FormatText(res::UnableToDeleteFile, {full}), kErrDeleteFile);
            ++count;
            notify(Removed(d, entry.Name));
            continue;
        }
        // A linked directory goes as a link: what it points to does not belong to this tree.
        bool emptied = (entry.Attr & faReparsePoint) || DeleteTreeExcept(full, keep, callback, false);
        if (!emptied) continue;
        if (!RemoveDirectoryW(GetLongPath(full).c_str()))
            throw TZKException(FormatText(res::UnableToDeleteDirectory, {full}), kErrDeleteDirectory);
        ++count;
        notify(Removed(full, L""));
    }
    bool allGone = count == entries.size();
    // The session scratch directory stays, whatever it is cleaned down to.
    if (top && allGone && d != GetSessionScratchDir()) {
        if (!RemoveDirectoryW(GetLongPath(d).c_str()))
            throw TZKException(FormatText(res::UnableToDeleteDirectory, {d}), kErrDeleteDirectory);
        if (callback && !notify.stopped) NotifyListener(*callback, Removed(d, L""));
    }
    return allGone;
}

}  // namespace tarn
