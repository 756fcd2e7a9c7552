#include "AsmNearestName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Appends pieces to a buffer, each cut to the room left before the terminator.
class BoundedText {
public:
    BoundedText(char* buf, int32_t bufLen) : buf_(buf), cap_(size_t(bufLen) - 1) { buf_[0] = '\0'; }
    size_t room() const { return cap_ - used_; }
    void put(const char* text, size_t len) {
        len = std::min(len, room());
        std::memcpy(buf_ + used_, text, len);
        used_ += len;
        buf_[used_] = '\0';
    }
    void put(const char* text) { put(text, std::strlen(text)); }

private:
    char* buf_;
    size_t cap_;
    size_t used_ = 0;
};

}  // namespace

int32_t formatNearestExportName(const char* module, const char* symbol, uint32_t distance, char* buf, int32_t bufLen) {
    BoundedText out(buf, bufLen);
    const size_t symLen = std::strlen(symbol);
    const size_t modLen = module ? std::strlen(module) : 0;
    if (out.room() >= symLen && modLen > 0 && modLen + 1 + symLen <= out.room()) {
        out.put(module, modLen);
        if (out.room() > 0) out.put(".");
    }
    if (distance == 0) {
        out.put(symbol, symLen);
        return 1;
    }
    char digits[33];
    const size_t distLen = size_t(std::snprintf(digits, sizeof digits, "%x", unsigned(distance)));
    if (out.room() < symLen + distLen + 5) {
        // A name shorter than the cut keeps nothing of itself, only the mark.
        const size_t keep = symLen > 8 + distLen ? symLen - 8 - distLen : 0;
        out.put(symbol, keep);
        out.put("...");
    } else {
        out.put(symbol, symLen);
    }
    out.put(" + 0x");
    out.put(digits, distLen);
    return 1;
}
