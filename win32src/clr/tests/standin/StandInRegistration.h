// Registers the stand-in runtime library as the server of the symbol binder's classes, of the
// process publisher and of the metadata dispenser in the the test programs see (the test prefix's), so that creating a
// binder in process loads it.
#pragma once

#include <windows.h>

#include <string>

bool registerStandInClasses(const std::string& libraryPath);
void unregisterStandInClasses();
// Takes one class away again (a test of a runtime without it).
void unregisterStandInClass(const CLSID& cls);
