// The allocation interface every kernel container draws its memory from.
#pragma once

class Allocator {
public:
    void* context = nullptr;

    virtual void* alloc(int size) = 0;
    virtual void* realloc(void* p, int size) = 0;
    virtual void free(void* p) = 0;

protected:
    ~Allocator() = default;
};

// The run-time library's heap.
class StdAlloc final : public Allocator {
public:
    void* alloc(int size) override;
    void* realloc(void* p, int size) override;
    void free(void* p) override;

    // The one process-wide instance, built on first use.
    static StdAlloc& get();
};
