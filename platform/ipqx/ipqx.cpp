/*
 * Guards the one assignment manager with a process-wide shared mutex, which a wrapper tries to
 * take and its destructor releases.
 */
#include "ipqx/ipqx.h"

#include <shared_mutex>

#include "acf/acf_manager.h"

namespace {

std::shared_mutex& manager_lock() {
    static std::shared_mutex lock;
    return lock;
}

}  // namespace

IPQX_ACF_MANAGER_WRAPPER::~IPQX_ACF_MANAGER_WRAPPER() {
    // Transient mode is state of the shared manager, so it ends before the lock is given up to
    // another wrapper.
    if (m_transient) ACF_MANAGER::get().set_transient_mode(false);
    if (m_write) manager_lock().unlock();
    if (m_read) manager_lock().unlock_shared();
}

ACF_MANAGER& IPQX_ACF_MANAGER_WRAPPER::instance() const { return ACF_MANAGER::get(); }

void IPQX_ACF_MANAGER_WRAPPER::set_transient_assignments_mode(bool on) {
    m_transient = on;
    ACF_MANAGER::get().set_transient_mode(on);
}

void IPQX_ACF_MANAGER_WRAPPER::lock_for_write() {
    // try_lock does not wait, so the caller must check is_locked_for_write. A wrapper that holds
    // either lock keeps it: read is not upgraded to write.
    if (!m_write && !m_read) m_write = manager_lock().try_lock();
}

void IPQX_ACF_MANAGER_WRAPPER::lock_for_read() {
    if (!m_write && !m_read) m_read = manager_lock().try_lock_shared();
}
