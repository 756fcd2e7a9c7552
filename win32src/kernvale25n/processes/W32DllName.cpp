#include "W32DllName.h"

#include <string>

#include "DbkTrace.h"
#include "W32Proc.h"

namespace kvn {

uint32_t readLoadDllName(NatDebugApi& api, NatHandle process, const W32LoadDllInfo& dll,
                         char (&name)[kW32ImageNameSize]) {
    name[0] = '\0';
    uint32_t namePtr = 0;
    size_t got = 0;
    if (!api.readProcessMemory(process, dll.lpImageName, &namePtr, 4, &got) || got < 4) namePtr = 0;
    int strCount = 0;
    if (namePtr) {
        if (dll.fUnicode) {
            // Two bytes at a time, as many characters as the buffer holds in UTF-16.
            std::u16string wide;
            char16_t c = 0;
            while (wide.size() < kW32ImageNameSize / 2 - 1 &&
                   api.readProcessMemory(process, namePtr + 2 * wide.size(), &c, 2, &got) && got == 2 && c)
                wide.push_back(c);
            strCount = int(wide.size());
            natUtf16ToUtf8(wide.c_str(), name, kW32ImageNameSize);
        } else {
            char c = 0;
            while (strCount < int(kW32ImageNameSize) - 1 &&
                   api.readProcessMemory(process, namePtr + uint32_t(strCount), &c, 1, &got) && got == 1 && c)
                name[strCount++] = c;
            name[strCount] = '\0';
        }
    }
    if (dbkDebugEnabled)
        dbkOds(" uniRC %d strCount %d imageName(0x%x)<%s> base 0x%x fUnicode %d", int(namePtr != 0), strCount,
               unsigned(namePtr), name, unsigned(dll.lpBaseOfDll), int(dll.fUnicode));
    return namePtr;
}

}  // namespace kvn
