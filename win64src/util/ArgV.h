// A command line split into words: quotes kept in the words, backslash an ordinary character,
// and optional empty slots at the front for the caller to fill.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w64 {

class ArgV {
public:
    ArgV(const char* text, int32_t openSlots);
    ~ArgV();
    ArgV(const ArgV&) = delete;
    ArgV& operator=(const ArgV&) = delete;

    // c words followed by a null pointer.
    char** vec() const { return v; }
    size_t count() const { return size_t(c); }

private:
    bool push(char* word);

    int c = 0;
    char** v = nullptr;
    char* s = nullptr;
    int vsz = 0;
};

}  // namespace w64
