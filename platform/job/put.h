// Parallel job library: the processor count, and jobs that run one function
// on many arguments, each on its own worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PUT_PROCESSOR_MANAGER {
public:
    // Processors this process may use, at most limit: the configuration
    // value "num_parallel_processors" when set, else the machine's count.
    static int32_t get_max_threads(int32_t limit);
};

// One function, run once per added argument; at most the worker count of
// them at a time. run_and_wait returns when every call has returned.
class PUT_SPMD_JOB_VOID_PTR {
public:
    using FUNCTION = void (*)(void* argument);
    static PUT_SPMD_JOB_VOID_PTR* create_job(FUNCTION function, size_t workers);
    void add_argument(void* argument) { m_arguments.push_back(argument); }
    void run_and_wait();
    static void delete_job(PUT_SPMD_JOB_VOID_PTR* job) { delete job; }

private:
    PUT_SPMD_JOB_VOID_PTR(FUNCTION function, size_t workers) : m_function(function), m_workers(workers) {}
    FUNCTION m_function;
    size_t m_workers;
    std::vector<void*> m_arguments;
};
