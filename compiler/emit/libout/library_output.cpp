// The library output entry points of this build.

#include "library_output.h"

#include "compile_context.h"
#include "compile_engine.h"
#include "header_file.h"
#include "options.h"

namespace {

// compOptions.objOutput: C or C++ objects (-J, -JP), C++ package libraries (-JL).
constexpr std::uint8_t kObjOutputObjects = 0x03;
constexpr std::uint8_t kObjOutputPackageLibrary = 0x20;

}  // namespace

void GenImportLibrary(UnitRecord*) {}

void GenLibRspFile() {}

void GenLibFile(UnitRecord* unit, const char* outputName) {
    GenLibRspFile();
    GenHeaderFile(unit, outputName);
}

void WritePackageLibraryOutput(UnitRecord* unit) {
    std::uint8_t output = compOptions.objOutput;
    if ((output & kObjOutputObjects) && !(output & kObjOutputPackageLibrary)) {
        CompileContext* context = FindCompileContext(unit);
        const char* source = context ? (context->sourcePath ? context->sourcePath : context->sourceName) : nullptr;
        GenLibRspFile();
        if (source) GenHeaderFile(unit, source);
    }
    if (output) GenImportLibrary(unit);
}

void InstallLibraryOutput() { compileEngineServices.writePackageHeaders = WritePackageLibraryOutput; }
