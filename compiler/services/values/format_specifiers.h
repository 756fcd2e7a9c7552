// Format specifiers of a watch: the text after the expression's comma ("x,10hr") or a separate
// options string, read with the scanner into a FormatSpec.
#pragma once

#include <cstdint>

struct FormatSpec;

// Reads the decimal digits at *cursor (advanced past them) into a count clamped to low..high,
// stored in *out whatever happens; non-zero when there were too many digits to convert.
int ParseNumber(const char** cursor, std::int32_t* out, std::int32_t low, std::int32_t high);
// The scanner stands on the comma, or before the start of an options string.
void ParseFormatSpecifiers(FormatSpec* format);
// Sets 0x0800, then applies the options text (null: none) with the scanner's state kept.
void ParseOptionsString(const char* options, FormatSpec* format);
