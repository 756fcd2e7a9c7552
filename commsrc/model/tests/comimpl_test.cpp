// The object base, the client release and the class factory over a small class table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbkClassFactory.h"
#include "DbkGuid.h"
#include "DbkInterfaces.h"

namespace {

// Filled by recordAssertion and searched by reported(). SetUp empties it, so a test sees just the
// assertions raised since its own start.
std::vector<std::string> assertions;

// Keeps the text and returns instead of stopping, so the code that raised the assertion runs on
// and a test can also check what happens after the fault.
DbkMsgBtn_t recordAssertion(const char*, const char* text, const char*, uint32_t) {
    assertions.push_back(text);
    return DbkMsgBtn_YES;
}

// Looks for the condition together with its surrounding quotes, so a fragment does not match:
// reported("refc == 0") is true for a text holding "refc == 0" in quotes, but not for one where
// those words are part of a longer quoted condition.
bool reported(const std::string& cond) {
    for (const std::string& a : assertions)
        if (a.find("\"" + cond + "\"") != std::string::npos) return true;
    return false;
}

class ComTest : public ::testing::Test {
protected:
    // The old hook has to be saved before it is replaced, as TearDown puts it back. The baseline
    // lets each test count relative to objects that were already alive when it began.
    void SetUp() override {
        assertions.clear();
        saved = dbkDebugMsg;
        dbkDebugMsg = recordAssertion;
        baseline = DbkCom::activeComponents();
    }
    // Every test has to release what it creates, including on its error paths: one object left
    // over makes the count differ from the baseline and fails the test here.
    void TearDown() override {
        dbkDebugMsg = saved;
        EXPECT_EQ(DbkCom::activeComponents(), baseline) << "a kernel object leaked";
    }
    dbkDebugMsgFunc saved = nullptr;
    uint32_t baseline = 0;
};

// Counts runs of ~Iter, which includes FailingInit objects. SetUp does not reset it, so a test
// that reads it sets it to 0 first.
int destroyed = 0;

// A kernel object with one interface.
class Iter : public IDbkIterator, public DbkCom {
public:
    // A null outer makes a standalone object; otherwise DbkCom gets the controlling unknown that
    // the interfaces delegate to.
    explicit Iter(IUnknown* outer = nullptr) : DbkCom(outer) {}
    ~Iter() override { ++destroyed; }
    DBK_COM_IUNKNOWN
    void* qi(REFIID iid) override {
        // The cast happens before the conversion to void*, because the client casts the void*
        // straight back to IDbkIterator*. A null result is what QueryInterface turns into
        // E_NOINTERFACE.
        return IsEqualIID(iid, IID_IDbkIterator) ? static_cast<IDbkIterator*>(this) : nullptr;
    }
    HRESULT DBK_CALL skip(int32_t) override { return S_OK; }
};

class FailingInit : public Iter {
public:
    // createFailing itself returns S_OK, so the E_FAIL a client sees can come only from this step,
    // which runs once the object already exists and must be destroyed again.
    HRESULT Init() override { return E_FAIL; }
};

// A client object that is not a kernel object.
class Foreign : public IUnknown {
public:
    // Refuses every interface, so ReleaseDbkIntf has no way to recognize a kernel object behind
    // it.
    HRESULT DBK_CALL QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    // Counts but does not delete, which lets the tests keep a Foreign on the stack and read refs
    // afterwards.
    ULONG DBK_CALL Release() override { return --refs; }
    ULONG refs = 1;
};

constexpr CLSID CLSID_Iter = dbkGuid("11111111-2222-3333-4444-555555555555");
constexpr CLSID CLSID_Failing = dbkGuid("11111111-2222-3333-4444-666666666666");
// Deliberately absent from entries, to reach the class-not-available answer.
constexpr CLSID CLSID_Missing = dbkGuid("11111111-2222-3333-4444-777777777777");

HRESULT createIter(IUnknown* outer, DbkCom** out) {
    *out = new Iter(outer);
    return S_OK;
}
HRESULT createFailing(IUnknown*, DbkCom** out) {
    *out = new FailingInit;
    return S_OK;
}

// The rows hold the addresses of the class ids, so those must outlive the table. The second row
// has null in both places where the first has its ProgID strings.
const DbkClassEntry entries[] = {
    {&CLSID_Iter, createIter, "iterator", "Test.Iter.1", "Test.Iter", false},
    {&CLSID_Failing, createFailing, "failing", nullptr, nullptr, true},
};
// The count is written by hand and must follow the number of rows in entries.
const DbkClassTable table = {entries, 2};

// The factory comes with one reference, which the caller has to release. A failed lookup is
// recorded as a test failure, but the function still returns whatever is in out.
IClassFactory* factoryFor(REFCLSID clsid) {
    void* out = nullptr;
    EXPECT_EQ(DbkCFactory::GetClassObject(table, clsid, IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory*>(out);
}

// Follows the count through a whole life: 1 after new, 2 and 3 after the two successful queries,
// unchanged by the refused one, then 2, 1 and 0 as the references go. The destructor must run at 0
// and not before.
TEST_F(ComTest, ObjectLivesUntilItsLastRelease) {
    destroyed = 0;
    Iter* obj = new Iter;
    EXPECT_EQ(obj->refCount(), 1u);
    EXPECT_EQ(DbkCom::activeComponents(), baseline + 1);
    void* unk = nullptr;
    ASSERT_EQ(obj->QueryInterface(IID_IUnknown, &unk), S_OK);
    // IUnknown is answered with the inner unknown, yet its reference lands in the same count as
    // those taken through IDbkIterator.
    EXPECT_EQ(unk, obj->innerUnknown());
    void* itf = nullptr;
    ASSERT_EQ(obj->QueryInterface(IID_IDbkIterator, &itf), S_OK);
    EXPECT_EQ(itf, static_cast<IDbkIterator*>(obj));
    EXPECT_EQ(obj->refCount(), 3u);
    // Starts non-null so that the null check below proves the failed query cleared it.
    void* none = obj;
    EXPECT_EQ(obj->QueryInterface(IID_IDbkSession, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(unk)->Release(), 2u);
    EXPECT_EQ(static_cast<IDbkIterator*>(itf)->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(static_cast<IDbkIterator*>(obj)->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(assertions.empty());
}

// The extra AddRef makes the count 2. The first DbkRelease marks the object orphaned and leaves 1;
// the second finds the mark already set, reports it, and still takes the count to 0, which
// destroys the object.
TEST_F(ComTest, DbkReleaseOrphansAndDropsTheClientsReference) {
    destroyed = 0;
    Iter* obj = new Iter;
    static_cast<IDbkIterator*>(obj)->AddRef();  // the kernel's own reference
    obj->DbkRelease();
    EXPECT_TRUE(obj->orphaned());
    EXPECT_EQ(obj->refCount(), 1u);
    EXPECT_TRUE(assertions.empty());
    obj->DbkRelease();  // a second client release is a fault, reported, and still releases
    EXPECT_TRUE(reported("!_orphaned"));
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComTest, ReleaseDbkIntfFindsTheObjectBehindAnyInterface) {
    destroyed = 0;
    Iter* obj = new Iter;
    IDbkIterator* itf = obj;
    ReleaseDbkIntf(itf);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(assertions.empty());

    ReleaseDbkIntf(nullptr);
    EXPECT_TRUE(reported("(!\"NULL interface passed to ReleaseDbkIntf!\")"));
    Foreign foreign;
    ReleaseDbkIntf(&foreign);
    EXPECT_TRUE(reported("(!\"Unrecognized interface passed to ReleaseDbkIntf!\")"));
    // The unrecognized object keeps its reference: the call reports it and does not release it.
    EXPECT_EQ(foreign.refs, 1u);
}

// The object is deleted with its count still 1, so the destructor finds both the count and the
// magic marker in the wrong state. Deletion completes all the same, and TearDown sees the count of
// live objects back at its baseline.
TEST_F(ComTest, DeletionWithoutTheLastReleaseIsReported) {
    Iter* obj = new Iter;
    delete obj;
    EXPECT_TRUE(reported("refc == 0"));
    EXPECT_TRUE(reported("memcmp(magic, UNK2, sizeof(magic)) == 0"));
}

TEST_F(ComTest, ClassObjectAnswersByInterfaceThenClass) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DbkCFactory::GetClassObject(table, CLSID_Iter, IID_IDbkSession, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DbkCFactory::GetClassObject(table, CLSID_Missing, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    // Wrong in both respects, and the interface error wins: the interface id is checked before the
    // class is looked up.
    EXPECT_EQ(DbkCFactory::GetClassObject(table, CLSID_Missing, IID_IDbkProc, &out), E_NOINTERFACE);
    ASSERT_EQ(DbkCFactory::GetClassObject(table, CLSID_Iter, IID_IUnknown, &out), S_OK);
    IClassFactory* factory = static_cast<IClassFactory*>(out);
    // The factory's count runs 1, 2, 1, then 2 with the query for IClassFactory and 1 after its
    // release. The refused query adds nothing, so the final Release returns 0.
    EXPECT_EQ(factory->AddRef(), 2u);  // handed out with one reference
    EXPECT_EQ(factory->Release(), 1u);
    void* cf = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, &cf), S_OK);
    EXPECT_EQ(cf, factory);
    factory->Release();
    void* none = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IDbkIterator, &none), E_NOINTERFACE);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ComTest, FactoryCreatesWithOneReferenceForTheClient) {
    destroyed = 0;
    IClassFactory* factory = factoryFor(CLSID_Iter);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDbkIterator, &out), S_OK);
    IDbkIterator* itf = static_cast<IDbkIterator*>(out);
    EXPECT_EQ(itf->AddRef(), 2u);
    EXPECT_EQ(itf->Release(), 1u);
    EXPECT_EQ(itf->Release(), 0u);
    EXPECT_EQ(destroyed, 1);

    // An interface the class does not offer: the new object goes again.
    out = reinterpret_cast<void*>(1);
    // destroyed moves from 1 to 2, which shows that the object is created first and dropped when
    // its query fails.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDbkSession, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(destroyed, 2);
    factory->Release();
}

TEST_F(ComTest, FactoryRefusesAggregationExceptForTheInnerUnknown) {
    destroyed = 0;
    IClassFactory* factory = factoryFor(CLSID_Iter);
    Foreign outer;
    void* out = reinterpret_cast<void*>(1);
    // An outer object is accepted only with a request for IUnknown. This is decided before the
    // create function runs, hence destroyed stays 0.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDbkIterator, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(destroyed, 0);  // nothing was made

    // Asking for IUnknown, the outer object gets the inner unknown; the object's interfaces
    // then delegate to the outer object.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &out), S_OK);
    IUnknown* inner = static_cast<IUnknown*>(out);
    // Read after creation, so the checks below hold whatever creation itself did to the outer
    // count.
    ULONG before = outer.refs;
    void* itf = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IDbkIterator, &itf), S_OK);
    EXPECT_EQ(outer.refs, before + 1);  // counted on the controlling unknown
    static_cast<IDbkIterator*>(itf)->Release();
    EXPECT_EQ(outer.refs, before);
    // The interface reference was counted on the outer object, so the inner unknown still has just
    // its first one and this release ends the object.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    factory->Release();
}

