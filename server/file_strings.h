#pragma once
// The texts of the file methods (transfer, listing, deletion), kept like the server's other texts.

namespace tarn::res {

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
