#pragma once
// The package files the library keeps open: those of the package list in force and of every
// compile state kept aside.

// Closes them, each marked closed; the library's package-file closer at the end of every compile.
void ClosePackageFilesDLL();
