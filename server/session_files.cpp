// File transfer, file tests, path expansion and symbolic links.
#include <windows.h>

#include <vector>

#include "dir_search.h"
#include "files.h"
#include "listener_answers.h"
#include "long_paths.h"
#include "partial_file.h"
#include "placeholders.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"
#include "time_stamps.h"

namespace tarn {

namespace {

constexpr std::size_t kCopyBufferSize = 16384;
constexpr std::int32_t kErrFileNotFound = 4;
constexpr wchar_t kInstallDirMacro[] = L"$(TARNSERVER)";

// Up to n bytes, fewer only at the end of the source.
std::size_t ReadFully(TStreamSource& source, char* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n)
        if (std::size_t got = source.Read(buffer + done, n - done); got != 0)
            done += got;
        else
            break;
    return done;
}

std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to) {
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::wstring InstallDirWithoutDelimiter(const TServerConfiguration& config) {
    std::wstring dir = config.InstallDir();
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    return dir;
}

// The class library's string extraction at ";": empty items are dropped, an item in quotes is taken whole
// (without its quotes).
std::vector<std::wstring> ExtractItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    std::size_t p = 0;
    while (p < text.size()) {
        std::wstring item;
        while (p < text.size() && text[p] != L';') {
            if (text[p] == L'"' || text[p] == L'\'') {
                wchar_t quote = text[p++];
                while (p < text.size() && text[p] != quote) item += text[p++];
                if (p < text.size()) ++p;
            } else {
                item += text[p++];
            }
        }
        if (!item.empty()) items.push_back(item);
        ++p;
    }
    return items;
}

FILETIME CheckedFileTime(std::int32_t date, std::int32_t time) {
    FILETIME ft;
    if (!TimeStampToFileTime({date, time}, ft))
        throw Exception(FormatText(res::InvalidTimeStamp, {IntToStr(date), IntToStr(time)}));
    return ft;
}

bool IsFile(const std::wstring& longPath) {
    DWORD a = GetFileAttributesW(longPath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A file opened for reading that others may read and write meanwhile.
class TReadFile {
public:
    TReadFile(const std::wstring& plain, const std::wstring& longPath) : plain_(plain) {
        handle_ = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            throw Exception(FormatText(res::CannotOpenFile, {plain, SysErrorMessage(::GetLastError())}));
    }
    ~TReadFile() { CloseHandle(handle_); }
    std::int64_t Size() const {
        LARGE_INTEGER size;
        return GetFileSizeEx(handle_, &size) ? std::int64_t(size.QuadPart) : -1;
    }
    std::size_t Read(char* buffer, std::size_t n) {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, DWORD(n), &got, nullptr))
            throw Exception(FormatText(res::CannotReadFile, {plain_, SysErrorMessage(::GetLastError())}));
        return got;
    }

private:
    std::wstring plain_;
    HANDLE handle_;
};

// A file sent to the client: read piece by piece as the transport sends it.
class TFileSource : public TStreamSource {
public:
    TFileSource(const std::wstring& plain, const std::wstring& longPath)
        : file_(plain, longPath), size_(file_.Size()) {}
    std::size_t Read(char* buffer, std::size_t n) override {
        return file_.Read(buffer, std::min<std::size_t>(n, 0x40000000));
    }
    std::int64_t Size() const override { return size_; }

private:
    TReadFile file_;
    std::int64_t size_;
};

}  // namespace

