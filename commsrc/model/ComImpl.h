// The reference-counted object base of every kernel object, and the client's release.
//
// A kernel class derives from its interface(s) and from DbkCom, forwards the three IUnknown
// methods of its interfaces to DbkCom (DBK_COM_IUNKNOWN does that) and answers its interface
// ids in qi. The object starts with one reference; the release that brings the count to 0
// deletes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "ComPlatform.h"

class ComImpl : public IUnknown {
public:
    // The inner (non-delegating) unknown: it holds the count and answers IID_IUnknown with itself.
    class Unknown : public IUnknown {
    public:
        explicit Unknown(ComImpl* owner);
        HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
        ULONG DBK_CALL AddRef() override;
        ULONG DBK_CALL Release() override;
        virtual ~Unknown();

        ComImpl* obj;
        std::atomic<uint32_t> refc;
        char magic[4];  // "unk!" while alive, "UNK?" once the count reached 0
    };

    // outerUnknown: the controlling unknown when the object is aggregated, else null.
    explicit ComImpl(IUnknown* outerUnknown = nullptr);
    ComImpl(const ComImpl&) = delete;
    ComImpl& operator=(const ComImpl&) = delete;

    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG DBK_CALL AddRef() override;
    ULONG DBK_CALL Release() override;
    virtual ~ComImpl();
    // Deletes the object; runs when the count reaches 0.
    virtual void destroy();
    // The interface pointer this object offers for iid, or null (the base offers none).
    virtual void* qi(REFIID iid);

    IUnknown* innerUnknown() { return &unk; }
    uint32_t refCount() const { return unk.refc.load(); }

    Unknown unk;
    IUnknown* outer;
};

// Base of every kernel object handed to a client.
class DbkCom : public ComImpl {
public:
    explicit DbkCom(IUnknown* outerUnknown = nullptr);
    ~DbkCom() override;

    virtual HRESULT Init();       // after creation by the class factory; the base: S_OK
    virtual void FinalRelease();  // the base does nothing
    // The client's final release of the object: it may live on while the kernel holds
    // references, marked orphaned so that the kernel knows the client forgot it.
    virtual void DbkRelease();

    bool orphaned() const { return _orphaned; }
    // Kernel objects alive in this module.
    static uint32_t activeComponents();

    static std::atomic<uint32_t> s_cActiveComponents;

protected:
    bool _orphaned;
};

// The client's release of the kernel object behind any of its interfaces (DbkRelease).
void ReleaseDbkIntf(IUnknown* intf);

// Forwards the IUnknown methods of a kernel class's interfaces to its object base.
#define DBK_COM_IUNKNOWN                                                                                          \
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override { return DbkCom::QueryInterface(iid, out); } \
    ULONG DBK_CALL AddRef() override { return DbkCom::AddRef(); }                                                 \
    ULONG DBK_CALL Release() override { return DbkCom::Release(); }
