// A DLL loaded into the fake debuggee as the loader does it: its file mapped at its preferred base,
// and its load event, whose name pointer leads to the path as UTF-16 or as bytes, or is missing.
#pragma once

#include <cstdint>
#include <string>

#include "FakeW32Image.h"
#include "FakeW32Memory.h"
#include "NatDebugApi.h"

namespace fakew32 {

enum class FakeDllName { utf16, ansi, none };

struct FakeDllLoad {
    FakeImage image;
    kvn::W32DebugEvent event{};
};

// Maps the file (it imports nothing; one the fake still holds at its base is taken as it is) and
// makes the event of thread tid; the name pointer and the name (the path when empty) lie in a page
// of their own at nameArea. False with why when the file cannot be mapped.
bool fakeLoadDll(FakeW32Memory& memory, const std::string& path, const std::string& name, FakeDllName form,
                 uint32_t nameArea, uint32_t tid, FakeDllLoad& out, std::string& why);

// The unload event of the DLL at base.
kvn::W32DebugEvent fakeUnloadDll(uint32_t base, uint32_t tid);

}  // namespace fakew32
