// A managed module with one source file and a function Main (token 0x06000001) whose lines are
// 10 at IL 0, 11 at IL 4 and 13 at IL 9, and scripted function details: the IL map and code.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ManagedModelFixtures.h"
#include "PCntrlCodes.h"
#include "WMCClass.h"
#include "WMCNamespace.h"
#include "WMCPCntrlReply.h"

inline constexpr uint32_t managedCodeTok = 0x06000001;

inline DbkProcAddr_t managedAt(uint32_t off) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {1, managedCodeTok, off};
    return a;
}

class ManagedCodeTest : public ManagedModelTest {
protected:
    void SetUp() override {
        ManagedModelTest::SetUp();
        module = addModule(1, moduleReply(true, 2, {"a.cs"}));
        cls = appDom->rootNs->addClass("Prog", 0x02000002, module, appDom->intern("Prog"));
        func = addFunction(managedCodeTok, {10, 1, 0, 11, 1, 4, 13, 1, 9});
    }
    WMCFunction* addFunction(uint32_t tok, std::vector<uint32_t> points) {
        WMCMethodRec rec;
        rec.w[0] = tok;
        rec.w[2] = 0;
        rec.entries = std::move(points);
        return module->newFunction(cls, rec, "Main");
    }
    // The next details request answers this map (IL offset, native start, native end) over
    // nativeSize bytes of code, without IL listing.
    void scriptInfo(std::vector<std::vector<int32_t>> map, int32_t nativeSize = 36, std::vector<uint8_t> bytes = {}) {
        WMCFuncReply info;
        info.nativeSize = nativeSize;
        info.ilSize = ilCode.empty() ? 10 : int32_t(ilCode.size());
        if (!ilCode.empty()) info.il = PcBlock{info.ilSize, ilCode.data()};
        code.resize(size_t(nativeSize));
        for (size_t i = 0; i < code.size(); ++i) code[i] = i < bytes.size() ? bytes[i] : uint8_t(0xA0 + i);
        info.native = PcBlock{nativeSize, code.data()};
        for (const auto& m : map) {
            WMCNamedWords item;
            for (size_t i = 0; i < 3; ++i) item.w[i] = uint32_t(m[i]);
            info.map.push_back(item);
        }
        p->client.script(info);
        if (ilLines.empty() && !emptyListing) {
            p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
        } else {
            WMCILDisReply dis;
            for (const auto& [off, text] : ilLines) dis.lines.push_back(WMCILLine{off, text});
            p->client.script(dis);
        }
    }
    void scriptStandardMap() { scriptInfo({{0, 5, 12}, {-2, 0, 5}, {4, 12, 20}, {9, 20, 31}, {-3, 31, 36}}); }

    WMCModule* module = nullptr;
    WMCClass* cls = nullptr;
    WMCFunction* func = nullptr;
    std::vector<uint8_t> code;                              // the native code the details carry: 0xA0 + offset
    std::vector<uint8_t> ilCode;                            // the IL code they carry, when set
    std::vector<std::pair<uint32_t, const char*>> ilLines;  // the IL listing's lines, when set
    bool emptyListing = false;                              // a listing is answered, without lines
};
