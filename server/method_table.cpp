#include "method_table.h"

#include "server_methods.h"
#include "text.h"

namespace tarn {

namespace {

using platform::rpc::Call;
using platform::rpc::Direction;
using platform::rpc::Kind;
using platform::rpc::Param;
using platform::rpc::Session;

constexpr Kind T = Kind::Text, I = Kind::Integer, L = Kind::Int64, B = Kind::Boolean, S = Kind::Stream,
               A = Kind::JsonArray, C = Kind::Callback, None = Kind::None;
constexpr auto R = platform::rpc::kResultName;

Param Out(const char* name, Kind kind) { return {name, kind, Direction::Out}; }
Param Var(const char* name, Kind kind) { return {name, kind, Direction::Var}; }

TServerMethods& M(Session& s) { return static_cast<TServerMethods&>(s); }

}  // namespace

std::vector<platform::rpc::Method> ServerMethodTable() {
    std::vector<platform::rpc::Method> table = {
        {{"PutFile", {{"Dir", T}, {"Name", T}, {"TSDate", I}, {"TSTime", I}, {"Size", L}, {"Stream", S}, {"Flags", I}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).PutFile(c.Text("Dir"), c.Text("Name"), c.Integer("TSDate"), c.Integer("TSTime"),
                                          c.Int64("Size"), c.StreamSource("Stream"), c.Integer("Flags")));
         }},
        {{"PutFileEx",
          {{"Dir", T}, {"Name", T}, {"TSDate", I}, {"TSTime", I}, {"Size", L}, {"Stream", S}, {"Flags", I},
           {"ListenerCallback", C}},
          B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).PutFileEx(c.Text("Dir"), c.Text("Name"), c.Integer("TSDate"), c.Integer("TSTime"),
                                            c.Int64("Size"), c.StreamSource("Stream"), c.Integer("Flags"),
                                            c.CallbackParam("ListenerCallback")));
         }},
        {{"PutRemoteFile", {{"Dir", T}, {"Name", T}, {"TSDate", I}, {"TSTime", I}, {"Size", L}, {"Path", T}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).PutRemoteFile(c.Text("Dir"), c.Text("Name"), c.Integer("TSDate"),
                                                c.Integer("TSTime"), c.Int64("Size"), c.Text("Path")));
         }},
        {{"PutRemoteFileEx",
          {{"Dir", T}, {"Name", T}, {"TSDate", I}, {"TSTime", I}, {"Size", L}, {"Path", T}, {"ListenerCallback", C}},
          B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).PutRemoteFileEx(c.Text("Dir"), c.Text("Name"), c.Integer("TSDate"),
                                                  c.Integer("TSTime"), c.Int64("Size"), c.Text("Path"),
                                                  c.CallbackParam("ListenerCallback")));
         }},
        {{"GetFile", {{"Path", T}, {"TSDate", I}, {"TSTime", I}, Var("Size", L), {"NeedTranslation", B}}, S},
         [](Session& s, Call& c) {
             std::int64_t size = c.Int64("Size");
             c.SetStream(R, M(s).GetFile(c.Text("Path"), c.Integer("TSDate"), c.Integer("TSTime"), size,
                                         c.Boolean("NeedTranslation")));
             c.SetInt64("Size", size);
         }},
        {{"ListFiles", {{"Dir", T}, {"Attr", I}, {"IncludesTimeStamp", B}}, A},
         [](Session& s, Call& c) {
             c.SetArray(R, M(s).ListFiles(c.Text("Dir"), c.Integer("Attr"), c.Boolean("IncludesTimeStamp")));
         }},
        {{"ListFilesEx", {{"Dir", T}, {"Attr", I}, {"FilterList", A}}, A},
         [](Session& s, Call& c) {
             c.SetArray(R, M(s).ListFilesEx(c.Text("Dir"), c.Integer("Attr"), c.Array("FilterList")));
         }},
        {{"RemoveFile", {{"Path", T}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).RemoveFile(c.Text("Path"))); }},
        {{"RemoveFileEx", {{"Path", T}, {"ListenerCallback", C}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).RemoveFileEx(c.Text("Path"), c.CallbackParam("ListenerCallback")));
         }},
        {{"RemoveFiles", {{"Dir", T}, {"IncludeSubDir", B}, {"FilterList", A}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).RemoveFiles(c.Text("Dir"), c.Boolean("IncludeSubDir"), c.Array("FilterList")));
         }},
        {{"RemoveFilesEx", {{"Dir", T}, {"IncludeSubDir", B}, {"FilterList", A}, {"ListenerCallback", C}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).RemoveFilesEx(c.Text("Dir"), c.Boolean("IncludeSubDir"), c.Array("FilterList"),
                                                c.CallbackParam("ListenerCallback")));
         }},
        {{"CleanDir", {{"Dir", T}, {"Stream", S}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).CleanDir(c.Text("Dir"), c.Stream("Stream"))); }},
        {{"CleanDirEx", {{"Dir", T}, {"Stream", S}, {"ListenerCallback", C}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CleanDirEx(c.Text("Dir"), c.Stream("Stream"), c.CallbackParam("ListenerCallback")));
         }},
        {{"FileExists",
          {Var("Path", T), Out("TSDate", I), Out("TSTime", I), Out("Size", L), Out("Attr", I),
           Out("NeedTranslation", B)},
          B},
         [](Session& s, Call& c) {
             std::wstring path = c.Text("Path");
             std::int32_t date = 0, time = 0, attr = 0;
             std::int64_t size = 0;
             bool translate = false;
             c.SetBoolean(R, M(s).FileExists(path, date, time, size, attr, translate));
             c.SetText("Path", path);
             c.SetInteger("TSDate", date);
             c.SetInteger("TSTime", time);
             c.SetInt64("Size", size);
             c.SetInteger("Attr", attr);
             c.SetBoolean("NeedTranslation", translate);
         }},
        {{"FileExistsEx",
          {{"Dir", T}, {"Name", T}, Out("TSDate", I), Out("TSTime", I), Out("Size", L), {"Flags", I}},
          B},
         [](Session& s, Call& c) {
             std::int32_t date = 0, time = 0;
             std::int64_t size = 0;
             c.SetBoolean(R, M(s).FileExistsEx(c.Text("Dir"), c.Text("Name"), date, time, size, c.Integer("Flags")));
             c.SetInteger("TSDate", date);
             c.SetInteger("TSTime", time);
             c.SetInt64("Size", size);
         }},
        {{"GetSymLinkInfo", {{"Path", T}}, A},
         [](Session& s, Call& c) { c.SetArray(R, M(s).GetSymLinkInfo(c.Text("Path"))); }},
        {{"GetSymLinkTargetPath", {{"Path", T}, Out("TargetPath", T)}, B},
         [](Session& s, Call& c) {
             std::wstring target;
             c.SetBoolean(R, M(s).GetSymLinkTargetPath(c.Text("Path"), target));
             c.SetText("TargetPath", target);
         }},
        {{"CreateSymLink", {{"Path", T}, {"LinkPath", T}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).CreateSymLink(c.Text("Path"), c.Text("LinkPath"))); }},
        {{"VerifyPlatform",
          {{"APlatform", T}, Out("ServerPlatform", T), Out("ServerMajorVersion", I), Out("ServerMinorVersion", I),
           Out("ScratchDir", T)},
          B},
         [](Session& s, Call& c) {
             std::wstring platform, scratch;
             std::int32_t major = 0, minor = 0;
             c.SetBoolean(R, M(s).VerifyPlatform(c.Text("APlatform"), platform, major, minor, scratch));
             c.SetText("ServerPlatform", platform);
             c.SetInteger("ServerMajorVersion", major);
             c.SetInteger("ServerMinorVersion", minor);
             c.SetText("ScratchDir", scratch);
         }},
        {{"DirExists", {{"Directory", T}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).DirExists(c.Text("Directory"))); }},
        {{"ExpandPath", {{"Path", T}, Out("NewPath", T)}, B},
         [](Session& s, Call& c) {
             std::wstring path;
             c.SetBoolean(R, M(s).ExpandPath(c.Text("Path"), path));
             c.SetText("NewPath", path);
         }},
        {{"ExpandAllPaths", {{"Paths", T}, Out("NewPaths", T)}, B},
         [](Session& s, Call& c) {
             std::wstring paths;
             c.SetBoolean(R, M(s).ExpandAllPaths(c.Text("Paths"), paths));
             c.SetText("NewPaths", paths);
         }},
        {{"Run",
          {{"Dir", T}, {"Name", T}, {"Params", T}, {"WorkDir", T}, {"EnvList", A}, {"Launcher", T}, {"UserName", T},
           Out("Pid", I), Out("CommandFile", T), {"ListenerCallback", C}},
          B},
         [](Session& s, Call& c) {
             std::int32_t pid = 0;
             std::wstring commandFile;
             c.SetBoolean(R, M(s).Run(c.Text("Dir"), c.Text("Name"), c.Text("Params"), c.Text("WorkDir"),
                                      c.Array("EnvList"), c.Text("Launcher"), c.Text("UserName"), pid, commandFile,
                                      c.CallbackParam("ListenerCallback")));
             c.SetInteger("Pid", pid);
             c.SetText("CommandFile", commandFile);
         }},
        {{"Debug",
          {{"UserName", T}, {"Proc32", B}, {"SocketId", I}, {"ClientId", I}, Out("Port", I), Out("Id", I)},
          B},
         [](Session& s, Call& c) {
             std::int32_t port = 0, id = 0;
             c.SetBoolean(R, M(s).Debug(c.Text("UserName"), c.Boolean("Proc32"), c.Integer("SocketId"),
                                        c.Integer("ClientId"), port, id));
             c.SetInteger("Port", port);
             c.SetInteger("Id", id);
         }},
        {{"GetDebugWithPort", {}, B}, [](Session& s, Call& c) { c.SetBoolean(R, M(s).GetDebugWithPort()); }},
        {{"GetEnv", {{"Name", T}}, T}, [](Session& s, Call& c) { c.SetText(R, M(s).GetEnv(c.Text("Name"))); }},
        {{"GetEnvEx", {}, A}, [](Session& s, Call& c) { c.SetArray(R, M(s).GetEnvEx()); }},
        {{"SetEnvEx", {{"Name", T}, {"Value", T}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).SetEnvEx(c.Text("Name"), c.Text("Value"))); }},
        {{"SetName", {{"Name", T}}, None}, [](Session& s, Call& c) { M(s).SetName(c.Text("Name")); }},
        {{"SetSDKPath", {{"SDKPath", T}, Var("SDKPathEx", T)}, B},
         [](Session& s, Call& c) {
             std::wstring ex = c.Text("SDKPathEx");
             c.SetBoolean(R, M(s).SetSDKPath(c.Text("SDKPath"), ex));
             c.SetText("SDKPathEx", ex);
         }},
        {{"SetAddress", {{"Address", T}, {"AuthenticationCallback", C}}, None},
         [](Session& s, Call& c) { M(s).SetAddress(c.Text("Address"), c.CallbackParam("AuthenticationCallback")); }},
        {{"SetSupportSymLink", {{"SupportSymLink", B}}, None},
         [](Session& s, Call& c) { M(s).SetSupportSymLink(c.Boolean("SupportSymLink")); }},
        {{"GetLastError", {Out("ErrorCode", I)}, T},
         [](Session& s, Call& c) {
             std::int32_t code = 0;
             c.SetText(R, M(s).GetLastError(code));
             c.SetInteger("ErrorCode", code);
         }},
        {{"ClearResources", {}, B}, [](Session& s, Call& c) { c.SetBoolean(R, M(s).ClearResources()); }},
        {{"GetXcodeSDKs", {}, A}, [](Session& s, Call& c) { c.SetArray(R, M(s).GetXcodeSDKs()); }},
        {{"GetDevices", {{"Device", B}}, A},
         [](Session& s, Call& c) { c.SetArray(R, M(s).GetDevices(c.Boolean("Device"))); }},
        {{"GetProvisionProfiles", {{"DeviceId", T}, {"Kind", I}}, A},
         [](Session& s, Call& c) {
             c.SetArray(R, M(s).GetProvisionProfiles(c.Text("DeviceId"), c.Integer("Kind")));
         }},
        {{"CodeSignApplication", {{"Path", T}, {"Identity", T}, {"Entitlement", T}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CodeSignApplication(c.Text("Path"), c.Text("Identity"), c.Text("Entitlement")));
         }},
        {{"CreateDebugSymbolBundle", {{"Path", T}, {"DebugSymbolPath", T}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CreateDebugSymbolBundle(c.Text("Path"), c.Text("DebugSymbolPath")));
         }},
        {{"CreateIPhoneArchiveFile",
          {{"Path", T}, {"ArchivePath", T}, {"Identity", T}, {"ProfilePath", T}, {"Kind", I}},
          B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CreateIPhoneArchiveFile(c.Text("Path"), c.Text("ArchivePath"), c.Text("Identity"),
                                                          c.Text("ProfilePath"), c.Integer("Kind")));
         }},
        {{"CreateProductArchiveFile", {{"Path", T}, {"InstallPath", T}, {"ArchivePath", T}, {"Identity", T}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CreateProductArchiveFile(c.Text("Path"), c.Text("InstallPath"),
                                                           c.Text("ArchivePath"), c.Text("Identity")));
         }},
        {{"InstallIPhoneArchiveFile", {{"Path", T}, {"DeviceId", T}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).InstallIPhoneArchiveFile(c.Text("Path"), c.Text("DeviceId")));
         }},
        {{"GetDeveloperID", {{"ProfilePathOrCertificate", T}, {"IsCertificate", B}, Out("DeveloperID", T)}, B},
         [](Session& s, Call& c) {
             std::wstring id;
             c.SetBoolean(R, M(s).GetDeveloperID(c.Text("ProfilePathOrCertificate"), c.Boolean("IsCertificate"), id));
             c.SetText("DeveloperID", id);
         }},
        {{"CreateUniversalFile", {{"SourcePath1", T}, {"SourcePath2", T}, {"UniversalPath", T}, {"KeepSource", B}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).CreateUniversalFile(c.Text("SourcePath1"), c.Text("SourcePath2"),
                                                      c.Text("UniversalPath"), c.Boolean("KeepSource")));
         }},
        {{"GDBStart",
          {{"LauncherPath", T}, {"PrepCommandId", I}, {"LLDBKernel", B}, Out("Id", I), Out("EntryPoint", L),
           Out("Capabilities", L)},
          B},
         [](Session& s, Call& c) {
             std::int32_t id = 0;
             std::int64_t entry = 0, capabilities = 0;
             c.SetBoolean(R, M(s).GDBStart(c.Text("LauncherPath"), c.Integer("PrepCommandId"), c.Boolean("LLDBKernel"),
                                           id, entry, capabilities));
             c.SetInteger("Id", id);
             c.SetInt64("EntryPoint", entry);
             c.SetInt64("Capabilities", capabilities);
         }},
        {{"GDBStop", {{"Id", I}}, B}, [](Session& s, Call& c) { c.SetBoolean(R, M(s).GDBStop(c.Integer("Id"))); }},
        {{"GDBInterrupt", {{"Id", I}, {"Pid", I}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).GDBInterrupt(c.Integer("Id"), c.Integer("Pid"))); }},
        {{"GDBLog", {{"Id", I}, {"Value", T}, {"IncludeCRLF", B}}, B},
         [](Session& s, Call& c) {
             c.SetBoolean(R, M(s).GDBLog(c.Integer("Id"), c.Text("Value"), c.Boolean("IncludeCRLF")));
         }},
        {{"GDBTerminate", {{"Id", I}, {"Pid", I}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).GDBTerminate(c.Integer("Id"), c.Integer("Pid"))); }},
        {{"GDBSendRequest", {{"Id", I}, {"Request", T}}, B},
         [](Session& s, Call& c) { c.SetBoolean(R, M(s).GDBSendRequest(c.Integer("Id"), c.Text("Request"))); }},
        {{"GDBGetReply", {{"Id", I}, Out("Reply", T)}, B},
         [](Session& s, Call& c) {
             std::wstring reply;
             c.SetBoolean(R, M(s).GDBGetReply(c.Integer("Id"), reply));
             c.SetText("Reply", reply);
         }},
        {{"GDBGetLastError", {{"Id", I}, {"ReadError", B}, Out("ErrorCode", I)}, T},
         [](Session& s, Call& c) {
             std::int32_t code = 0;
             c.SetText(R, M(s).GDBGetLastError(c.Integer("Id"), c.Boolean("ReadError"), code));
             c.SetInteger("ErrorCode", code);
         }},
        {{"GetIOSLauncher", {{"DeviceFamily", T}, {"Debug", B}}, T},
         [](Session& s, Call& c) {
             c.SetText(R, M(s).GetIOSLauncher(c.Text("DeviceFamily"), c.Boolean("Debug")));
         }},
    };
    return table;
}

}  // namespace tarn
