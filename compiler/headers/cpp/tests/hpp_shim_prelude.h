// What the generated headers use of the C++ side's run-time headers, written from the header text
// alone so that g++ can read a generated header: a test fixture, never shipped.
#pragma once

#define OSTREL_PACKAGE
#define OSTRELTHREAD thread_local

namespace System {
struct TResStringRec {
    const void* module;
    int identifier;
};
typedef TResStringRec ResourceString;
struct UnicodeString {};
inline UnicodeString LoadResourceString(const ResourceString*) { return UnicodeString(); }
}  // namespace System
