#pragma once
// Loading the outside libraries the compiler binds resources with. Each is loaded by its full path
// in the compiler library's own directory, never by bare name: a library of that name planted in
// the current directory or along the path is not run. Tests put a loader of their own in place.

#include <string>

struct OutsideLibraryLoader {
    // The module of the file at the path, or null.
    void* (*load)(const char* path);
    // The module's entry point of that name, or null.
    void* (*entry)(void* module, const char* name);
    void (*release)(void* module);
};
// The loader in use: at first the system's.
extern OutsideLibraryLoader outsideLibraryLoader;
// The system's loader on Windows; elsewhere one that loads nothing.
extern const OutsideLibraryLoader systemLibraryLoader;

// The compiler library's directory with its trailing separator (empty when unknown).
std::string CompilerLibraryDirectory();
// The library of that file name in the compiler library's directory, or null.
void* LoadOutsideLibrary(const char* name);
