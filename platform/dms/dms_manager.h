// Design manager: the process-wide source of the design signal, which
// tells listeners that a design handle is going away.
#pragma once

#include <boost/signals2/signal.hpp>

#include "dms/dms.h"

class DMS_MANAGER {
public:
    using DESIGN_SIGNAL = boost::signals2::signal<void(const DMS_DESIGN_HANDLE&)>;

    static DMS_MANAGER& get();
    // Signalled with a design handle that its holders must forget.
    DESIGN_SIGNAL& get_design_signal() { return m_design_signal; }

private:
    DMS_MANAGER() = default;
    DESIGN_SIGNAL m_design_signal;
};
