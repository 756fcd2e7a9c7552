// Conversions between UTF-8 and wide-character strings; each answer is a new heap string the
// caller frees with free().
#pragma once

namespace w64 {

// A wide copy of the UTF-8 text, always ended by a zero character.
wchar_t* mbstr2wchar(const char* text);
// A UTF-8 copy of the wide text; "?" when the conversion yields nothing.
char* wstr2mbchar(const wchar_t* text);

}  // namespace w64
