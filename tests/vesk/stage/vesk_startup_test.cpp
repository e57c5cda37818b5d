// Start-up of the libraries and their fatal-error handling. Fatal paths end
// the process, so each runs in a child: forked children install the
// handlers explicitly and report exit status, stdout and stderr exactly;
// death tests re-run this program with the handlers enabled from the
// environment, which shows the load-time installation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "glob/glob.h"
#include "mem/mem.h"
#include "synth_startup_sys.h"
#include "thr/thr.h"
#include "stage/vesk_startup.h"

namespace {

const std::string kSegvText = "Fatal error: SE 11 thrown. The Torvane software will now exit.\n";
const std::string kTerminateText = "Fatal error: Program termination requested. The Torvane software will now exit.\n";
const std::string kRecursiveText = "\n*** Internal Error: Recursive termination requested.\n";
const std::string kFailedText = "\n*** Fatal Error: Failed to complete termination procedures\n";

struct child_result {
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
    std::string out, err;
};

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Runs body in a forked child with stdout and stderr captured. The child
// ends with exit code 0 if body returns.
child_result run_child(const std::function<void()>& body) {
    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    child_result r;
    r.out = read_all(out_pipe[0]);
    r.err = read_all(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    if (r.exited) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

void enable_handlers() {
    main_set_eh_enabled(true);
    synth_startup::install_handlers();
}

// Faults the processor can raise, kept from being optimised away. The
// sanitizers must let them reach the processor: the handlers under test are
// the ones that see them.
#define TORVANE_RAW_FAULT __attribute__((no_sanitize("address", "undefined")))
// Under the address sanitizer its runtime keeps a handler on SIGSEGV: without
// ours a fault ends the process through the runtime's report, not by the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_runtime_owns_faults = true;
#else
constexpr bool k_runtime_owns_faults = false;
#endif
TORVANE_RAW_FAULT void write_through_null() {
    volatile int* p = nullptr;
    *p = 1;
}
TORVANE_RAW_FAULT void divide_by_zero() {
    volatile int zero = 0;
    volatile int r = INT_MAX / zero;
    (void)r;
}
void illegal_instruction() { __builtin_trap(); }

TEST(VeskStartup, ProcessorExceptionsWriteTheSignalAndExitWithTwo) {
    struct Case {
        const char* what;
        void (*fault)();
        int signal;
    };
    const Case cases[] = {
        {"null write", write_through_null, SIGSEGV},
        {"integer division by zero", divide_by_zero, SIGFPE},
        {"trap instruction", illegal_instruction, SIGILL},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS},
    };
    for (const auto& c : cases) {
        child_result r = run_child([&] {
            enable_handlers();
            std::printf("pending output");  // not yet flushed when the fault comes
            c.fault();
        });
        char expected[128];
        std::snprintf(expected, sizeof expected, "Fatal error: SE %d thrown. The Torvane software will now exit.\n",
                      c.signal);
        EXPECT_TRUE(r.exited) << c.what;
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_EQ(r.err, expected) << c.what;
        EXPECT_EQ(r.out, "pending output") << c.what;
    }
}

TEST(VeskStartup, FaultOnThreadStartedLaterIsHandled) {
    child_result r = run_child([] {
        enable_handlers();
        std::thread t(write_through_null);
        t.join();
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, kSegvText);
}

TEST(VeskStartup, TerminateRequestsWriteTheTerminationText) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"std::terminate", [] { std::terminate(); }},
        // (on a thread of its own, since the test runner catches exceptions
        // of the test body)
        {"uncaught exception", [] { std::thread([] { throw std::runtime_error("escaped"); }).join(); }},
        {"terminate on another thread", [] { std::thread([] { std::terminate(); }).join(); }},
    };
    for (const auto& [what, request] : cases) {
        child_result r = run_child([&] {
            enable_handlers();
            std::printf("pending output");
            request();
        });
        EXPECT_EQ(r.exit_code, 2) << what;
        EXPECT_EQ(r.err, kTerminateText) << what;
        EXPECT_EQ(r.out, "pending output") << what;
    }
}

TEST(VeskStartup, SecondTerminationRequestIsRecursive) {
    // From the terminator callback itself.
    child_result r = run_child([] {
        enable_handlers();
        main_terminator_callback = [] { std::terminate(); };
        std::terminate();
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, kRecursiveText);

    // While another request is under way.
    r = run_child([] {
        enable_handlers();
        main_terminate_called(true);
        std::terminate();
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, kRecursiveText);
}

TEST(VeskStartup, TerminatorCallbackReplacesTheFatalText) {
    child_result r = run_child([] {
        enable_handlers();
        main_terminator_callback = [] {
            std::fputs("host cleanup\n", stderr);
            _exit(7);
        };
        std::terminate();
    });
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "host cleanup\n");

    // A callback that returns hands the request back to the runtime, which
    // aborts; still no fatal text.
    r = run_child([] {
        enable_handlers();
        main_terminator_callback = [] {};
        std::terminate();
    });
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err, "");
}

