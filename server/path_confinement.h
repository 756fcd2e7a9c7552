#pragma once
// Restricted mode's test: whether a path lies inside a directory. The path is normalised first (full
// path, "." and ".." resolved, "/" turned into "\"), and only then compared, on whole path components,
// so that neither ".." nor a drive, a device name or a stream name smuggled into a component escapes.

#include <string>

namespace tarn {

// dir is a full path with trailing "\"; path may be the directory itself or anything below it. The
// comparison is case-sensitive, as the paths the server builds are.
bool IsWithinDirectory(const std::wstring& path, const std::wstring& dir);
// Whether a path component names a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$), which
// the system opens as that device wherever it stands, also with an extension.
bool IsDeviceName(const std::wstring& component);

}  // namespace tarn
