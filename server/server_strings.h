#pragma once
// Every text the server shows, in one place, as the class library kept them in resource strings.

namespace tarn::res {

inline constexpr wchar_t ServerName[] = L"Tarnwick Server";
inline constexpr wchar_t Banner[] = L"Tarnwick Server  Version 10.3.1.15";
inline constexpr wchar_t Banner2[] = L"Remote deployment and debugging host for the Tarnwick IDE";
inline constexpr wchar_t Starting[] = L"Starting %s on port %d";
inline constexpr wchar_t TypeHelp[] = L"Type ? for available commands";

inline constexpr wchar_t InvalidOption[] = L"Invalid option: %s; use tarnserver -help for Help";
inline constexpr wchar_t FileDoesNotExist[] = L"File does not exist: %s, ignored";
inline constexpr wchar_t InvalidPort[] = L"Invalid port: %s, ignored";
inline constexpr wchar_t InvalidPassFile[] = L"Invalid passfile: %s, ignored";
inline constexpr wchar_t CannotCreate[] = L"Cannot create %s, %s";
inline constexpr wchar_t EmptyPassword[] =
    L"Warning: the password is empty, the server accepts connections without a password";
inline constexpr wchar_t PasswordPrompt[] = L"Connection Profile password <press Enter for no password>: ";

inline constexpr wchar_t Usage1[] = L"Usage: tarnserver [options>]";
inline constexpr wchar_t Usage2[] = L"where <options> include:";
inline constexpr wchar_t UsagePort[] = L"  -port=<nnnnn>        Specify the port number, default=%d";
inline constexpr wchar_t UsageScratch[] =
    L"  -scratchdir=<dir>    Specify the parent directory for client temporary files";
inline constexpr wchar_t UsageUnrestricted[] =
    L"  -unrestricted        Allow put and remove file(s) operation outside client\r\n"
    L"                       temporary files directory, default is not allowed";
inline constexpr wchar_t UsagePassword[] =
    L"  -password=<text>     Specify the remote profile login password, default is\r\n"
    L"                       to prompt for the login password";
inline constexpr wchar_t UsagePassFile[] =
    L"  -passfile=<file>     Specify the remote profile login passfile, default is\r\n"
    L"                       to prompt for the login password";
inline constexpr wchar_t UsageConfig[] = L"  -config=<file>       Specify the default settings";
inline constexpr wchar_t UsageHelp[] = L"  -help                Print this help screen";

inline constexpr wchar_t NoClient[] = L"No client connected";
inline constexpr wchar_t Generated[] = L"%s generated";
inline constexpr wchar_t VerboseOn[] = L"verbose mode enabled";
inline constexpr wchar_t VerboseOff[] = L"verbose mode disabled";
inline constexpr wchar_t HelpQuit[] = L"%s - stop the server";
inline constexpr wchar_t HelpClients[] = L"%s - print all clients";
inline constexpr wchar_t HelpPort[] = L"%s - print port number";
inline constexpr wchar_t HelpAddresses[] = L"%s - print available IP addresses";
inline constexpr wchar_t HelpScratch[] = L"%s - print scratch directory";
inline constexpr wchar_t HelpPassFile[] = L"%s - generate login passfile";
inline constexpr wchar_t HelpVerbose[] = L"%s - toggle verbose mode";

inline constexpr wchar_t Unauthorized[] = L"Unauthorized user, all server requests are ignored";
inline constexpr wchar_t UnableToCreateDirectory[] = L"Unable to create directory: %s";
inline constexpr wchar_t NoAuthenticationCallback[] = L"No authentication callback was passed";

// Running programs, debug agents and debugger relays.
inline constexpr wchar_t UnableToCreatePipe[] = L"Unable to create inheritable pipe";
inline constexpr wchar_t CouldNotFindProgram[] = L"Could not find program, '%s'";
inline constexpr wchar_t UnableToCreateProcess[] = L"Unable to create process: %s";
inline constexpr wchar_t UnableToExecute[] = L"Unable to execute '%s' (Error %d)";
inline constexpr wchar_t SDKDirectoryDoesNotExist[] = L"Directory does not exist: %s";
inline constexpr wchar_t InvalidGDBKernelId[] = L"Invalid GDB kernel id: %d";
inline constexpr wchar_t ProcessExited[] = L"process exited";
inline constexpr wchar_t CannotOpenAndroidPipe[] = L"Cannot open androidgdb pipe: ";
inline constexpr wchar_t NotOwnDebuggee[] = L"Process %d was not started by this debugger";

// File transfer, listing and deletion.
inline constexpr wchar_t CopyOutside[] =
    L"Copying file(s) to directory outside '%s' is not allowed; TarnServer is running in restricted mode";
inline constexpr wchar_t DeleteOutside[] =
    L"Deleting file(s) in directory outside '%s' is not allowed; TarnServer is running in restricted mode";
inline constexpr wchar_t FileNotFound[] = L"File does not exist: %s";
inline constexpr wchar_t DirectoryNotFound[] = L"Directory does not exist: %s";
inline constexpr wchar_t UnableToDeleteFile[] = L"Unable to delete file: %s";
inline constexpr wchar_t UnableToDeleteDirectory[] = L"Unable to delete directory: %s";
inline constexpr wchar_t UnableToPreprocess[] = L"Unable to preprocess file '%s' (%s)";
inline constexpr wchar_t LinuxOrMacOnly[] = L"Linux or Mac platform only";

inline constexpr wchar_t CannotCreateFile[] = L"Cannot create file \"%s\". %s";
inline constexpr wchar_t CannotWriteFile[] = L"Cannot write file \"%s\". %s";
inline constexpr wchar_t CannotOpenFile[] = L"Cannot open file \"%s\". %s";
inline constexpr wchar_t CannotReadFile[] = L"Cannot read file \"%s\". %s";
inline constexpr wchar_t InvalidTimeStamp[] = L"'%d.%d' is not a valid timestamp";
inline constexpr wchar_t InvalidInteger[] = L"'%s' is not a valid integer value";
inline constexpr wchar_t InvalidMask[] = L"'%s' is an invalid mask";
inline constexpr wchar_t CopyCancelled[] = L"Copying to '%s' was cancelled";
inline constexpr wchar_t CopyIncomplete[] = L"Copying to '%s' ended after %d of %d bytes";

}  // namespace tarn::res
