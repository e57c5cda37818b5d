/*
 * Wraps standard threads, recursive mutexes and sleeps behind plain functions and integer ids. One
 * mutex guards the shared state: the requested library names, the next id and the map from id to
 * thread. thr_thread_create puts a thread into the map, and thr_thread_wait takes it out and joins
 * it, so an id can be waited for only once.
 */
#include "thr/thr.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

struct THR_MUTEX {
    std::recursive_mutex mutex;
};

namespace {

struct thr_state {
    std::mutex mutex;
    std::vector<std::string> preloaded;
    std::map<THR_THREAD_ID, std::thread> threads;
    THR_THREAD_ID next_id = 1;
};

thr_state& state() {
    // Never deleted, so exit handlers and threads still running at exit can use it.
    static thr_state* s = new thr_state;
    return *s;
}

// The thread that ran the static initialisers of the platform library.
const std::thread::id main_thread_id = std::this_thread::get_id();

// A fault on a full stack needs a stack of its own for the fatal-error
// handler; every thread started here gets one.
struct alt_stack {
    alt_stack() {
        stack_t ss{};
        ss.ss_size = 64 * 1024;
        ss.ss_sp = std::malloc(ss.ss_size);
        if (ss.ss_sp && sigaltstack(&ss, nullptr) == 0) m_sp = ss.ss_sp;
        else std::free(ss.ss_sp);
    }
    ~alt_stack() {
        if (!m_sp) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        // The stack is disabled before it is freed, or the kernel would keep pointing at released
        // memory.
        sigaltstack(&ss, nullptr);
        std::free(m_sp);
    }
    void* m_sp = nullptr;
};

}  // namespace

void thr_drl_load(const char* file_name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().preloaded.emplace_back(file_name ? file_name : "");
}

std::vector<std::string> thr_drl_loaded_names() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().preloaded;
}

THR_THREAD_ID thr_thread_create(THR_THREAD_FUNCTION function, void* argument) {
    if (!function) return 0;
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
        std::thread t([function, argument] {
            // Built inside the new thread because sigaltstack applies only to the calling thread.
            alt_stack stack;
            function(argument);
        });
        // Ids start at 1, which leaves 0 free to report failure.
        THR_THREAD_ID id = s.next_id++;
        s.threads.emplace(id, std::move(t));
        return id;
    } catch (const std::system_error&) {
        return 0;
    }
}

bool thr_thread_wait(THR_THREAD_ID id) {
    std::thread t;
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.threads.find(id);
        if (it == s.threads.end()) return false;
        // Moved out under the lock but joined after its release, so other threads can create and
        // wait meanwhile.
        t = std::move(it->second);
        s.threads.erase(it);
    }
    if (t.joinable()) t.join();
    return true;
}

bool thr_is_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void thr_msleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

THR_MUTEX* thr_mutex_create() { return new THR_MUTEX; }
void thr_mutex_lock(THR_MUTEX* m) {
    if (m) m->mutex.lock();
}
void thr_mutex_unlock(THR_MUTEX* m) {
    if (m) m->mutex.unlock();
}
void thr_mutex_destroy(THR_MUTEX* m) { delete m; }

void thr_register_exit_handler(void (*handler)()) {
    if (handler) std::atexit(handler);
}
