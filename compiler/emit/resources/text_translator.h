#pragma once
// The outside text translator: when it loads, every resource file the resource linker reads goes
// through it, so that resource files stored as text reach the linker in the form it reads.

#include "resource_linker_interface.h"

#ifdef QX_TARGET_X86
constexpr char kTranslatorLibrary[] = "SODRAK250";
#else
constexpr char kTranslatorLibrary[] = "SODRAK220";
#endif

// Internal errors (tag "XL").
enum : int {
    kXLRunTimeContext = 1501,
    kXLWrongVersion = 1502,
};

extern XLatCallbackTable XLatCallbacks;
extern bool ResTranslatorLoaded;
// The next message of the resource linker is preceded by the warning that the translator is missing.
extern bool ResTranslatorLoadErrorMessage;

// Whether the compiler serves as the debugger's evaluator (no translator then).
bool InResourceRunTimeContext();
// Clears the warning flag and loads the translator unless it is loaded (or the compiler evaluates);
// a translator that cannot be loaded sets the warning flag.
void LoadTextTranslator();
void UnloadTextTranslator();
// 1 when the translator loaded and filled the table (interface version 10), else 0.
int LoadTranslator(XLatCallbackTable* table);
void UnloadTranslator();
