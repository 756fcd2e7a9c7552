#pragma once
// The session class: one TServerMethods per connection, whose published methods the IDE calls by name.
// Every method with work to do keeps its errors to itself: it records a text and a number for
// GetLastError and returns its failure value.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "rpc_call.h"

namespace tarn {

class TServerConfiguration;
class TServerContainer;
struct TSearchRec;
class TGDBKernel;
struct TRunOptions;

using TStream = std::optional<std::string>;        // a small byte stream, whole; nullopt is nil
using TStreamSource = platform::rpc::ByteSource;   // a byte stream read piece by piece; nullptr is nil
using TJSONArray = std::optional<nlohmann::json>;  // a JSON array; nullopt is nil
using TDBXCallback = platform::rpc::Callback;      // nullptr when the client passed none

// An error that carries its own last-error text and number (the ordinary message stays empty).
class TZKException : public Exception {
public:
    TZKException(std::wstring lastError, std::int32_t lastErrNo)
        : Exception(L"", L"TZKException"), LastError(std::move(lastError)), LastErrNo(lastErrNo) {}
    std::wstring LastError;
    std::int32_t LastErrNo;
};

// The last-error number of every failure without a number of its own.
inline constexpr std::int32_t kErrGeneral = 9;

class TServerMethods : public platform::rpc::Session {
public:
    static constexpr std::int32_t ServerMajorVersion = 103;
    static constexpr std::int32_t ServerMinorVersion = 115;

    TServerMethods(TServerContainer& container, TServerConfiguration& config);
    ~TServerMethods() override;  // leaves the client table

