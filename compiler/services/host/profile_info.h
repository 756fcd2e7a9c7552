#pragma once
// The library's profile text shown to the user: a task-modal information box on Windows.

#include "host_callbacks.h"

// Shows text under title; replaceable so that a test sees the call without a window. Null: the
// system's message box (nothing where there is none).
extern void (*profileInfoBox)(const char* text, const char* title);

extern "C" void QX_HOSTCALL prof_out(const char* text);
