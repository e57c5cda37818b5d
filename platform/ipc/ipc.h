// Process library: runs another program from an argument vector (never
// through a shell), with its standard output and error captured, its exit
// status and a time limit. A child never outlives the process that started
// it: it is killed when that process ends, however it ends.
#pragma once

#include <string>
#include <vector>

struct IPC_RESULT {
    bool started = false;     // false: the program could not be run (see error)
    bool timed_out = false;   // killed at the time limit
    bool processor_time_out = false;  // stopped at its processor-time limit
    bool signaled = false;    // ended by a signal
    int exit_code = -1;       // exit status, or the signal number when signaled
    std::string out;          // standard output
    std::string err;          // standard error
    std::string error;        // why it could not be started
    bool ok() const { return started && !timed_out && !processor_time_out && !signaled && exit_code == 0; }
    // How a program that ran ended: "it ended with signal 11 (Segmentation
    // fault)", "it ended with exit status 3"; "" when it ended with status 0
    // or never ran to an end (not started, timed out, out of processor time).
    std::string end_text() const;
};

class IPC_COMMAND {
public:
    explicit IPC_COMMAND(std::vector<std::string> argv) : m_argv(std::move(argv)) {}
    // Seconds before the child is killed (0 = no limit).
    void set_time_limit(double seconds) { m_time_limit = seconds; }
    // Seconds of processor time the child may spend (0 = no limit): unlike
    // the time limit, it stops the child at the same point of its work
    // however loaded the machine is.
    void set_processor_time_limit(double seconds) { m_processor_time_limit = seconds; }
    // Working directory of the child ("" = the caller's).
    void set_working_directory(std::string dir) { m_dir = std::move(dir); }
    // Stack size limit of the child in bytes (0 = the caller's; never above
    // the caller's hard limit).
    void set_stack_limit(unsigned long long bytes) { m_stack_limit = bytes; }
    // The child's whole environment, "NAME=value" entries (not set: the
    // caller's).
    void set_environment(std::vector<std::string> entries) {
        m_env = std::move(entries);
        m_own_env = true;
    }
    // A descriptor (an eventfd, or the read end of a pipe) that becomes
    // readable once the caller needs the child no more: the child is killed
    // then and the result says it ended by a signal. -1: none.
    void set_stop_event(int fd) { m_stop_fd = fd; }
    IPC_RESULT run() const;

private:
    std::vector<std::string> m_argv;
    double m_time_limit = 0;
    double m_processor_time_limit = 0;
    std::string m_dir;
    unsigned long long m_stack_limit = 0;
    std::vector<std::string> m_env;
    bool m_own_env = false;
    int m_stop_fd = -1;
};

// Full path of a program found on PATH, or "".
std::string ipc_find_program(const std::string& name);

// How a child starts: the program (a full path), its arguments (argv[0]
// first) and environment, its standard streams, and its folder ("" or null:
// the caller's). Standard input -1 reads /dev/null.
struct IPC_SPAWN {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int in = -1;
    int out = -1;
    int err = -1;
    const char* dir = nullptr;
    unsigned long long stack_limit = 0;  // bytes; 0 keeps the caller's
    unsigned long processor_seconds = 0;  // processor-time limit; 0 is none
};

// Starts the child, which ends with the calling thread's process. 0 with
// *pid, or the errno of the failure (then no child is left behind). The
// caller keeps running only once the program has replaced the child, and
// its memory is never copied: starting costs the same for a large process
// as for a small one (except under ThreadSanitizer, where the child is a
// copy; see ipc.cpp).
int ipc_spawn(const IPC_SPAWN& spawn, int* pid);
