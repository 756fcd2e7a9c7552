#pragma once
// What a package compiled for C or C++ use (-J, -JP, -JL) gets besides its image. This build
// writes the package's C++ header only: its import library, librarian response file and static
// library entry points exist so that the compile driver runs the same steps in every build.

struct UnitRecord;

// The package's import library: none in this build.
void GenImportLibrary(UnitRecord* unit);
// The librarian's response file: none in this build.
void GenLibRspFile();
// The static library: in this build the response-file step, then the unit's C++ header.
void GenLibFile(UnitRecord* unit, const char* outputName);

// The compile driver's step for a finished package: GenLibRspFile and GenHeaderFile under -J or -JP
// without -JL, GenImportLibrary under any of the three.
void WritePackageLibraryOutput(UnitRecord* unit);
void InstallLibraryOutput();
