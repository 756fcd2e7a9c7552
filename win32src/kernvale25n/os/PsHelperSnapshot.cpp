#include "PsHelperSnapshot.h"

#include "NatOsProcInfo.h"
#include "NatSession.h"
#include "PsHelper.h"

namespace {

class NatPsHelperSnapshot : public kvn::NatProcSnapshot {
public:
    explicit NatPsHelperSnapshot(kvn::PsHelper& h) : helper(h) {}
    ~NatPsHelperSnapshot() override { delete iter; }
    bool advance() override {
        if (!started) {
            started = true;
            iter = helper.refresh() ? helper.first() : nullptr;
            return iter != nullptr;
        }
        return iter && iter->next();
    }
    uint32_t osPid() override { return iter ? iter->pid() : 0; }
    void exePath(char* buf, size_t size) override {
        if (iter) iter->name(buf, int(size));
    }

private:
    kvn::PsHelper& helper;
    kvn::ProcInfoIterator* iter = nullptr;
    bool started = false;
};

}  // namespace

namespace kvn {

uint32_t psHelperSnapshot(NatSession& session, NatProcSnapshot** out) {
    if (!session.psHelper) session.psHelper = PsHelper::create();
    *out = new NatPsHelperSnapshot(*session.psHelper);
    return 0;
}

}  // namespace kvn
