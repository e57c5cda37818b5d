// Start-up of the four synthesis libraries and their fatal-error handling.
//
// Every library puts the same pieces in front of its own load-time objects
// (see <lib>_startup.cpp):
//   - when the process asks for it (main_eh_enabled), handlers for processor
//     exceptions (SIGSEGV, SIGBUS, SIGILL, SIGFPE) and for terminate requests
//     (std::set_terminate) are installed before any other static object of
//     the library is built;
//   - the load-time registrations run under load_step, which hands an
//     exception escaping them to the terminate handler.
//
// Both handlers end the process at once (_exit, no destructors or atexit
// handlers) with exit code 2 after flushing standard output and writing
// their text to standard error, unless the host has put a callback in
// front of them (main_seh_callback, main_terminator_callback). The first
// termination request wins; a second one ends the process with the
// recursive-termination text.
//
// Signal dispositions and the terminate handler are process-wide, so one
// installation at load covers every thread the process starts later.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <type_traits>

#include "glob/glob.h"

namespace synth_startup {

inline constexpr int FATAL_EXIT_CODE = 2;
inline constexpr int PROCESSOR_EXCEPTION_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

inline constexpr const char RECURSIVE_TERMINATION_TEXT[] = "\n*** Internal Error: Recursive termination requested.\n";
inline constexpr const char FAILED_TERMINATION_TEXT[] = "\n*** Fatal Error: Failed to complete termination procedures\n";
inline constexpr const char TERMINATION_REQUESTED_TEXT[] =
    "Fatal error: Program termination requested. The Torvane software will now exit.\n";
// printf format; %d is the signal number, -1 when nothing is known of the fault.
inline constexpr const char PROCESSOR_EXCEPTION_FORMAT[] =
    "Fatal error: SE %d thrown. The Torvane software will now exit.\n";

// The terminate handler that was in force before ours (kept, not called).
inline std::terminate_handler& previous_terminate_handler() {
    static std::terminate_handler previous = nullptr;
    return previous;
}

inline void write_stderr(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Flushes standard output. Inside a signal handler stdio may be held by
// the interrupted code, so it is flushed only when its lock is free.
inline void flush_stdout(bool in_signal_handler) {
    if (in_signal_handler) {
        if (ftrylockfile(stdout) == 0) {
            fflush_unlocked(stdout);
            funlockfile(stdout);
        }
        return;
    }
    try {
        std::cout.flush();
    } catch (...) {
    }
    std::fflush(stdout);
}

[[noreturn]] inline void fatal_exit(const char* text, bool in_signal_handler) {
    flush_stdout(in_signal_handler);
    write_stderr(text);
    ::_exit(FATAL_EXIT_CODE);
}

// Hands a processor exception back to the system: the default action of
// the signal ends the process when the fault repeats (or at once for a
// signal that was sent rather than raised by the processor).
inline void decline_processor_exception(int signal_number, MAIN_EXCEPTION_POINTERS* pointers) {
    if (signal_number <= 0) return;
    ::signal(signal_number, SIG_DFL);
    if (!pointers || !pointers->info || pointers->info->si_code <= 0) ::raise(signal_number);
}

// Processor-exception translator: code is the signal number.
inline long processor_exception_translator(int code, MAIN_EXCEPTION_POINTERS* pointers) {
    try {
        if (main_terminate_called(false)) {
            decline_processor_exception(code, pointers);
            return 0;
        }
        if (main_terminate_called(true)) fatal_exit(RECURSIVE_TERMINATION_TEXT, true);
        if (MAIN_SEH_CALLBACK callback = main_seh_callback.load()) return callback(pointers);
        char text[128];
        std::snprintf(text, sizeof text, PROCESSOR_EXCEPTION_FORMAT, pointers ? pointers->signal_number : -1);
        fatal_exit(text, true);
    } catch (...) {
        fatal_exit(FAILED_TERMINATION_TEXT, true);
    }
}

inline void on_processor_exception(int signal_number, siginfo_t* info, void* context) {
    MAIN_EXCEPTION_POINTERS pointers{signal_number, info, context};
    processor_exception_translator(signal_number, &pointers);
}

inline void terminate_handler() {
    try {
        if (main_terminate_called(true)) fatal_exit(RECURSIVE_TERMINATION_TEXT, false);
        if (MAIN_TERMINATOR_CALLBACK callback = main_terminator_callback.load()) {
            callback();
            return;
        }
        fatal_exit(TERMINATION_REQUESTED_TEXT, false);
    } catch (...) {
        fatal_exit(FAILED_TERMINATION_TEXT, false);
    }
}

// A fault on a full stack needs a stack of its own for the handler. Threads
// started through the thread library get theirs there; this covers the
// loading thread when it has none yet.
inline void ensure_signal_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t ss{};
    ss.ss_size = 64 * 1024;
    ss.ss_sp = std::malloc(ss.ss_size);  // lives as long as the thread
    if (!ss.ss_sp) return;
    if (sigaltstack(&ss, nullptr) != 0) std::free(ss.ss_sp);
}

inline bool handlers_installed() {
    struct sigaction current {};
    if (sigaction(SIGSEGV, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &on_processor_exception &&
           std::get_terminate() == &terminate_handler;
}

// Installs both handlers when main_eh_enabled; otherwise only notes the
// terminate handler in force, changing nothing.
inline void install_handlers() {
    if (!main_eh_enabled()) {
        previous_terminate_handler() = std::get_terminate();
        return;
    }
    main_terminate_called(false);
    struct sigaction action {};
    action.sa_sigaction = &on_processor_exception;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : PROCESSOR_EXCEPTION_SIGNALS) sigaction(signal_number, &action, nullptr);
    ensure_signal_stack();
    std::terminate_handler previous = std::set_terminate(&terminate_handler);
    if (previous != &terminate_handler) previous_terminate_handler() = previous;
}

// Runs one load-time registration. With the handlers enabled, an exception
// escaping it goes to the terminate handler; when that returns, loading
// goes on.
template <typename F>
inline auto load_step(F&& step) -> decltype(step()) {
    using result_t = decltype(step());
    if (!main_eh_enabled()) return step();
    try {
        return step();
    } catch (...) {
        terminate_handler();
        if constexpr (!std::is_void_v<result_t>) return result_t{};
    }
}

// First static object of each library: installs the handlers at load.
struct FATAL_HANDLERS {
    FATAL_HANDLERS() { install_handlers(); }
};

}  // namespace synth_startup
