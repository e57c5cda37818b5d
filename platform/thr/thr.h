// Thread library: threads, mutexes, sleeps, exit handlers and the preload
// of libraries at start-up. (Named pipes come with parallel synthesis.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File name of the debug-instrumentation core library that synth_vesk
// preloads at start-up.
inline constexpr const char THR_HDD_CORE_LIBRARY_NAME[] = "libtorvane_hddcore.so";

// Preloads a library by file name at start-up. Only the request is kept:
// nothing in the library is called, so a missing library changes nothing.
void thr_drl_load(const char* file_name);
// File names asked for so far, in order (tests).
std::vector<std::string> thr_drl_loaded_names();

// Threads. The id is never 0; 0 means the thread could not be started.
using THR_THREAD_ID = uintptr_t;
using THR_THREAD_FUNCTION = void (*)(void* argument);
THR_THREAD_ID thr_thread_create(THR_THREAD_FUNCTION function, void* argument);
// Waits for the thread to end and releases it; false for an unknown id.
bool thr_thread_wait(THR_THREAD_ID id);
// Whether the caller is the thread that loaded the library (the process's
// main thread).
bool thr_is_main_thread();

void thr_msleep(unsigned milliseconds);

// Mutexes (recursive: the owner may lock again).
struct THR_MUTEX;
THR_MUTEX* thr_mutex_create();
void thr_mutex_lock(THR_MUTEX* mutex);
void thr_mutex_unlock(THR_MUTEX* mutex);
void thr_mutex_destroy(THR_MUTEX* mutex);

// Functions run, latest first, when the process exits normally.
void thr_register_exit_handler(void (*handler)());