TEST_F(ComTest, FailedInitDestroysTheNewObject) {
    destroyed = 0;
    IClassFactory* factory = factoryFor(CLSID_Failing);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDbkIterator, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(destroyed, 1);
    factory->Release();
}

// Each refusal must leave no reference and no object behind. For CreateInstance that shows in
// TearDown, where an object made and forgotten would raise the count above the baseline.
TEST_F(ComTest, NullOutPointersAreRefusedWithoutCounting) {
    Iter* obj = new Iter;
    EXPECT_EQ(obj->QueryInterface(IID_IDbkIterator, nullptr), E_POINTER);
    EXPECT_EQ(obj->refCount(), 1u);
    EXPECT_EQ(DbkCFactory::GetClassObject(table, CLSID_Iter, IID_IClassFactory, nullptr), E_POINTER);
    IClassFactory* factory = factoryFor(CLSID_Iter);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDbkIterator, nullptr), E_POINTER);
    factory->Release();
    static_cast<IDbkIterator*>(obj)->Release();
}

TEST_F(ComTest, CanUnloadNowFollowsObjectsAndLocks) {
    // The answers below depend on the absolute count, not on the baseline, so an object still
    // alive from elsewhere would spoil them.
    ASSERT_EQ(DbkCom::activeComponents(), 0u);
    IClassFactory* factory = factoryFor(CLSID_Iter);
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_OK);  // a factory alone does not hold the library
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDbkIterator, &out), S_OK);
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_FALSE);
    static_cast<IDbkIterator*>(out)->Release();
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_OK);
    // Locks are counted, not flagged: after two locks, one unlock still leaves S_FALSE and the
    // second brings S_OK.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(DbkCFactory::CanUnloadNow(), S_OK);
    factory->Release();
}

}  // namespace
