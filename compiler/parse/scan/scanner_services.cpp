// The scanner's hooks into the code emitter and the unit manager, with their answers when none
// is installed.

#include "scanner_services.h"

ScannerServices scannerServices = {};

void ResetScannerServices() { scannerServices = {}; }

void GenCorrEntry(std::int32_t srcLineBase, std::int32_t count, std::int32_t fileIndex) {
    if (scannerServices.genCorrEntry) scannerServices.genCorrEntry(srcLineBase, count, fileIndex);
}

std::uint32_t CurrentCodeSize() { return scannerServices.codeSize ? scannerServices.codeSize() : 0; }

std::int32_t AttachDepFile2(int kind, int found, const char* name, const char* path) {
    return scannerServices.attachDepFile2 ? scannerServices.attachDepFile2(kind, found, name, path) : -1;
}
