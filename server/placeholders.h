#pragma once
// Placeholder names: a file whose extension begins with ".__ZK" and a decimal number stands for the file
// without that extension, with that number as its size (report.txt.__ZK1024 is report.txt of 1024 bytes).

#include <cstdint>
#include <string>

namespace tarn {

// The encoded size; -1 when name has no placeholder extension or its number is missing or invalid.
std::int64_t PlaceholderSize(const std::wstring& name);
// name without its placeholder extension; name itself when it has none.
std::wstring StripPlaceholderSuffix(const std::wstring& name);
// name with the placeholder extension for size; size -1 gives the search pattern for any size.
std::wstring MakePlaceholderName(const std::wstring& name, std::int64_t size);
// The base name and size when name is a placeholder with a valid size.
bool SplitPlaceholderName(const std::wstring& name, std::wstring& base, std::int64_t& size);

}  // namespace tarn
