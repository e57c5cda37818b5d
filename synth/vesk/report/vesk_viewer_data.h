// Netlist-viewer data: the models "rtlv_netlist" and "rtlv_names" from which
// the netlist viewer shows the elaborated design, written by the netlist
// dumper before the design is made unique.
//
// Partition form (the default): for the top and every user partition, one
// record of its members (the partition, the partitions below it down to
// nested user partitions, and those nested user partitions as boundary
// members) in its "partitioned" snapshot, cut into chunks "rtlv_netlistN" /
// "rtlv_namesN" when the design is very large. Before writing, every viewer
// model of a partition that is not pre-compiled is removed, chunks and
// names included, so no chunk of an earlier, larger run is left beside the
// new data. Legacy form: one record of all partitions in the design's
// current snapshot.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

class LOMB_SERVICE;
class TARN_DESIGN;
class TARN_PARTITION;

// Names of the viewer models of chunk c ("rtlv_netlist", "rtlv_netlist3").
std::string vesk_viewer_netlist_model_name(size_t chunk);
std::string vesk_viewer_names_model_name(size_t chunk);
// Whether a model name is one of the viewer models (any chunk).
bool vesk_is_viewer_model_name(const std::string& model);

// Members of the dump of partition: the partition first, then the others in
// pre-order with each partition's children taken last to first; a nested
// user partition is a member but its descendants are not.
std::list<TARN_PARTITION*> vesk_collect_viewer_members(TARN_PARTITION& partition);

// Cuts the members, given by their node counts, into chunks of at least
// component_size nodes taken from the end: returns the member ranges
// [first, end) in chunk order; chunk 0 always starts at member 0.
std::vector<std::pair<size_t, size_t>> vesk_split_viewer_members(const std::vector<uint64_t>& node_counts,
                                                                 uint64_t component_size);

// Checks what a cut gave (a debug aid, on with vesk_splitter_sanity_check):
// every chunk but the first holds at least component_size nodes and would
// hold fewer without its first member, and the chunks hold every member
// once, in order. A failed check is an internal error.
void vesk_check_viewer_chunks(const std::vector<uint64_t>& node_counts,
                              const std::vector<std::pair<size_t, size_t>>& ranges, uint64_t component_size);

// Removes the viewer models of the design's partitions from the partitioned
// snapshot, except those of pre-compiled partitions (by the short hierarchy
// path of their instance name); returns how many were removed.
size_t vesk_remove_stale_viewer_models(LOMB_SERVICE& db, TARN_DESIGN& design,
                                       const std::set<std::string>& precompiled_hpaths);

// Design-model form (vesk_viewer_data_ddm.cpp, when the switch
// "vesk_udm_dump_netlist_for_rtlv" is on): the elaborated design as one
// design-model database saved at this path (the database folder's full
// path followed by "db"): a module per partition whose ports are its pins
// (each named by the pin's own level, as the parent's component names it),
// an instance per other node, a module per kind of primitive node, nets,
// and the gate-level traits. A design with a pre-compiled partition leaves
// no database.
std::string vesk_viewer_ddm_path();
