// Model files: the streamed store writes the same bytes as the in-memory
// encoding, across many stream blocks, and loads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fio/fio_beside.h"
#include "lomb/lomb.h"

namespace fs = std::filesystem;

namespace {

// A model of n numbers (one of each size class of the encoding).
struct NUMBERS {
    std::vector<uint64_t> v;
};

class NUMBERS_MODEL : public LOMB_MODEL {
public:
    static constexpr const char* s_model_type_string = "test_numbers";
    NUMBERS_MODEL() : LOMB_MODEL(s_model_type_string) {}
    NUMBERS numbers;
    bool write_payload(LOMB_WRITER& w, std::string*) const override {
        w.uv(numbers.v.size());
        for (uint64_t x : numbers.v) {
            w.uv(x);
            w.sv(-static_cast<int64_t>(x));
            w.str(std::string(x % 7, 'a'));
        }
        return true;
    }
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&, std::string*) override {
        uint64_t n = r.count(3);
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t x = r.uv();
            if (r.sv() != -static_cast<int64_t>(x) || r.str() != std::string(x % 7, 'a')) return false;
            numbers.v.push_back(x);
        }
        return r.ok();
    }
};

TEST(LombStore, StreamedFileEqualsTheEncodingAndLoadsBack) {
    fs::path dir = fs::temp_directory_path() / ("tv_lomb_store_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db(dir.string());
    db.register_model_handler(std::make_unique<LOMB_SIMPLE_MODEL_HANDLER<NUMBERS_MODEL>>());
    NUMBERS_MODEL m;
    for (uint64_t i = 0; i < 400000; ++i) m.numbers.v.push_back(i * 2654435761u % 1000003u);
    LOMB_PATH p;
    p.set_location("tv", "work", "top", "1");
    p.set_field(LOMB_PATH::MODEL, "numbers");
    m.set_path(p);
    std::string err;
    ASSERT_TRUE(db.store_model(m, &err)) << err;
    std::string encoded;
    ASSERT_TRUE(LOMB_SERVICE::encode(m, encoded, &err)) << err;
    ASSERT_GT(encoded.size(), size_t{3} << 20);  // several stream blocks
    std::ifstream in(db.path_to_file(p), std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_TRUE(file.str() == encoded);
    auto back = db.load_model(p, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(static_cast<NUMBERS_MODEL*>(back.get())->numbers.v, m.numbers.v);
    fs::remove_all(dir);
}

TEST(LombStore, WriterBufferHoldsEveryByteWritten) {
    LOMB_WRITER w;
    for (int i = 0; i < 100000; ++i) w.uv(static_cast<uint64_t>(i) << (i % 50));
    const std::string& b = w.buffer();
    EXPECT_EQ(b.size(), w.size());
    LOMB_READER r(b.data(), b.size());
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(r.uv(), static_cast<uint64_t>(i) << (i % 50));
    EXPECT_TRUE(r.at_end());
    size_t before = b.size();
    w.u8(7);
    EXPECT_EQ(w.buffer().size(), before + 1);
    EXPECT_EQ(w.buffer().back(), 7);
}

// A streaming writer hands its blocks to the sink in order, one call at a
// time, whether or not the sink runs beside the writer; once the sink
// refuses a block it gets no more and the writer reports the failure.
TEST(LombStore, SinkGetsEveryBlockInOrderUntilItRefuses) {
    struct CASE {
        bool overlapped;
        int refuse_call;  // 0: never
    };
    for (const CASE c : {CASE{false, 0}, CASE{true, 0}, CASE{true, 1}, CASE{true, 3}, CASE{false, 3}}) {
        SCOPED_TRACE(std::string(c.overlapped ? "overlapped" : "in line") + ", refusing call " +
                     std::to_string(c.refuse_call));
        std::string got;
        int calls = 0;
        std::atomic<int> inside{0};
        bool at_once = false;
        {
            LOMB_WRITER w;
            w.u8(1);  // before the sink: its first block
            w.set_sink(
                [&](const char* p, size_t n) {
                    if (inside.fetch_add(1) != 0) at_once = true;
                    ++calls;
                    const bool ok = calls != c.refuse_call;
                    if (ok) got.append(p, n);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    inside.fetch_sub(1);
                    return ok;
                },
                4096, c.overlapped);
            for (uint64_t i = 0; i < 20000; ++i) w.uv(i * 77);
            w.flush();
            EXPECT_EQ(w.failed(), c.refuse_call != 0);
            if (!c.refuse_call) {
                LOMB_READER r(got.data(), got.size());
                ASSERT_EQ(r.u8(), 1);
                for (uint64_t i = 0; i < 20000; ++i) ASSERT_EQ(r.uv(), i * 77);
                EXPECT_TRUE(r.at_end());
                EXPECT_EQ(got.size(), w.size());
            } else {
                EXPECT_EQ(calls, c.refuse_call) << "the sink was called after it refused";
            }
        }
        EXPECT_FALSE(at_once) << "the sink was called twice at once";
    }
}

}  // namespace

// A model stored by an earlier build, whose folder names escaped "_", is
// still found by its path, for reading and for storing again; a path with
// no earlier file gets today's names.
TEST(LombStore, ModelsUnderEarlierEscapedNamesAreStillFound) {
    fs::path dir = fs::temp_directory_path() / ("tv_lomb_earlier_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db(dir.string());
    db.register_model_handler(std::make_unique<LOMB_SIMPLE_MODEL_HANDLER<NUMBERS_MODEL>>());
    LOMB_PATH p;
    p.set_location("tv", "work", "my_top", "1");
    p.set_field(LOMB_PATH::MODEL, "rtlv_names");
    EXPECT_EQ(fs::path(db.path_to_file(p)).filename(), "rtlv_names.tvm");
    NUMBERS_MODEL m;
    m.numbers.v = {1, 2, 3};
    m.set_path(p);
    std::string err;
    ASSERT_TRUE(db.store_model(m, &err)) << err;
    // Moved to where an earlier build kept it.
    std::string moved = db.path_to_file(p);
    moved.replace(moved.find("/my_top/"), 8, "/my%5Ftop/");
    moved.replace(moved.find("/rtlv_names."), 12, "/rtlv%5Fnames.");
    const fs::path earlier = moved;
    fs::create_directories(earlier.parent_path());
    fs::rename(db.path_to_file(p), earlier);
    EXPECT_EQ(fs::path(db.path_to_file(p)), earlier);
    auto back = db.load_model(p, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(static_cast<NUMBERS_MODEL*>(back.get())->numbers.v, m.numbers.v);
    m.numbers.v = {4};
    ASSERT_TRUE(db.store_model(m, &err)) << err;
    back = db.load_model(p, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(static_cast<NUMBERS_MODEL*>(back.get())->numbers.v, std::vector<uint64_t>{4});
    EXPECT_TRUE(fs::is_regular_file(earlier));
    fs::remove_all(dir);
}

// The current iteration of a path is the largest iteration that holds the
// path's model, whatever else the database holds: other models, other
// snapshots, and iterations kept under an earlier build's folder names.
TEST(LombStore, CurrentIterationIsTheLargestHoldingTheModel) {
    fs::path dir = fs::temp_directory_path() / ("tv_lomb_iteration_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db(dir.string());
    db.register_model_handler(std::make_unique<LOMB_SIMPLE_MODEL_HANDLER<NUMBERS_MODEL>>());
    auto path = [](const std::string& snapshot, int iteration, const std::string& model) {
        LOMB_PATH p;
        p.set_location("tv", "work", "my top", "1");
        p.set_field(LOMB_PATH::SNAPSHOT, snapshot);
        p.set_iteration(iteration);
        p.set_field(LOMB_PATH::MODEL, model);
        return p;
    };
    NUMBERS_MODEL m;
    m.numbers.v = {1};
    std::string err;
    auto store = [&](const LOMB_PATH& p) {
        m.set_path(p);
        ASSERT_TRUE(db.store_model(m, &err)) << err;
    };
    const LOMB_PATH wanted = path("partitioned", 0, "pre_mls_sgate_3");
    EXPECT_EQ(db.current_iteration(wanted), -1);
    for (const LOMB_PATH& p : {path("partitioned", 2, "pre_mls_sgate_3"), path("partitioned", 11, "pre_mls_sgate_3"),
                               path("partitioned", 40, "pre_mls_sgate_4"), path("other", 50, "pre_mls_sgate_3")})
        store(p);
    EXPECT_EQ(db.current_iteration(wanted), 11);
    // Iteration 12 under the folder names an earlier build escaped.
    store(path("partitioned", 12, "pre_mls_sgate_3"));
    std::string moved = db.path_to_file(path("partitioned", 12, "pre_mls_sgate_3"));
    moved.replace(moved.find("/my top/"), 8, "/my%20top/");
    moved.replace(moved.find("/pre_mls_sgate_3."), 17, "/pre%5Fmls%5Fsgate%5F3.");
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(db.path_to_file(path("partitioned", 12, "pre_mls_sgate_3")), moved);
    EXPECT_EQ(db.current_iteration(wanted), 12);
    // A wildcard in another field still asks the whole database.
    LOMB_PATH any_snapshot = wanted;
    any_snapshot.set_field(LOMB_PATH::SNAPSHOT, "*");
    EXPECT_EQ(db.current_iteration(any_snapshot), 50);
    // So does an empty field, which matches anything as well.
    LOMB_PATH any_model = wanted;
    any_model.set_field(LOMB_PATH::MODEL, "");
    EXPECT_EQ(db.current_iteration(any_model), 40);
    fs::remove_all(dir);
}

// A model whose file is still being synced beside the store is found,
// listed and loaded as stored: the readers of the database wait for it.
TEST(LombStore, AModelSyncedBesideReadsAsStored) {
    fs::path dir = fs::temp_directory_path() / ("tv_lomb_beside_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db(dir.string());
    db.register_model_handler(std::make_unique<LOMB_SIMPLE_MODEL_HANDLER<NUMBERS_MODEL>>());
    FIO_COMMITS_BESIDE_ALLOWED own_steps;
    std::vector<std::string> failures;
    for (int round = 0; round < 5; ++round) {
        NUMBERS_MODEL m;
        m.numbers.v = {static_cast<uint64_t>(round), 7, 70000};
        LOMB_PATH p;
        p.set_location("tv", "work", "top", std::to_string(round));
        p.set_field(LOMB_PATH::MODEL, "numbers");
        m.set_path(p);
        std::string err;
        {
            FIO_COMMITS_BESIDE beside([&](const std::string& e) { failures.push_back(e); });
            ASSERT_TRUE(db.store_model(m, &err)) << err;
        }
        EXPECT_TRUE(db.model_exists(p));
        EXPECT_EQ(db.list_models(p).size(), 1u);
        auto back = db.load_model(p, &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(static_cast<NUMBERS_MODEL*>(back.get())->numbers.v, m.numbers.v);
    }
    EXPECT_TRUE(fio_finish_commits_beside());
    EXPECT_TRUE(failures.empty());
    fs::remove_all(dir);
}