void TServerMethods::WriteStreamToFile(const std::wstring& path, std::int32_t TSDate, std::int32_t TSTime,
                                       TDBXCallback* callback, TStreamSource& source, std::int64_t size) {
    FILETIME lastWrite = CheckedFileTime(TSDate, TSTime);
    std::wstring dir = ExtractFilePath(path);
    if (!DirectoryExists(GetLongPath(dir))) ForceLongDirectories(dir);
    TPartialFile file(path);
    if (callback) NotifyListener(*callback, ToUtf8(dir));

    // Steps of the copy buffer's size while the listener hears of each; without reports larger pieces, read
    // straight into the file's buffer.
    bool reporting = callback != nullptr, cancelled = false;
    std::int64_t total = 0;
    for (;;) {
        if (!reporting) {
            // The file's room is whole steps (its buffers are), and a read ends where a step brings the total
            // to size, as the reports' steps do.
            std::span<char> room = file.Room();
            std::size_t want = room.size();
            bool capped = size > total && (size - total) % kCopyBufferSize == 0 && size - total <= std::int64_t(want);
            if (capped) want = std::size_t(size - total);
            std::size_t n = ReadFully(source, room.data(), want);
            if (n == 0) break;
            file.Filled(n);
            total += std::int64_t(n);
            if (capped && total == size) break;
            continue;
        }
        std::string_view piece = source.Borrow(kCopyBufferSize, kCopyBufferSize);
        if (piece.empty()) break;
        // The copy ends where a step brings the total to size.
        std::int64_t end = total + std::int64_t(piece.size());
        bool reachesSize = size > total && size <= end && ((size - total) % kCopyBufferSize == 0 || size == end);
        if (reachesSize) piece = piece.substr(0, std::size_t(size - total));
        file.Write(piece.data(), piece.size());
        total += std::int64_t(piece.size());
        if (reporting) {
            int answer = AskListener(*callback, std::to_string(total));
            if (answer == kAnswerQuiet) {
                reporting = false;
            } else if (answer != kAnswerGoOn) {
                cancelled = answer == kAnswerStop;
                break;
            }
        }
        if (reachesSize) break;
    }
    // A cancelled or short copy is a failure of the put, and its partial file goes with the writer.
    if (cancelled) throw Exception(FormatText(res::CopyCancelled, {path}));
    if (size > 0 && total < size)
        throw Exception(FormatText(res::CopyIncomplete, {path, IntToStr(total), IntToStr(size)}));
    file.Commit(lastWrite);
}

bool TServerMethods::GetFileInfo(const std::wstring& path, std::int32_t& attributes, std::int64_t& size,
                                 std::int32_t& date, std::int32_t& time) {
    attributes = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(GetLongPath(path).c_str(), GetFileExInfoStandard, &data)) {
        attributes = std::int32_t(data.dwFileAttributes);
        size = std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        TTimeStamp stamp = FileTimeToTimeStamp(data.ftLastWriteTime);
        date = stamp.Date;
        time = stamp.Time;
        return true;
    }
    size = -1;
    TTimeStamp start = ServerStartTime();
    date = start.Date;
    time = start.Time;
    return false;
}

bool TServerMethods::PutFile(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate,
                             std::int32_t TSTime, std::int64_t Size, TStreamSource* Stream, std::int32_t Flags) {
    return PutFileEx(Dir, Name, TSDate, TSTime, Size, Stream, Flags, nullptr);
}

bool TServerMethods::PutFileEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate,
                               std::int32_t TSTime, std::int64_t Size, TStreamSource* Stream, std::int32_t Flags,
                               TDBXCallback* ListenerCallback) {
    bool result = false;
    Guarded([&] {
        std::wstring target = BuildTargetPath(Dir, Name);
        if (!CheckRestricted(target, res::CopyOutside)) return;
        platform::rpc::MemorySource nil("");
        WriteStreamToFile(target, TSDate, TSTime, ListenerCallback, Stream ? *Stream : nil, Size);
        switch (Flags) {
            case 2:
                SetFileLastWrite(target, CheckedFileTime(TSDate, TSTime));
                result = true;
                break;
            case 3:
            case 5: result = RunAndDelete(target); break;
            default:  // 1 asks to make the file executable, which a file on this platform needs not
                result = true;
        }
    });
    return result;
}

bool TServerMethods::PutRemoteFile(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate,
                                   std::int32_t TSTime, std::int64_t Size, const std::wstring& Path) {
    return PutRemoteFileEx(Dir, Name, TSDate, TSTime, Size, Path, nullptr);
}

bool TServerMethods::PutRemoteFileEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate,
                                     std::int32_t TSTime, std::int64_t Size, const std::wstring& Path,
                                     TDBXCallback* ListenerCallback) {
    bool result = false;
    Guarded([&] {
        std::wstring target = BuildTargetPath(Dir, Name);
        if (!CheckRestricted(target, res::CopyOutside)) return;
        std::wstring sourcePath = ExpandRemotePath(Path);
        TFileSource source(sourcePath, ToLongPath(sourcePath));
        WriteStreamToFile(target, TSDate, TSTime, ListenerCallback, source, Size);
        result = true;
    });
    return result;
}

std::unique_ptr<TStreamSource> TServerMethods::GetFile(const std::wstring& Path, std::int32_t, std::int32_t,
                                                       std::int64_t&, bool NeedTranslation) {
    std::unique_ptr<TStreamSource> stream;
    Guarded([&] {
        std::wstring path = ExpandRemotePath(Path);
        if (NeedTranslation) {
            FLastError = FormatText(res::UnableToPreprocess, {path, res::LinuxOrMacOnly});
            return;
        }
        stream = std::make_unique<TFileSource>(path, GetLongPath(path));
    });
    return stream;
}

