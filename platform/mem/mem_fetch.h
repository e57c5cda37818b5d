// Fetching a cache line ahead of a walk that knows its next addresses early.
#pragma once

// Starts fetching the line at p into cache; changes nothing. Written out on
// x86, so that the fetch is always made: in the converter's connection walk
// the compiler left no instruction for some __builtin_prefetch calls.
inline void mem_fetch_line(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}
