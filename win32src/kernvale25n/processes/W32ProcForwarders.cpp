// A forwarded export of a native module: its forwarding text read from the debuggee and resolved
// among the process's loaded images.
#include <cstdint>
#include <string>
#include <vector>

#include "DbkList.h"
#include "ForwarderTarget.h"
#include "PEFile.h"
#include "W32Proc.h"

namespace kvn {

uint32_t W32Proc::resolveForwarder(uint32_t addr) {
    // The client's read: the text shows the bytes any planted breakpoint replaced.
    const PE64MemoryReader reader = [this](uint64_t address, void* buf, int32_t count) -> int32_t {
        int32_t got = 0;
        if (address > UINT32_MAX || getMem(uint32_t(address), count, static_cast<uint8_t*>(buf), &got) != S_OK)
            return 0;
        return got;
    };
    std::string text;
    if (!readForwarderText(reader, addr, text)) return 0;
    std::vector<PEFile*> images;
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        if (auto* pe = dynamic_cast<PEFile*>(exe)) images.push_back(pe);
    const uint64_t target = forwarderTarget(text, images);
    return target <= UINT32_MAX ? uint32_t(target) : 0;
}

}  // namespace kvn