bool TServerMethods::FileExists(std::wstring& Path, std::int32_t& TSDate, std::int32_t& TSTime, std::int64_t& Size,
                                std::int32_t& Attr, bool& NeedTranslation) {
    bool result = false;
    Guarded([&] {
        NeedTranslation = false;
        Size = -1;
        TTimeStamp time = ServerStartTime();
        Path = ExpandRemotePath(Path);
        if (IsFile(GetLongPath(Path))) result = GetFileInfo(Path, Attr, Size, time.Date, time.Time);
        TSDate = time.Date;
        TSTime = time.Time;
    });
    return result;
}

bool TServerMethods::FileExistsEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t& TSDate,
                                  std::int32_t& TSTime, std::int64_t& Size, std::int32_t Flags) {
    bool result = false;
    Guarded([&] {
        Size = -1;
        TTimeStamp time = ServerStartTime();
        std::wstring path = BuildTargetPath(Dir, Name);
        const bool placeholders = (Flags & 2) != 0;
        if (IsFile(GetLongPath(path))) {
            std::int32_t attributes = 0;
            GetFileInfo(path, attributes, Size, time.Date, time.Time);
            if (placeholders) Size = PlaceholderSize(path);
            result = true;
        } else if (placeholders) {
            auto found = FindEntries(ToLongPath(MakePlaceholderName(StripPlaceholderSuffix(path), -1)), faAnyFile);
            if (!found.empty()) {
                Size = PlaceholderSize(found.front().Name);
                time = FileTimeToTimeStamp(found.front().Time);
                result = true;
            }
        }
        TSDate = time.Date;
        TSTime = time.Time;
    });
    return result;
}

TJSONArray TServerMethods::GetSymLinkInfo(const std::wstring&) { return std::nullopt; }

bool TServerMethods::GetSymLinkTargetPath(const std::wstring& Path, std::wstring& TargetPath) {
    bool result = false;
    Guarded([&] {
        TargetPath = Path;
        result = IsFile(GetLongPath(ExpandRemotePath(Path)));
    });
    return result;
}

bool TServerMethods::CreateSymLink(const std::wstring& Path, const std::wstring& LinkPath) {
    bool result = false;
    Guarded([&] {
        std::wstring target = ExpandRemotePath(Path);
        if (!IsFile(GetLongPath(target))) {
            SetLastError(FormatText(res::FileNotFound, {target}), kErrFileNotFound);
            return;
        }
        std::wstring link = ExpandRemotePath(LinkPath);
        // A link inside the session directory that points outside would let later writes escape it.
        if (!CheckRestricted(link, res::CopyOutside) || !CheckRestricted(target, res::CopyOutside)) return;
        result = CreateSymbolicLinkW(GetLongPath(link).c_str(), target.c_str(), 0) != 0;
    });
    return result;
}

bool TServerMethods::DirExists(const std::wstring& Directory) {
    return DirectoryExists(GetLongPath(ResolveDir(Directory)));
}

bool TServerMethods::ExpandPath(const std::wstring& Path, std::wstring& NewPath) {
    NewPath = ExpandRemotePath(ReplaceAll(Path, kInstallDirMacro, InstallDirWithoutDelimiter(FConfig)));
    return true;
}

bool TServerMethods::ExpandAllPaths(const std::wstring& Paths, std::wstring& NewPaths) {
    bool result = false;
    Guarded([&] {
        // Drive colons followed by "\" survive; POSIX list separators become ";".
        const std::wstring marker = L"__x@x_drive_x@x__\\";
        std::wstring text = ReplaceAll(Paths, L":\\", marker);
        text = ReplaceAll(text, L":", L";");
        text = ReplaceAll(text, L"/", L"\\");
        text = ReplaceAll(text, marker, L":\\");
        text = ReplaceAll(text, kInstallDirMacro, InstallDirWithoutDelimiter(FConfig));
        std::wstring joined;
        for (const std::wstring& item : ExtractItems(text)) {
            if (!joined.empty() && joined.back() != L';') joined += L';';
            joined += ExpandRemotePath(item);
        }
        NewPaths = joined;
        result = true;
    });
    return result;
}

void TServerMethods::SetSupportSymLink(bool) { FSupportSymLink = false; }

}  // namespace tarn
