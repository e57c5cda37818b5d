// The pooler of one parallel stage: its serialization thread writes the
// names models, then the pieces in order (largest first); control threads
// take piece numbers from it, each piece once, waiting until that piece is
// on disk.
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "vesk_parallel_helper_export.h"

namespace SYNTH::VESK {

class PARTITION_POOLER {
public:
    PARTITION_POOLER(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager);
    // Waits for the serialization thread (which stops after its current piece).
    ~PARTITION_POOLER();
    PARTITION_POOLER(const PARTITION_POOLER&) = delete;
    PARTITION_POOLER& operator=(const PARTITION_POOLER&) = delete;

    // Waits until the names models are written; false when they could not be.
    bool wait_for_names_models();
    // The next piece and whether it was written; piece -1 when none is left.
    struct NEXT {
        int piece;
        bool saved;
    };
    NEXT next_partition();
    // Waits until every model is written (synchronous serialisation).
    void wait_for_everything();
    // Waits until the serialization thread is done (every model written,
    // or the writing stopped).
    void wait_until_written();

private:
    void serialize(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager);

    std::promise<bool> m_names_promise;
    std::future<bool> m_names_future;
    std::vector<std::promise<bool>> m_piece_promises;
    std::vector<std::future<bool>> m_piece_futures;
    std::promise<void> m_written_promise;
    std::shared_future<void> m_written;
    std::mutex m_mutex;  // guards m_next, the names result and the taking of futures
    size_t m_next = 0;
    bool m_names_taken = false;
    bool m_names_ok = false;
    std::atomic<bool> m_abort{false};
    std::thread m_thread;
};

}  // namespace SYNTH::VESK
