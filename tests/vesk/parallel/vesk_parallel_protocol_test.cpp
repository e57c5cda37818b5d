/*
 * Pins down the text that helper and main process exchange and the arithmetic that chooses the
 * number of helpers, using plain strings and figures without opening a project. Received text is
 * parsed into a kind, a piece number and an end flag, while built messages are compared letter by
 * letter and read back for their memory figure. The model names are fixed here too, because writer
 * and reader meet through the name alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "parallel/vesk_parallel_internal.h"

namespace {

using namespace SYNTH::VESK;

TEST(VeskParallelProtocol, HelperReadsEachMessageOfTheMainProcess) {
    struct CASE {
        std::string text;
        HELPER_MESSAGE::KIND kind;
        int piece;
        bool finished_too;
    };
    const CASE cases[] = {
        {"HDB is ready", HELPER_MESSAGE::HDB_READY, -1, false},
        // Nothing for this helper: the handshake and the end in one read.
        {"HDB is readyFinished all partitions", HELPER_MESSAGE::FINISHED, -1, false},
        {"Finished all partitions", HELPER_MESSAGE::FINISHED, -1, false},
        {"Partition 7 is ready", HELPER_MESSAGE::PIECE, 7, false},
        {"Partition 7 is readyFinished all partitions", HELPER_MESSAGE::PIECE, 7, true},
        {"Partition 9999 is ready", HELPER_MESSAGE::PIECE, 9999, false},
        // Outside input that is not the protocol is refused, not trusted.
        {"Partition -1 is ready", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"Partition 12345 is ready", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"Partition x is ready", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"Partition 3 is readyand more", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"Pa", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"", HELPER_MESSAGE::UNKNOWN, -1, false},
        {"HDB is ready ", HELPER_MESSAGE::UNKNOWN, -1, false},
    };
    for (const CASE& c : cases) {
        const HELPER_MESSAGE m = parse_helper_message(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        // The number and the end flag mean something for a piece only, so the -1 and false in the
        // other rows are fillers that are not compared.
        if (m.kind == HELPER_MESSAGE::PIECE) {
            EXPECT_EQ(m.piece, c.piece) << c.text;
            EXPECT_EQ(m.finished_too, c.finished_too) << c.text;
        }
    }
}

// The main process reads the helper's peak after "use ", whatever the width
// of the process id.
TEST(VeskParallelProtocol, PeakMemoryOfReadyMessages) {
    EXPECT_EQ(helper_ready_message(3, 1.5), "Helper    3 is ready. Peak memory use 1.50 gb");
    EXPECT_FLOAT_EQ(peak_memory_of_ready_message(helper_ready_message(3, 1.5)), 1.5f);
    // Six digits push the figure to the right of where it stands for helper 3, so reading it at a
    // fixed column would fail here.
    EXPECT_FLOAT_EQ(peak_memory_of_ready_message(helper_ready_message(123456, 12.25)), 12.25f);
    // Without "use " in the text the peak is zero, not an error.
    EXPECT_FLOAT_EQ(peak_memory_of_ready_message("Helper 1 is ready"), 0.0f);
    EXPECT_EQ(piece_ready_message(12), "Partition 12 is ready");
}

TEST(VeskParallelHelperCount, MemoryLimitsTheHelpers) {
    struct CASE {
        const char* what;
        PARALLEL_MEMORY memory;
        size_t requested;
        size_t expected;
    };
    // Heap less unmapped is what the main process holds: 50000 - 2000 = 48000. One helper at 70 %
    // of 40000 adds 28000, giving 76000.
    PARALLEL_MEMORY allocator;  // figures in MiB
    allocator.allocated_mb = 40000;
    allocator.heap_mb = 50000;
    allocator.unmapped_mb = 2000;
    PARALLEL_MEMORY small = allocator;
    small.allocated_mb = 1000;
    small.heap_mb = 2000;
    small.unmapped_mb = 0;
    // Without allocator figures the virtual size decides: 20 GB gives 44 * 3 / 20 = 6.6, cut to 6.
    // At 70 GB nothing is left of the 64, yet one helper remains; half a gigabyte leaves the
    // request of 8 as it is.
    PARALLEL_MEMORY process;  // virtual memory in bytes
    process.allocator_figures = false;
    process.virtual_bytes = 20000000000ULL;
    PARALLEL_MEMORY huge = process;
    huge.virtual_bytes = 70000000000ULL;
    PARALLEL_MEMORY tiny = process;
    tiny.virtual_bytes = 500000000ULL;
    const CASE cases[] = {
        // 70 % of 40000 MiB per helper does not fit beside 48000 MiB: one helper.
        {"allocator, over the limit", allocator, 8, 1},
        {"allocator, room for all", small, 8, 8},
        // (64 - 20) * 3 / 20 = 6 helpers of a third of the main process each.
        {"process memory", process, 8, 6},
        {"process memory over the limit", huge, 8, 1},
        {"process under a gigabyte", tiny, 8, 8},
    };
    for (const CASE& c : cases) EXPECT_EQ(choose_helper_count(c.requested, "mls", c.memory), c.expected) << c.what;
}

TEST(VeskParallelNames, ExchangedModelNames) {
    // The two prefixes differ in form: "pre_mls" has an underscore after the prefix and "postmls"
    // has none.
    EXPECT_EQ(piece_model_name(OPTIMIZATION_STAGE::MLS, 3, true), "pre_mls_sgate_3");
    EXPECT_EQ(piece_model_name(OPTIMIZATION_STAGE::MLS, 3, false), "postmls_sgate_3");
    EXPECT_EQ(names_model_name(OPTIMIZATION_STAGE::RTL, false), "pre_rtl_names");
    EXPECT_EQ(names_model_name(OPTIMIZATION_STAGE::RTL, true), "pre_rtl_flat_names");
    EXPECT_EQ(stage_from_name("RTL"), OPTIMIZATION_STAGE::RTL);
    // The whole name must match; a known stage name with a letter more is invalid.
    EXPECT_EQ(stage_from_name("rtlx"), OPTIMIZATION_STAGE::INVALID);
    EXPECT_EQ(stage_name(OPTIMIZATION_STAGE::INVALID), "");
}

}  // namespace
