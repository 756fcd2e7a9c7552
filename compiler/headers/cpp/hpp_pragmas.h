#pragma once
// The pragmas around declarations: the packing a class or record needs when it differs from the
// one in force, and the inline-warning bracket around the inline function bodies written.

#include <cstdint>

struct TypeRecord;

namespace hpp {

// "#pragma pack(push,n)" when n (0 means 8) differs from the packing in force; the previous
// packing, 0 when nothing was pushed.
std::int32_t printPackPush(std::int32_t alignment, int kind);
// The alignment of the type: a class's instance alignment, another type's own.
std::int32_t printPackPushRec(const TypeRecord* type, int kind);
// "#pragma pack(pop)" with the line breaks before and after, when previous is not 0.
void printPackPop(int before, int after, std::int32_t previous, int kind);
void printInlinePush();
void printInlinePop();
void printInlineWarning(const char* line);

}  // namespace hpp
