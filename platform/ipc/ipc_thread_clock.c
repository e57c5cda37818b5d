/* libtorvane_thread_clock.so, loaded ahead of everything else into
 * berkeley-abc (see IPC_ABC_PRELOAD in ipc_launch.h).
 *
 * ABC reads its thread's processor time around every node many of its
 * commands handle, to add up the time each step took: some 130,000 reads
 * in one mapping round of a processor core. The kernel reads a thread's
 * processor time only in a system call (it has no fast path in user space
 * as the wall clocks have): about 1.8 microseconds a read on the machines
 * measured, a tenth of the round. This library
 * answers most reads from the monotonic clock, which needs no system call:
 * the thread's processor time is read from the system at most once a
 * millisecond, and a read in between gives that reading plus the wall
 * time passed since it. A thread runs no faster than the wall clock, so
 * the answer is never behind the thread's processor time and at most a
 * millisecond ahead of it, and it never goes back: ABC's time limits
 * (seconds) end where they ended before. Every other clock is read as it
 * was. Plain C on the C library alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* How long a reading of the processor time answers for (nanoseconds). */
#define THREAD_CLOCK_READING_NS 1000000LL

typedef int (*CLOCK_READER)(clockid_t, struct timespec*);

static int system_clock_gettime(clockid_t id, struct timespec* t) { return (int)syscall(SYS_clock_gettime, id, t); }

/* The C library's own clock_gettime (which reads the monotonic clock
 * without a system call). */
static CLOCK_READER next_clock_gettime = system_clock_gettime;

/* The calling thread's last reading of its processor time, the monotonic
 * time it was taken at, and the last answer given (nanoseconds). */
static __thread long long read_cpu, read_at, answered;
static __thread int have_reading;

/* A forked child's thread starts its own processor time. */
static void forget_reading(void) { have_reading = 0, answered = 0; }

__attribute__((constructor)) static void find_next_clock(void) {
    CLOCK_READER next = (CLOCK_READER)dlsym(RTLD_NEXT, "clock_gettime");
    if (next != NULL) next_clock_gettime = next;
    pthread_atfork(NULL, NULL, forget_reading);
}

static long long nanoseconds(const struct timespec* t) { return (long long)t->tv_sec * 1000000000LL + t->tv_nsec; }

int clock_gettime(clockid_t id, struct timespec* t) {
    if (id != CLOCK_THREAD_CPUTIME_ID) return next_clock_gettime(id, t);
    struct timespec wall;
    if (next_clock_gettime(CLOCK_MONOTONIC, &wall) != 0) return next_clock_gettime(id, t);
    const long long now = nanoseconds(&wall);
    long long answer = 0;
    if (have_reading && now >= read_at && now - read_at < THREAD_CLOCK_READING_NS) {
        answer = read_cpu + (now - read_at);
    } else {
        struct timespec cpu;
        const int r = next_clock_gettime(id, &cpu);
        if (r != 0) return r;
        read_cpu = answer = nanoseconds(&cpu);
        read_at = now;
        have_reading = 1;
    }
    /* An answer between readings may run ahead of the next reading by up
     * to THREAD_CLOCK_READING_NS; the clock does not go back for it. */
    if (answer < answered && answered - answer <= THREAD_CLOCK_READING_NS) answer = answered;
    answered = answer;
    t->tv_sec = (time_t)(answer / 1000000000LL);
    t->tv_nsec = (long)(answer % 1000000000LL);
    return 0;
}
