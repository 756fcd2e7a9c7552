// The slot counts of the x64 unwind operations.
#include "UnwindFormat.h"

int unwindCodeSlots(uint8_t op, uint8_t opInfo) {
    switch (op) {
        case UWOP_PUSH_NONVOL:
        case UWOP_ALLOC_SMALL:
        case UWOP_SET_FPREG:
        case UWOP_PUSH_MACHFRAME: return 1;
        case UWOP_ALLOC_LARGE: return opInfo == 0 ? 2 : 3;
        case UWOP_SAVE_NONVOL:
        case UWOP_SAVE_XMM128: return 2;
        case UWOP_SAVE_NONVOL_FAR:
        case UWOP_SAVE_XMM128_FAR: return 3;
        default: return 0;
    }
}
