// IP assignment library: guarded access to the project's assignment
// manager. A wrapper object takes the manager's lock for reading or for
// writing (one writer, or any number of readers, across the process) and
// gives it back when it is destroyed; a lock that is held elsewhere is not
// taken and the wrapper says so.
#pragma once

class ACF_MANAGER;

class IPQX_ACF_MANAGER_WRAPPER {
public:
    IPQX_ACF_MANAGER_WRAPPER() = default;
    ~IPQX_ACF_MANAGER_WRAPPER();
    IPQX_ACF_MANAGER_WRAPPER(const IPQX_ACF_MANAGER_WRAPPER&) = delete;
    IPQX_ACF_MANAGER_WRAPPER& operator=(const IPQX_ACF_MANAGER_WRAPPER&) = delete;

    // The manager; use it only while a lock is held.
    ACF_MANAGER& instance() const;
    // Assignments added while the wrapper lives are transient (never saved
    // with the project); the mode ends with the wrapper.
    void set_transient_assignments_mode(bool on);
    void lock_for_write();
    bool is_locked_for_write() const { return m_write; }
    void lock_for_read();
    bool is_locked_for_read() const { return m_read; }

private:
    bool m_write = false;
    bool m_read = false;
    bool m_transient = false;
};
