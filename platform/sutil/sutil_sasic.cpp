/*
 * Holds one process-wide atomic flag, off at start, with a reader and a setter.
 */
#include "sutil/sutil_sasic.h"

#include <atomic>

namespace {

std::atomic<bool> g_sasic_handoff_flow{false};

}  // namespace

bool sutil_is_in_sasic_flow() { return g_sasic_handoff_flow.load(); }

void sutil_set_sasic_handoff_flow(bool on) { g_sasic_handoff_flow.store(on); }
