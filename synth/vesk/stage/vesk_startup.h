// Switches of synth_vesk that are read once, when the library is loaded.
#pragma once

// enable_synth_split_folders (default off): the copy read for the
// design-model elaboration report, and the one of the synthesis flow.
bool vesk_get_enable_synth_split_folders();
bool vesk_get_enable_synth_split_folders_for_flow();
// io_asgn_verbose (default off): I/O assignment propagation.
bool vesk_get_io_asgn_verbose();
// vesk_instance_manager_profile (default off): the instance manager.
bool vesk_get_instance_manager_profile();

// Reads the four switches again (tests that change the configuration).
void vesk_reread_load_time_switches_for_tests();
