#include "FakeW32DllLoad.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "W32Proc.h"

namespace {

uint32_t fakeDllU32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= f.size()) std::memcpy(&v, f.data() + at, 4);
    return v;
}

}  // namespace

namespace fakew32 {

bool fakeLoadDll(FakeW32Memory& memory, const std::string& path, const std::string& name, FakeDllName form,
                 uint32_t nameArea, uint32_t tid, FakeDllLoad& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return why = "cannot read " + path, false;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto noImports = [](const std::string&, const std::string&) { return 0u; };
    if (!fakeMapImage(memory, file, noImports, out.image, why)) {
        // Loaded again: the fake never unmaps, so the same image may still lie at its base.
        const uint32_t pe = fakeDllU32(file, 0x3C), base = fakeDllU32(file, pe + 24 + 28);
        std::vector<uint8_t> mapped(0x200);
        if (file.size() < mapped.size() || !memory.peek(base, mapped.data(), mapped.size()) ||
            !std::equal(mapped.begin(), mapped.end(), file.begin()))
            return false;
        const uint32_t entry = fakeDllU32(file, pe + 24 + 16);
        out.image.base = base;
        out.image.size = fakeDllU32(file, pe + 24 + 56);
        out.image.entry = entry ? base + entry : 0;
        why.clear();
    }
    const std::string& text8 = name.empty() ? path : name;
    if (!memory.commit(nameArea, 0x2000, kvn::kW32PageReadWrite) || text8.size() > 0x1000)
        return why = "name area taken", false;
    // The pointer comes first, the name after it (two pages hold a name of 4096 bytes).
    const uint32_t text = nameArea + 0x10;
    memory.poke32(nameArea, form == FakeDllName::none ? 0 : text);
    if (form == FakeDllName::utf16) {
        char16_t* wide = kvn::natUtf8ToUtf16(text8.c_str());
        size_t n = 0;
        while (wide[n]) ++n;
        memory.poke(text, wide, 2 * (n + 1));
        delete[] wide;
    } else if (form == FakeDllName::ansi) {
        memory.poke(text, text8.c_str(), text8.size() + 1);
    }
    out.event = {};
    out.event.dwDebugEventCode = kvn::kW32LoadDllEvent;
    out.event.dwThreadId = tid;
    out.event.u.LoadDll.lpBaseOfDll = out.image.base;
    out.event.u.LoadDll.lpImageName = nameArea;
    out.event.u.LoadDll.fUnicode = form == FakeDllName::utf16 ? 1 : 0;
    return true;
}

kvn::W32DebugEvent fakeUnloadDll(uint32_t base, uint32_t tid) {
    kvn::W32DebugEvent ev{};
    ev.dwDebugEventCode = kvn::kW32UnloadDllEvent;
    ev.dwThreadId = tid;
    ev.u.UnloadDll.lpBaseOfDll = base;
    return ev;
}

}  // namespace fakew32