    // The published methods, in the order of the class.
    bool PutFile(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate, std::int32_t TSTime,
                 std::int64_t Size, TStreamSource* Stream, std::int32_t Flags);
    bool PutFileEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate, std::int32_t TSTime,
                   std::int64_t Size, TStreamSource* Stream, std::int32_t Flags, TDBXCallback* ListenerCallback);
    bool PutRemoteFile(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate, std::int32_t TSTime,
                       std::int64_t Size, const std::wstring& Path);
    bool PutRemoteFileEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t TSDate, std::int32_t TSTime,
                         std::int64_t Size, const std::wstring& Path, TDBXCallback* ListenerCallback);
    // The file opened for reading; the transport reads and sends it piece by piece, then closes it.
    std::unique_ptr<TStreamSource> GetFile(const std::wstring& Path, std::int32_t TSDate, std::int32_t TSTime,
                                           std::int64_t& Size, bool NeedTranslation);
    TJSONArray ListFiles(const std::wstring& Dir, std::int32_t Attr, bool IncludesTimeStamp);
    TJSONArray ListFilesEx(const std::wstring& Dir, std::int32_t Attr, const TJSONArray& FilterList);
    bool RemoveFile(const std::wstring& Path);
    bool RemoveFileEx(const std::wstring& Path, TDBXCallback* ListenerCallback);
    bool RemoveFiles(const std::wstring& Dir, bool IncludeSubDir, const TJSONArray& FilterList);
    bool RemoveFilesEx(const std::wstring& Dir, bool IncludeSubDir, const TJSONArray& FilterList,
                       TDBXCallback* ListenerCallback);
    bool CleanDir(const std::wstring& Dir, const TStream& Stream);
    bool CleanDirEx(const std::wstring& Dir, const TStream& Stream, TDBXCallback* ListenerCallback);
    bool FileExists(std::wstring& Path, std::int32_t& TSDate, std::int32_t& TSTime, std::int64_t& Size,
                    std::int32_t& Attr, bool& NeedTranslation);
    bool FileExistsEx(const std::wstring& Dir, const std::wstring& Name, std::int32_t& TSDate, std::int32_t& TSTime,
                      std::int64_t& Size, std::int32_t Flags);
    TJSONArray GetSymLinkInfo(const std::wstring& Path);
    bool GetSymLinkTargetPath(const std::wstring& Path, std::wstring& TargetPath);
    bool CreateSymLink(const std::wstring& Path, const std::wstring& LinkPath);
    bool VerifyPlatform(const std::wstring& APlatform, std::wstring& ServerPlatform, std::int32_t& ServerMajorVersion,
                        std::int32_t& ServerMinorVersion, std::wstring& ScratchDir);
    bool DirExists(const std::wstring& Directory);
    bool ExpandPath(const std::wstring& Path, std::wstring& NewPath);
    bool ExpandAllPaths(const std::wstring& Paths, std::wstring& NewPaths);
    bool Run(const std::wstring& Dir, const std::wstring& Name, const std::wstring& Params, const std::wstring& WorkDir,
             const TJSONArray& EnvList, const std::wstring& Launcher, const std::wstring& UserName, std::int32_t& Pid,
             std::wstring& CommandFile, TDBXCallback* ListenerCallback);
    bool Debug(const std::wstring& UserName, bool Proc32, std::int32_t SocketId, std::int32_t ClientId,
               std::int32_t& Port, std::int32_t& Id);
    bool GetDebugWithPort();
    std::wstring GetEnv(const std::wstring& Name);
    TJSONArray GetEnvEx();
    bool SetEnvEx(const std::wstring& Name, const std::wstring& Value);
    void SetName(const std::wstring& Name);
    bool SetSDKPath(const std::wstring& SDKPath, std::wstring& SDKPathEx);
    void SetAddress(const std::wstring& Address, TDBXCallback* AuthenticationCallback);
    void SetSupportSymLink(bool SupportSymLink);
    std::wstring GetLastError(std::int32_t& ErrorCode);
    bool ClearResources();
    TJSONArray GetXcodeSDKs();
    TJSONArray GetDevices(bool Device);
    TJSONArray GetProvisionProfiles(const std::wstring& DeviceId, std::int32_t Kind);
    bool CodeSignApplication(const std::wstring& Path, const std::wstring& Identity, const std::wstring& Entitlement);
    bool CreateDebugSymbolBundle(const std::wstring& Path, const std::wstring& DebugSymbolPath);
    bool CreateIPhoneArchiveFile(const std::wstring& Path, const std::wstring& ArchivePath,
                                 const std::wstring& Identity, const std::wstring& ProfilePath, std::int32_t Kind);
    bool CreateProductArchiveFile(const std::wstring& Path, const std::wstring& InstallPath,
                                  const std::wstring& ArchivePath, const std::wstring& Identity);
    bool InstallIPhoneArchiveFile(const std::wstring& Path, const std::wstring& DeviceId);
    bool GetDeveloperID(const std::wstring& ProfilePathOrCertificate, bool IsCertificate, std::wstring& DeveloperID);
    bool CreateUniversalFile(const std::wstring& SourcePath1, const std::wstring& SourcePath2,
                             const std::wstring& UniversalPath, bool KeepSource);
    bool GDBStart(const std::wstring& LauncherPath, std::int32_t PrepCommandId, bool LLDBKernel, std::int32_t& Id,
                  std::int64_t& EntryPoint, std::int64_t& Capabilities);
    bool GDBStop(std::int32_t Id);
    bool GDBInterrupt(std::int32_t Id, std::int32_t Pid);
    bool GDBLog(std::int32_t Id, const std::wstring& Value, bool IncludeCRLF);
    bool GDBTerminate(std::int32_t Id, std::int32_t Pid);
    bool GDBSendRequest(std::int32_t Id, const std::wstring& Request);
    bool GDBGetReply(std::int32_t Id, std::wstring& Reply);
    std::wstring GDBGetLastError(std::int32_t Id, bool ReadError, std::int32_t& ErrorCode);
    std::wstring GetIOSLauncher(const std::wstring& DeviceFamily, bool Debug);

    // The authorization filter run before every call: the login methods are always allowed, the others
    // only after a successful SetAddress.
    bool IsCallAllowed(const std::string& alias) const;
    bool IsAuthorizedUser() const { return FAuthorizedUser; }

    // The session scratch directory (trailing "\"), created on first use.
    std::wstring GetSessionScratchDir();

    // Restricted mode's test for a path the session is about to write or delete: passes when restricted
    // mode is off or the normalised path lies inside the session scratch directory; otherwise the last
    // error becomes message (formatted with the session scratch directory) and 6.
    bool CheckRestricted(const std::wstring& path, const wchar_t* message);

    // Path rules of the session: a client's path as a full path, a directory with trailing "\", where
    // a put file goes, and the long form used for file-system calls.
    std::wstring ExpandRemotePath(const std::wstring& path);
    std::wstring ResolveDir(const std::wstring& dir);
    std::wstring BuildTargetPath(const std::wstring& dir, const std::wstring& name);
    std::wstring GetLongPath(const std::wstring& path);

    // Runs a put file once, waits for it and deletes it, also after a failure.
    bool RunAndDelete(const std::wstring& path);

