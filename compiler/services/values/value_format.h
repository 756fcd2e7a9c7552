// The value formatter: the one line of text a watch, tool tip, evaluation result or inspector
// shows for an evaluated value, in the dialect's literal syntax, and the texts of error codes and
// locations. Every writer stops at the end of the caller's OutBuf.
#pragma once

#include <cstdint>

struct ExprValue;
struct FormatSpec;
struct OutBuf;
struct TypeRecord;

// Internal errors of value formatting (tag "EO").
enum : int {
    kEOTypeStackEmpty = 1701,
    kEOLocationKind = 1702,
    kEORealKind = 1703,
    kEODumpFormat = 1704,
    kEOTypeForm = 1705,
};

// What the formatter needs of the rest of the debugger until that serves it.
struct ValueFormatHooks {
    // The unit and routine holding a debuggee code address; false when none of the loaded units has it.
    bool (*findRoutine)(std::uint64_t address, const char** unitName, const char** routineName);
    // The run-time variant-to-AnsiString conversion called in the debuggee: destination is a
    // temporary AnsiString item; an error lands on the variant's descriptor.
    void (*varToLStr)(ExprValue* variant, ExprValue* destination);
};
extern ValueFormatHooks valueFormatHooks;

// The entry point: a memory dump with M, a repeat count's items, or the value itself.
void ExprValToOutImpl(OutBuf* out, ExprValue* value, FormatSpec* format);
void ExprValToOutValue(OutBuf* out, ExprValue* value, FormatSpec* format);
void ExprValToOutRange(OutBuf* out, ExprValue* value, FormatSpec* format);
void ExprValToOutMemory(OutBuf* out, ExprValue* value, FormatSpec* format);
void FormattedDump(const FormatSpec* format, const std::uint8_t* bytes, std::int32_t length, OutBuf* out);
// An ordinal as a value of the type (enumerations by name, characters quoted).
void OutOrdAsType(OutBuf* out, std::int64_t ordinal, TypeRecord* type);

void OutErrorImpl(OutBuf* out, ExprValue* value);
void OutAddress(OutBuf* out, ExprValue* value);
// The name a debugger gives a register number (kind 1 locations).
void OutRegisterName(OutBuf* out, std::uint32_t registerNo);

// The class name behind a class address (the method table's self pointer must match); false when
// it cannot be read.
bool GetClassTypeClassName(std::uint64_t classAddress, char* out, std::int32_t outSize);
bool GetObjectInstanceClassName(std::uint64_t object, char* out, std::int32_t outSize);

// Sub-item counts of a value: fields, constants, methods or properties as the mask selects.
std::int32_t ExprItemCnt(ExprValue* value, std::uint8_t mask, int withAncestors);
std::int32_t ObjFldCnt(TypeRecord* type, std::uint8_t mask, int withAncestors);
void ExprItemCountInBase(TypeRecord* type, std::int32_t level, std::uint8_t mask, std::int32_t* first,
                         std::int32_t* count);
std::int64_t BoundedInt(std::int64_t value, std::int64_t low, std::int64_t high);

// The pointer a pointer-like value holds: its fetched cell, or the value word of a constant.
std::uint64_t PointerWord(const ExprValue& value, const TypeRecord* type);

// Installs the formatter as the evaluator's value, error and type writer.
void InstallValueFormatter();
