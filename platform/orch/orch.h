// Orchestration library: callables registered per application are told of
// the compilation's state changes. Thin: it keeps the registered callables;
// the host (or a test) fires events with fire_event.
#pragma once

#include <functional>
#include <vector>

// One state change; state 3 ends the design's use by the application.
class ORCH_STATE_EVENT_INTERFACE {
public:
    explicit ORCH_STATE_EVENT_INTERFACE(int state) : m_state(state) {}
    virtual ~ORCH_STATE_EVENT_INTERFACE() = default;
    int get_state() const { return m_state; }

private:
    int m_state;
};

class ORCH_STATE_MANAGER {
public:
    using CALLABLE = std::function<void(ORCH_STATE_EVENT_INTERFACE*)>;

    // Registers a callable for an application; false when it is empty.
    static bool register_callable(int application, CALLABLE callable, bool flag);
    // Calls every callable of the application, in registration order.
    static void fire_event(int application, ORCH_STATE_EVENT_INTERFACE* event);
    static size_t callable_count(int application);
};