TEST(VeskStartup, ExceptionInTerminationIsAFailedTermination) {
    child_result r = run_child([] {
        enable_handlers();
        main_terminator_callback = [] { throw std::runtime_error("cleanup failed"); };
        std::terminate();
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, kFailedText);

    r = run_child([] {
        enable_handlers();
        main_seh_callback = [](MAIN_EXCEPTION_POINTERS*) -> long { throw 5; };
        write_through_null();
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, kFailedText);
}

TEST(VeskStartup, SehCallbackSeesTheFault) {
    child_result r = run_child([] {
        enable_handlers();
        main_seh_callback = [](MAIN_EXCEPTION_POINTERS* p) -> long {
            std::fprintf(stderr, "fault %d at %p\n", p->signal_number, p->info->si_addr);
            _exit(9);
        };
        write_through_null();
    });
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(r.err, "fault 11 at (nil)\n");
}

TEST(VeskStartup, TranslatorWithoutPointersWritesMinusOne) {
    child_result r = run_child([] {
        enable_handlers();
        synth_startup::processor_exception_translator(SIGSEGV, nullptr);
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "Fatal error: SE -1 thrown. The Torvane software will now exit.\n");
}

TEST(VeskStartup, FaultDuringTerminationIsLeftToTheSystem) {
    // A termination is under way elsewhere: the handler declines, and the
    // fault ends the process by its signal without another text.
    child_result r = run_child([] {
        enable_handlers();
        main_terminate_called(true);
        write_through_null();
    });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(r.err, "");
}

TEST(VeskStartup, DisabledHandlersChangeNothing) {
    child_result r = run_child([] {
        main_set_eh_enabled(false);
        std::terminate_handler before = std::get_terminate();
        struct sigaction at_start {};
        sigaction(SIGSEGV, nullptr, &at_start);
        synth_startup::install_handlers();
        struct sigaction action {};
        sigaction(SIGSEGV, nullptr, &action);
        if (action.sa_handler != at_start.sa_handler || std::get_terminate() != before ||
            synth_startup::previous_terminate_handler() != before)
            _exit(3);
        write_through_null();
    });
    EXPECT_NE(r.exit_code, 3);
    if (k_runtime_owns_faults) return;
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(r.err, "");
}

// ---- installation at load ----

TEST(VeskStartup, HandlersAreNotInstalledUnlessTheHostAsks) {
    // This process was started without TORVANE_ENABLE_FATAL_HANDLERS.
    if (const char* env = std::getenv("TORVANE_ENABLE_FATAL_HANDLERS"); env && *env)
        GTEST_SKIP() << "the environment enables the handlers";
    EXPECT_FALSE(main_eh_enabled());
    EXPECT_FALSE(synth_startup::handlers_installed());
    if (k_runtime_owns_faults) GTEST_SKIP() << "the sanitizer runtime keeps its own SIGSEGV handler";
    struct sigaction action {};
    sigaction(SIGSEGV, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST(VeskStartupDeathTest, LibrariesInstallHandlersAtLoadWhenEnabled) {
    setenv("TORVANE_ENABLE_FATAL_HANDLERS", "1", 1);
    EXPECT_EXIT(
        {
            if (!synth_startup::handlers_installed()) _exit(3);
            std::thread(write_through_null).join();
        },
        ::testing::ExitedWithCode(2), "^Fatal error: SE 11 thrown\\. The Torvane software will now exit\\.\n$");
    EXPECT_EXIT(std::terminate(), ::testing::ExitedWithCode(2),
                "^Fatal error: Program termination requested\\. The Torvane software will now exit\\.\n$");
    unsetenv("TORVANE_ENABLE_FATAL_HANDLERS");
    if (!k_runtime_owns_faults) {
        EXPECT_EXIT(write_through_null(), ::testing::KilledBySignal(SIGSEGV), "");
    }
}

TEST(VeskStartup, LoadTimeRegistrations) {
    for (const char* tag : {"VESK", "NLUTIL", "RAMCELL", "M2G"}) EXPECT_TRUE(mem_is_tag_registered(tag)) << tag;
    auto preloaded = thr_drl_loaded_names();
    EXPECT_NE(std::find(preloaded.begin(), preloaded.end(), THR_HDD_CORE_LIBRARY_NAME), preloaded.end());
}

TEST(VeskStartupDeathTest, SwitchesAreReadOnceAtLoad) {
    EXPECT_FALSE(vesk_get_enable_synth_split_folders());
    EXPECT_FALSE(vesk_get_enable_synth_split_folders_for_flow());
    EXPECT_FALSE(vesk_get_io_asgn_verbose());
    EXPECT_FALSE(vesk_get_instance_manager_profile());

    setenv("TORVANE_INI_enable_synth_split_folders", "on", 1);
    setenv("TORVANE_INI_io_asgn_verbose", "on", 1);
    setenv("TORVANE_INI_vesk_instance_manager_profile", "on", 1);
    // In this process the values were taken at load and stay.
    EXPECT_FALSE(vesk_get_io_asgn_verbose());
    // A process loaded with them set sees them on.
    EXPECT_EXIT(_exit(vesk_get_enable_synth_split_folders() && vesk_get_enable_synth_split_folders_for_flow() &&
                              vesk_get_io_asgn_verbose() && vesk_get_instance_manager_profile()
                          ? 0
                          : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
