// Process globals library: what the host tells the libraries about the
// process. Whether the libraries install their fatal-error handlers
// (main_eh_enabled), the process-wide "termination requested" record, and
// the callbacks a host may put in front of the fatal-error texts.
//
// main_eh_enabled is false unless the host enables it: with
// main_set_eh_enabled, or with TORVANE_ENABLE_FATAL_HANDLERS=1 in the
// environment, which is read at the first call (early enough for the
// libraries' load-time handlers).
#pragma once

#include <atomic>
#include <csignal>

bool main_eh_enabled();
void main_set_eh_enabled(bool on);

// false: answers whether a termination was requested.
// true:  records a termination request; answers whether one already was.
bool main_terminate_called(bool record);
// Forgets the record (tests).
void main_reset_terminate_called();

// What the processor-exception handler knows about a fault: the signal and
// the kernel's description of it. A null pointer means nothing is known.
struct MAIN_EXCEPTION_POINTERS {
    int signal_number;
    siginfo_t* info;
    void* context;  // ucontext_t*
};

using MAIN_SEH_CALLBACK = long (*)(MAIN_EXCEPTION_POINTERS*);
using MAIN_TERMINATOR_CALLBACK = void (*)();

// Called instead of writing the fatal text when set (null = not set).
extern std::atomic<MAIN_SEH_CALLBACK> main_seh_callback;
extern std::atomic<MAIN_TERMINATOR_CALLBACK> main_terminator_callback;
