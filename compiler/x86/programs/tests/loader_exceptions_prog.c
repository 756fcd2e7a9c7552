/* The loader's exception fixture: a frame of its own at FS:[0] whose handler continues a
   continuable exception, passes a non-continuable one on, and notes its unwinding. Built with
   WITH_FILTER, the unhandled-exception filter unwinds every frame and exits with the exception's
   argument (plus 100 when the chain is not empty afterwards); without, the exception ends the
   process. Each step writes a word. */
#include <windows.h>

struct Frame {
    struct Frame* next;
    void* handler;
};

static void put(const char* text) {
    DWORD n = 0, length = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &n, 0);
}

static struct Frame* head(void) {
    struct Frame* f;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(f));
    return f;
}

static void link(struct Frame* f) { __asm__ volatile("movl %0, %%fs:0" : : "r"(f) : "memory"); }

static EXCEPTION_DISPOSITION __cdecl handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                             void* dispatcher) {
    (void)frame, (void)context, (void)dispatcher;
    if (record->ExceptionFlags & 2) {
        put("unwind ");
        return ExceptionContinueSearch;
    }
    if (record->ExceptionFlags & 1) {
        put("search ");
        return ExceptionContinueSearch;
    }
    put("continue ");
    return ExceptionContinueExecution;
}

#ifdef WITH_FILTER
static LONG WINAPI filter(EXCEPTION_POINTERS* pointers) {
    put("filter ");
    RtlUnwind(0, 0, pointers->ExceptionRecord, 0);
    put("unwound\n");
    ExitProcess((UINT)pointers->ExceptionRecord->ExceptionInformation[0] + (head() == (void*)-1 ? 0 : 100));
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

void __stdcall start(void) {
    volatile struct Frame frame;
    frame.next = head();
    frame.handler = (void*)handler;
    link((struct Frame*)&frame);
#ifdef WITH_FILTER
    SetUnhandledExceptionFilter(filter);
#endif
    RaiseException(0xE0000001u, 0, 0, 0);
    put("after ");
    ULONG_PTR argument = 9;
    RaiseException(0xE0000002u, EXCEPTION_NONCONTINUABLE, 1, &argument);
    put("not reached");
    ExitProcess(1);
}
