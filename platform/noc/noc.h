// Network-on-chip library: the simulation file of the design's network on
// chip, written after the final report of a compilation stage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace NCT {

// Writes the network-on-chip simulation file for the stage ("Synthesis",
// "Analysis and Elaboration"). Devices of this build have no network on
// chip, so a design never holds one and nothing is written; the request is
// still recorded.
void create_noc_sim_sv_file(std::string_view stage_name);

// Stages asked for so far, in order; cleared by clear_requests.
std::vector<std::string> get_requested_stages();
void clear_requests();

}  // namespace NCT
