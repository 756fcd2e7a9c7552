// Registers the stand-in runtime library as the server of the symbol binder's classes and of the
// process publisher in the
// registry the test programs see (the test prefix's), so that creating a binder in process loads it.
#pragma once

#include <string>

bool registerStandInClasses(const std::string& libraryPath);
void unregisterStandInClasses();
