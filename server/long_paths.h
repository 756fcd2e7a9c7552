#pragma once
// The long form of a full path ("\\?\C:\..." or "\\?\UNC\server\share\..."), which file-system calls
// take without the usual length limit and without reinterpreting the path.

#include <string>

namespace tarn {

// A path that begins with a drive letter and its colon ("C:").
bool HasDrive(const std::wstring& path);
// A path with a drive gets "\\?\", a UNC path "\\?\UNC\", a path already in long form and any other path
// stay as they are.
std::wstring ToLongPath(const std::wstring& path);
// Creates the directory dir (a full path) with all its missing parents, through the long form; true when
// it exists afterwards.
bool ForceLongDirectories(const std::wstring& dir);

}  // namespace tarn
