#pragma once
// What includes and source positions need of the code emitter and the unit manager: the line
// table, the size of the code emitted so far, and the unit's file list. Each hook may be null;
// the scanner then behaves as when no emission state or unit exists.

#include <cstdint>

struct ScannerServices {
    // Appends a line-correspondence entry: count physical lines map to the source lines from
    // srcLineBase in the file fileIndex. Null: no line table.
    void (*genCorrEntry)(std::int32_t srcLineBase, std::int32_t count, std::int32_t fileIndex);
    // The size of the code emitted so far. Null: 0.
    std::uint32_t (*codeSize)();
    // Adds a file (kind 0 source and include, 1 object, 2 resource) to the unit's file list and
    // returns its index. Null: -1, no file list.
    std::int32_t (*attachDepFile2)(int kind, int found, const char* name, const char* path);
};
extern ScannerServices scannerServices;

void ResetScannerServices();

void GenCorrEntry(std::int32_t srcLineBase, std::int32_t count, std::int32_t fileIndex);
std::uint32_t CurrentCodeSize();
std::int32_t AttachDepFile2(int kind, int found, const char* name, const char* path);