protected:
    // Runs a method body under the error discipline: an error that escapes body becomes the last error
    // (its message and 9, or a TZKException's own text and number) and the result is false.
    bool Guarded(const std::function<void()>& body);
    void SetLastError(const std::wstring& text, std::int32_t number);
    // Copies source into the file at path, dated TSDate/TSTime, with progress reports to callback. The
    // file appears only when the copy is complete; a cancelled copy, one that received fewer bytes than
    // size, or one that failed raises and leaves no file under that name.
    void WriteStreamToFile(const std::wstring& path, std::int32_t TSDate, std::int32_t TSTime, TDBXCallback* callback,
                           TStreamSource& source, std::int64_t size);
    // Attributes, size and last-write time stamp of a file; false (size -1, the server's start time) when
    // it cannot be read.
    bool GetFileInfo(const std::wstring& path, std::int32_t& attributes, std::int64_t& size, std::int32_t& date,
                     std::int32_t& time);
    // The entries of dir (trailing "\") without "." and "..", directories only with includeDirs; files
    // whose names do not match the mask that filter's first element holds are left out.
    std::vector<TSearchRec> ListDirEntries(const std::wstring& dir, bool includeDirs, const TJSONArray& filter);
    // The same with a listing error kept as the last error (9) and no list.
    std::optional<std::vector<TSearchRec>> ListForDelete(const std::wstring& dir, bool includeDirs,
                                                         const TJSONArray& filter);
    bool DeleteTree(const std::wstring& dir, bool includeSubDirs, bool removeParents, const TJSONArray& filter,
                    TDBXCallback* callback);
    // Deletes everything below dir except the files in keep (sorted); raises TZKException (17, 18) for the
    // first entry that cannot be deleted. The result tells whether all entries of dir are gone.
    bool DeleteTreeExcept(const std::wstring& dir, const std::vector<std::wstring>& keep, TDBXCallback* callback,
                          bool top);
    // The process runner for this session: the program Name in Dir and the working directory WorkDir
    // after the session's path rules; a failure becomes the session's last error.
    bool RunProcess(const std::wstring& Dir, const std::wstring& Name, const std::wstring& WorkDir,
                    TRunOptions& options);
    // The relay of that id; absent, the last error text becomes "Invalid GDB kernel id: %d".
    std::shared_ptr<TGDBKernel> FindKernel(std::int32_t Id);

    TServerContainer& FContainer;
    TServerConfiguration& FConfig;

    std::wstring FName;
    std::wstring FAddress;
    std::wstring FScratchDir;
    std::wstring FTranslatedDir;
    std::wstring FLastError;
    std::int32_t FLastErrNo = 0;
    bool FSupportSymLink = false;
    bool FAuthorizedUser = false;
    std::wstring FLastPath;
    std::wstring FLastExtendedPath;
    // Whether the session scratch directory lies inside the scratch root (a session name may say otherwise).
    bool FScratchDirConfined = true;
};

// The text of a JSON value a client returned: a string's content, other values in their JSON form,
// null as an empty text.
std::wstring JsonValueText(const nlohmann::json& value);

}  // namespace tarn
