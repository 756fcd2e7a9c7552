#pragma once
// File-name and file helpers over the Windows API, named as the class library named them.

#include <string>

namespace tarn {

std::wstring ExpandFileName(const std::wstring& name);   // full path; the name itself if that fails
std::wstring ExtractFilePath(const std::wstring& name);  // up to and including the last '\' or ':'
std::wstring ExtractFileName(const std::wstring& name);
std::wstring IncludeTrailingPathDelimiter(const std::wstring& path);
bool FileExists(const std::wstring& name);  // an existing file, not a directory
bool DirectoryExists(const std::wstring& name);
// Creates a directory with all its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::wstring& dir);
// The system's message for an error code, without trailing line breaks or period.
std::wstring SysErrorMessage(unsigned long code);
// Whole file; false (with the system error code in error) when it cannot be read.
bool ReadFileBytes(const std::wstring& name, std::string& bytes, unsigned long& error);
// The running program's full file name.
std::wstring ProgramFileName();

}  // namespace tarn
