#pragma once
// Text helpers in the class library's manner: texts are UTF-16 inside the server; the system ANSI code
// page is the byte form of files and digests.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

// Decodes a text file's bytes: a byte-order mark selects UTF-8 or UTF-16 (either order); without one
// the system ANSI code page is used.
std::wstring DecodeTextFile(std::string_view bytes);
// Splits at CR LF, LF or CR; a final line break does not start another line.
std::vector<std::wstring> SplitLines(std::wstring_view text);

// Replaces each "%s" and "%d" in turn with the next argument (already text). "%%" is a percent sign.
// Only fixed resource texts are formats, never outside input.
std::wstring FormatText(std::wstring_view format, std::initializer_list<std::wstring_view> args);

std::wstring LowerCase(std::wstring_view text);
std::wstring Trim(std::wstring_view text);  // removes characters <= ' ' at both ends
std::wstring IntToStr(long long value);
// Whole text as a decimal integer (optional sign, no blanks); false when it is not one or overflows.
bool TryStrToInt(std::wstring_view text, int& value);

// The class library's delimited-text split: breaks at the delimiter and at characters <= ' ',
// honours double quotes (a doubled quote inside is one quote).
std::vector<std::wstring> SplitDelimitedText(std::wstring_view text, wchar_t delimiter);

}  // namespace tarn
