/*
 * Works out a thread count from configuration and machine, and runs a job's arguments through
 * short-lived threads that share one index counter.
 */
#include "job/put.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "cfg/cfg.h"

int32_t PUT_PROCESSOR_MANAGER::get_max_threads(int32_t limit) {
    // hardware_concurrency may return 0 when the count is unknown; that becomes 1.
    const long long machine = std::max(1u, std::thread::hardware_concurrency());
    const long long count = std::max(1LL, cfg_get_int_value("num_parallel_processors", machine));
    // The limit is applied last: 8 configured with limit 4 gives 4, and 0 configured gives 1.
    return static_cast<int32_t>(std::min<long long>(count, limit));
}

PUT_SPMD_JOB_VOID_PTR* PUT_SPMD_JOB_VOID_PTR::create_job(FUNCTION function, size_t workers) {
    return new PUT_SPMD_JOB_VOID_PTR(function, std::max<size_t>(1, workers));
}

void PUT_SPMD_JOB_VOID_PTR::run_and_wait() {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment gives each index to one thread only; a thread stops once its index
        // is past the end.
        for (size_t i = next++; i < m_arguments.size(); i = next++) m_function(m_arguments[i]);
    };
    std::vector<std::thread> threads;
    const size_t count = std::min(m_workers, m_arguments.size());
    for (size_t w = 0; w < count; ++w) threads.emplace_back(worker);
    // The threads use next by reference, so all must finish before this function returns.
    for (std::thread& t : threads) t.join();
}
