// Runtime types written as signature bytes, and the texts' names read through a metadata importer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "FakeCom.h"
#include "FormatCorDebugType.h"
#include "ILDis.h"
#include "IlText.h"
#include "ImportMetaNames.h"
#include "SigFormat.h"
#include "StringPool.h"
#include "StubInterfaces.h"

namespace {

struct RtTypeClass : FakeCom<ICorDebugClass> {
    explicit RtTypeClass(mdTypeDef t) : FakeCom<ICorDebugClass>(IID_IUnknown), token(t) {}
    HRESULT STDMETHODCALLTYPE GetModule(ICorDebugModule**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetToken(mdTypeDef* t) override {
        *t = token;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStaticFieldValue(mdFieldDef, ICorDebugFrame*, ICorDebugValue**) override {
        return E_NOTIMPL;
    }
    mdTypeDef token;
};

struct RtType;

struct RtTypeEnum : FakeCom<ICorDebugTypeEnum> {
    explicit RtTypeEnum(std::vector<RtType*> p) : FakeCom<ICorDebugTypeEnum>(IID_IUnknown), params(std::move(p)) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorDebugEnum**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* n) override {
        *n = ULONG(params.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ICorDebugType** out, ULONG* fetched) override;
    std::vector<RtType*> params;
};

struct RtType : FakeCom<ICorDebugType> {
    RtType(int32_t et, mdTypeDef token = 0, std::vector<RtType*> params = {})
        : FakeCom<ICorDebugType>(IID_IUnknown), elementType(et), cls(token), paramEnum(std::move(params)) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* et) override {
        *et = elementType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClass(ICorDebugClass** out) override {
        cls.AddRef();
        *out = &cls;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumerateTypeParameters(ICorDebugTypeEnum** out) override {
        paramEnum.AddRef();
        *out = &paramEnum;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFirstTypeParameter(ICorDebugType** out) override {
        if (paramEnum.params.empty()) return E_FAIL;
        paramEnum.params[0]->AddRef();
        *out = paramEnum.params[0];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBase(ICorDebugType**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStaticFieldValue(mdFieldDef, ICorDebugFrame*, ICorDebugValue**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRank(ULONG32*) override { return E_NOTIMPL; }
    int32_t elementType;
    RtTypeClass cls;
    RtTypeEnum paramEnum;
};

HRESULT RtTypeEnum::Next(ULONG count, ICorDebugType** out, ULONG* fetched) {
    ULONG n = 0;
    for (; n < count && n < params.size(); ++n) {
        params[n]->AddRef();
        out[n] = params[n];
    }
    *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

std::vector<uint8_t> rtTypeBytes(RtType& t) {
    rellisten::SigByteBuffer b;
    b.capacity = 1;  // grows by doubling
    b.data = static_cast<uint8_t*>(std::malloc(b.capacity));
    rellisten::formatCorDebugType(&t, b);
    std::vector<uint8_t> bytes(b.data, b.data + b.length);
    std::free(b.data);
    return bytes;
}

TEST(FormatCorDebugType, BasicTypesClassesValueTypesAndInstances) {
    RtType i4(0x08), str(0x0E), ptr(0x0F), nativeInt(0x18);
    RtType point(0x11, 0x02000004);
    RtType listRef(0x12, 0x01000203);
    RtType box(0x12, 0x02000002, {&i4});
    RtType pair(0x11, 0x02000003, {&str, &box});
    const struct {
        RtType* type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {&i4, {0x08}},
        {&str, {0x0E}},
        {&nativeInt, {0x18}},
        {&ptr, {}},
        {&point, {0x11, 0x10}},
        {&listRef, {0x12, 0x88, 0x0D}},  // TypeRef row 0x203, tag 1, two bytes compressed
        {&box, {0x15, 0x12, 0x08, 0x01, 0x08}},
        {&pair, {0x15, 0x11, 0x0C, 0x02, 0x0E, 0x15, 0x12, 0x08, 0x01, 0x08}},
    };
    for (const auto& c : cases) EXPECT_EQ(rtTypeBytes(*c.type), c.bytes);
    // Every reference taken on the way is given back.
    for (RtType* t : {&i4, &str, &box, &pair, &point}) {
        EXPECT_EQ(t->refs, 1);
        EXPECT_EQ(t->cls.refs, 1);
        EXPECT_EQ(t->paramEnum.refs, 1);
    }
    // The bytes read back as the same type.
    std::vector<uint8_t> sig = rtTypeBytes(box);
    struct : rellisten::ClrMetaNames {
        bool nameFromToken(uint32_t token, std::string& name) override {
            name = token == 0x02000002 ? "Box" : "?";
            return true;
        }
        bool memberRefProps(uint32_t, std::string&, const uint8_t*&, uint32_t&) override { return false; }
        bool userString(uint32_t, std::u16string&, uint32_t) override { return false; }
        bool enclosingClass(uint32_t, uint32_t&) override { return false; }
        bool typeSpecSig(uint32_t, const uint8_t*&, uint32_t&) override { return false; }
        bool moduleRefName(uint32_t, std::string&) override { return false; }
    } names;
    rellisten::SigFormat text(rellisten::SigFormat::SingleType, &names, sig.data(), uint32_t(sig.size()), nullptr);
    EXPECT_STREQ(text.getBuf(), "Box<Int32>");
}

TEST(FormatCorDebugType, AddBytesDoublesItsRoom) {
    rellisten::SigByteBuffer b;
    b.capacity = 64;
    b.data = static_cast<uint8_t*>(std::malloc(b.capacity));
    std::vector<uint8_t> chunk(100, 0xAB);
    ASSERT_TRUE(rellisten::addBytes(b, chunk.data(), 63));
    EXPECT_EQ(b.capacity, 64u);
    ASSERT_TRUE(rellisten::addBytes(b, chunk.data(), 1));
    EXPECT_EQ(b.capacity, 128u);
    ASSERT_TRUE(rellisten::addBytes(b, chunk.data(), 100));
    EXPECT_EQ(b.capacity, 256u);
    EXPECT_EQ(b.length, 164u);
    std::free(b.data);
}

// An importer that answers the six lookups from fixed values.
struct RtTextImport : StubIMetaDataImport {
    HRESULT STDMETHODCALLTYPE GetNameFromToken(mdToken t, const char** name) override {
        if (t != 0x02000002) return E_FAIL;
        *name = "Box";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                                PCCOR_SIGNATURE* sig, ULONG* sigSize) override {
        if (mr != 0x0A000001) return E_FAIL;
        *parent = 0x01000001;
        wcsncpy(name, L"Tw\u00e9ce", size);
        *length = 6;
        *sig = twiceSig;
        *sigSize = sizeof twiceSig;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUserString(mdToken t, LPWSTR text, ULONG size, ULONG* length) override {
        std::wstring s = t == 0x70000001 ? L"a\"b\n" : std::wstring(300, L'z');
        *length = ULONG(s.size());
        std::memcpy(text, s.data(), sizeof(wchar_t) * std::min<size_t>(size, s.size()));
        return s.size() > size ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) override {
        if (nested != 0x02000005) return E_FAIL;  // the runtime's answer for a type that is not nested
        *enclosing = 0x02000003;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeSpecFromToken(mdToken, PCCOR_SIGNATURE* sig, ULONG* size) override {
        *sig = specSig;
        *size = sizeof specSig;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetModuleRefProps(mdToken, LPWSTR name, ULONG size, ULONG* length) override {
        wcsncpy(name, L"kernel32", size);
        *length = 9;
        return S_OK;
    }
    static constexpr uint8_t twiceSig[] = {0x00, 0x01, 0x08, 0x08};
    static constexpr uint8_t specSig[] = {0x1D, 0x08};
};

struct RtListing : rellisten::IlDisLines {
    std::vector<std::string> lines;
    void setCount(uint32_t) override {}
    void addLine(uint32_t, const char* text) override { lines.push_back(text); }
};

TEST(ImportMetaNames, ListingThroughTheRuntimesImporter) {
    RtTextImport import;
    rellisten::ImportMetaNames names(&import);
    const uint8_t code[] = {0x28, 0x01, 0, 0,    0x0A, 0x72, 0x01, 0, 0, 0x70, 0x72,
                            0x02, 0,    0, 0x70, 0x26, 0xD0, 0x01, 0, 0, 0x1B, 0x2A};
    RtListing out;
    StringPool pool;
    rellisten::ILDis(code, sizeof code, &names, &out, pool);
    ASSERT_EQ(out.lines.size(), 6u);
    EXPECT_EQ(out.lines[0],
              "IL_0000:\tcall <InlineMethod>int32 Tw\xC3\xA9"
              "ce(int32)");
    EXPECT_EQ(out.lines[1], "IL_0005:\tldstr InlineString(0x70000001) \"a\\\"b\\n\" ");
    // At most 255 units of a longer string, then the line is cut at 127 characters.
    EXPECT_EQ(out.lines[2].size(), 127u);
    EXPECT_EQ(out.lines[2].substr(0, 42), "IL_000A:\tldstr InlineString(0x70000002) \"z");

    rellisten::IlSigText t;
    t.import = &names;
    rellisten::printToken(t, 0x02000005);
    t.text += ' ';
    rellisten::printToken(t, 0x1A000001);
    t.text += ' ';
    rellisten::printToken(t, 0x1B000001);
    EXPECT_EQ(t.text, "$TD$3/$TD$5 [.module kernel32] int32[]");

    const uint8_t boxSig[] = {0x12, 0x08};
    rellisten::SigFormat box(rellisten::SigFormat::SingleType, &names, boxSig, sizeof boxSig, nullptr);
    EXPECT_STREQ(box.getBuf(), "Box");
}

}  // namespace
