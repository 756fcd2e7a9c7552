// What an image file is, as far as routing needs to know: not an image, a plain PE image, or a
// managed image (with its entry-point token when the runtime header names one).
#pragma once

#include <cstdint>

enum ExeHdrKind : int {
    ExeHdr_NONE = 0,
    ExeHdr_PE = 1,
    ExeHdr_MANAGED = 5,
};

// entryTok receives the runtime header's entry-point token, 0 when it has none.
int scanExeHdr(const char* path, uint32_t* entryTok);
