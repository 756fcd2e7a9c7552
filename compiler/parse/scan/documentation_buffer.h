#pragma once
// The documentation buffer: the texts of documentation comments, kept as a stack of
// NUL-terminated UTF-8 entries until a declaration takes them.

#include <cstdint>

struct DocumentationBuffer {
    char* begin;
    char* end;
    std::int32_t initialSize;
    std::int32_t capacity;
    std::int32_t growBy;
    std::int32_t keepLimit;
    std::int32_t lastChar;
    std::int32_t entryCapacity;
    std::int32_t entryCount;
    std::int32_t* entries;
};

extern DocumentationBuffer* docBuffer;

DocumentationBuffer* DocBuffer_Create(std::int32_t initialSize, std::int32_t growBy, std::int32_t keepLimit);
void DocBuffer_Init();
void DocBuffer_Reset();
void DocBuffer_Destroy();
void DocBuffer_AddChar(int c);
void DocBuffer_AddStr(const char* text, std::int32_t length);
// Converts from the source code page to UTF-8 first.
void DocBuffer_AddSrcStr(const char* text, std::int32_t length);
void DocBuffer_StartDocumentation();
void DocBuffer_StopDocumentation();
// A unit-zone copy of the most recent entry, which is removed; null when there is none.
char* DocBuffer_TakeString();
int DocBuffer_HasString();

// True when documentation comments are collected (the --doc option).
bool DocumentationOn();
