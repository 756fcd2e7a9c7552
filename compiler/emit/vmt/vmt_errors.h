#pragma once
// Internal-error numbers of the virtual method tables (tag "V").

enum : int {
    kVmtAdjustorSlotTaken = 480,
    kVmtGetterNotFound = 1269,
    kVmtSetterNotFound = 1284,
    kVmtRecordSize = 1301,
};

constexpr const char* kVmtTag = "V";

// Internal-error numbers the tables share with run-time type information (tag "TI").
enum : int {
    kVmtManagedCountOfNonClass = 3015,
    kVmtManagedTableOfNonClass = 3022,
    kVmtParamWithoutLocation = 2118,
    kVmtParamLocationKind = 2134,
    kVmtMethodEntrySize = 2174,
};
