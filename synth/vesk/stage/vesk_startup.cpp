// Load-time objects of synth_vesk, in the order they are made. The message
// catalogue and the static Tcl package register themselves from their own
// units.
#include "stage/vesk_startup.h"

#include "cfg/cfg.h"
#include "mem/mem.h"
#include "synth_startup_sys.h"
#include "thr/thr.h"

namespace {

// Before every other static object of the library.
__attribute__((init_priority(101))) const synth_startup::FATAL_HANDLERS s_fatal_handlers;

MEM_INITIALIZER s_mem_initializer("VESK");

struct preload_hdd_core {
    preload_hdd_core() {
        synth_startup::load_step([] { thr_drl_load(THR_HDD_CORE_LIBRARY_NAME); });
    }
} s_preload_hdd_core;

bool read_switch(const char* name) {
    return synth_startup::load_step([name] { return static_cast<bool>(cfg_is_on(name, false)); });
}

bool s_enable_synth_split_folders = read_switch("enable_synth_split_folders");
bool s_io_asgn_verbose = read_switch("io_asgn_verbose");
bool s_vesk_instance_manager_profile = read_switch("vesk_instance_manager_profile");
bool s_enable_synth_split_folders_for_flow = read_switch("enable_synth_split_folders");

}  // namespace

bool vesk_get_enable_synth_split_folders() { return s_enable_synth_split_folders; }
bool vesk_get_enable_synth_split_folders_for_flow() { return s_enable_synth_split_folders_for_flow; }
bool vesk_get_io_asgn_verbose() { return s_io_asgn_verbose; }
bool vesk_get_instance_manager_profile() { return s_vesk_instance_manager_profile; }

void vesk_reread_load_time_switches_for_tests() {
    s_enable_synth_split_folders = read_switch("enable_synth_split_folders");
    s_io_asgn_verbose = read_switch("io_asgn_verbose");
    s_vesk_instance_manager_profile = read_switch("vesk_instance_manager_profile");
    s_enable_synth_split_folders_for_flow = read_switch("enable_synth_split_folders");
}
