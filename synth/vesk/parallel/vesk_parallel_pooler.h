// The pooler of one parallel stage: its serialization thread writes the
// names models while writer threads write the pieces, each taking the next
// in order (largest first); control threads take piece numbers from it,
// each piece once, waiting until that piece is on disk.
#pragma once

#include <atomic>
#include <cstdint>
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
    // Threads that write pieces at once.
    static constexpr size_t MAX_PIECE_WRITERS = 4;
    enum PIECE_STATE : uint8_t { PIECE_PENDING, PIECE_SAVED, PIECE_FAILED };

    void serialize(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager);
    void write_pieces(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager);
    void tell_written_pieces();  // with m_write_mutex held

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
    // The writing (guarded by m_write_mutex; apart from m_mutex, which a
    // control thread holds while it waits for a piece).
    std::mutex m_write_mutex;
    std::vector<PIECE_STATE> m_piece_written;
    size_t m_next_to_write = 0;  // the next piece a writer takes
    size_t m_told = 0;           // pieces whose promise is kept
    bool m_stop_writing = false;  // a save failed: no piece is taken any more
    bool m_failed_before = false; // a piece told so far failed
    bool m_names_told = false;    // the names' result is known: pieces may be told
    std::thread m_thread;
};

}  // namespace SYNTH::VESK
