// The event lParam packing of the process-control protocol (the names of its codes are in DbkNames).
#include "PCntrlCodes.h"

uint32_t packOsEvLParam(uint32_t kind, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId) {
    return (kind & 0x1Fu) << 27 | (dbkPId & 0x1FFu) << 18 | (appDomId & 0xFFu) << 10 | (dbkTId & 0x3FFu);
}

void unpackOsEvLParam(uint32_t lParam, uint32_t* kind, uint32_t* dbkPId, uint32_t* appDomId, uint32_t* dbkTId) {
    *kind = lParam >> 27;
    *dbkPId = (lParam >> 18) & 0x1FFu;
    *appDomId = (lParam >> 10) & 0xFFu;
    *dbkTId = lParam & 0x3FFu;
}
