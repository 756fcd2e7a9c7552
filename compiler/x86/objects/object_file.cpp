// The unit's object file: its name, its creation and the step of the compile driver.

#include <cstdlib>

#include "compile_engine.h"
#include "diagnostics.h"
#include "file_names.h"
#include "header_file.h"
#include "omf_module.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "options.h"
#include "utf8_files.h"

namespace omf {

namespace {

constexpr std::int32_t kMsgCannotCreate = ErrId(121);  // F2039
constexpr std::size_t kStreamBuffer = 16384;
constexpr std::uint8_t kObjectFiles = 0x03;

char* streamBuffer = nullptr;

}  // namespace

void MakeObjFileName(const char* name, const char* extension) {
    char directory[260];
    char bare[260];
    if (compOptions.objOutputDir[0])
        FnStrMaxCpy(directory, compOptions.objOutputDir, sizeof directory);
    else
        FnSepDir(name, directory);
    FnSepName(name, bare);
    FnMerge(outputName, directory, bare, extension);
}

std::FILE* CreateObjOutputFile(const char* name, const char* extension) {
    MakeObjFileName(name, extension);
    std::FILE* stream = ufopen(outputName, "wb");
    if (!stream) Fatal(kMsgCannotCreate, outputName);
    if (!streamBuffer) streamBuffer = static_cast<char*>(std::malloc(kStreamBuffer));
    if (streamBuffer) std::setvbuf(stream, streamBuffer, _IOFBF, kStreamBuffer);
    return stream;
}

void GenObjFile(UnitRecord* unit, const char* name) {
    if (compOptions.featureFlags & kFeatureHpp) GenHeaderFile(unit, name);
    if (compOptions.switches['E' - 'A']) return;
    std::FILE* stream = CreateObjOutputFile(name, ".obj");
    libraryMode = false;
    try {
        WriteObjModule(stream, unit);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    if (std::fclose(stream) != 0) Fatal(ErrId(124), outputName);
}

}  // namespace omf

void InstallObjectFileOutput() {
    compileEngineServices.writeObjectFile = [](UnitRecord* unit, const char* outputName) {
        if (compOptions.objOutput & omf::kObjectFiles) omf::GenObjFile(unit, outputName);
    };
}
