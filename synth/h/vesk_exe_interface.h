// What the host executable gives synth_vesk, and who may watch stages.
//
// VESK_EXE_INTERFACE is implemented by the host (the synthesis executable or
// its parallel-synthesis helpers) and installed once, before the first stage
// exists, with SYNTH::VESK::vesk_set_exe_interface. The order of its virtual
// operations is part of the interface shared with the host: do not reorder.
//
// VESK_RTL_PLUGIN objects registered with VESK_RTL_PROCESS_INFO hear about
// every stage constructed and destroyed in the process.
#pragma once

#include "vesk_export.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class VESK_RTL_STAGE;
class VESK_REPORT_MANAGER;

class VESK_EXPORT VESK_EXE_INTERFACE {
public:
    VESK_EXE_INTERFACE() = default;
    VESK_EXE_INTERFACE(const VESK_EXE_INTERFACE&) {}
    VESK_EXE_INTERFACE& operator=(const VESK_EXE_INTERFACE&) { return *this; }
    virtual ~VESK_EXE_INTERFACE();

    // 1: the facade of the running compilation; may be null only where the
    //    fallback of slot 2 is used.
    virtual CMP_FACADE* get_compiler_facade() = 0;
    // 2: the facade to use when slot 1 gives none.
    virtual CMP_FACADE* get_fallback_compiler_facade() = 0;
    // 3: the compilation's chip database entry; never null.
    virtual CDB_CHIP_DB_ENTRY* get_chip_db_entry() = 0;
    // 4: prepares the chip for the design; null means failure.
    virtual CDB_CHIP_DB_ENTRY* initialize_chip() = 0;
    // 5: first call when a stage's implementation is torn down.
    virtual void stage_teardown_begin() = 0;
    // 6: once per initialisation, after the chip model joined the flat design.
    virtual void chip_model_ready(bool flag) = 0;
    // 7: right after slot 5.
    virtual void stage_teardown_end() = 0;
    // 8: the report manager of the report commands.
    virtual VESK_REPORT_MANAGER* get_report_manager() = 0;
    // 9, 10: never called by synth_vesk.
    virtual void reserved_slot_9() = 0;
    virtual void reserved_slot_10() = 0;
    // 11: a host may attach its own agents here; synth_vesk never calls it.
    virtual void register_agents(VESK_RTL_STAGE* stage);
};

namespace SYNTH::VESK {
// Installs the host's interface (null uninstalls it); not owned.
VESK_EXPORT void vesk_set_exe_interface(VESK_EXE_INTERFACE* exe_interface);
// The installed interface, or null.
VESK_EXPORT VESK_EXE_INTERFACE* vesk_get_exe_interface();
}  // namespace SYNTH::VESK

class VESK_EXPORT VESK_RTL_PLUGIN {
public:
    virtual ~VESK_RTL_PLUGIN();
    virtual void after_create(VESK_RTL_STAGE* stage) = 0;
    virtual void before_destroy(VESK_RTL_STAGE* stage) = 0;

protected:
    VESK_RTL_PLUGIN() = default;
};

// Process-wide registry of plug-ins, kept in registration order. Plug-ins
// are not owned and never removed.
class VESK_EXPORT VESK_RTL_PROCESS_INFO {
public:
    // Creates the registry when it does not exist yet.
    VESK_RTL_PROCESS_INFO();
    VESK_RTL_PROCESS_INFO& operator=(const VESK_RTL_PROCESS_INFO&) { return *this; }
    VESK_RTL_PROCESS_INFO& operator=(VESK_RTL_PROCESS_INFO&&) { return *this; }

    // Appends the plug-in (twice added, twice called).
    void add_plugin(VESK_RTL_PLUGIN* plugin);
    // after_create / before_destroy of every plug-in, in registration order.
    void after_create(VESK_RTL_STAGE* stage);
    void before_destroy(VESK_RTL_STAGE* stage);

    // Forgets every plug-in (tests only: the registry otherwise lives as
    // long as the process).
    static void reset_for_tests();

private:
    struct IMPL;
    static IMPL* s_impl;
};
