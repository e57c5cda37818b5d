// The design-model sweep: removes dead and constant logic from the
// word-level design model, for one module or for the whole design of a
// design handle, in one of five modes. A design sweep asked to record keeps
// a record of why each object was changed or removed and writes the records
// to a database (below).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

#include "ddm/ddm.h"
#include "dms/dms.h"
#include "synth_nlutil.h"

enum NLUTIL_SWEEP_MODE : int {
    NLUTIL_SWEEP_MODE_DANGLING_NETS = 0,
    NLUTIL_SWEEP_MODE_LITE = 1,
    NLUTIL_SWEEP_MODE_HEAVY = 2,
    NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES = 3,
    NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION = 4,
};

// "dangling_nets", "lite", "heavy", "cross_module_boundaries",
// "cross_modules_allow_replication"; empty for any other value.
NLUTIL_EXPORT const std::string& nlutil_sweep_mode_name(NLUTIL_SWEEP_MODE mode);

// Sweeps one module; true when the module pass changed something.
NLUTIL_EXPORT bool nlutil_sweep(DDM_MODULE* module, NLUTIL_SWEEP_MODE mode);
// Sweeps every module reachable from the design's top module; true when
// any module changed.
NLUTIL_EXPORT bool nlutil_sweep(DMS_DESIGN_HANDLE& design, NLUTIL_SWEEP_MODE mode, bool record);

using NLUTIL_DUMP_FUNCTION = std::function<void(DDM_MODULE*, const char*, bool)>;
// Replaces the process-wide dump callback (the sweep never calls it).
NLUTIL_EXPORT void nlutil_set_dump_function(NLUTIL_DUMP_FUNCTION fn);
NLUTIL_EXPORT const NLUTIL_DUMP_FUNCTION& nlutil_get_dump_function();

// Counts of one design sweep for callers that report them (the counters the
// "Sweep stats:" lines print).
struct NLUTIL_SWEEP_COUNTS {
    unsigned prim_instances_before = 0, prim_instances_after = 0;
    unsigned nets_before = 0, nets_after = 0;
    unsigned modules_before = 0, modules_after = 0;
    unsigned iterations = 0, modules_replicated = 0;
};
// The counts of the last design sweep of this process.
NLUTIL_EXPORT NLUTIL_SWEEP_COUNTS nlutil_last_sweep_counts();

// Bit vectors: position i holds bit i (least significant first).
using NLUTIL_BITS = std::vector<bool>;
NLUTIL_EXPORT boost::multiprecision::cpp_int nlutil_int_from_bits(const NLUTIL_BITS& bits, bool is_signed);
// Plain two's-complement truncation of value into bits.size() bits.
NLUTIL_EXPORT void nlutil_bits_from_int(NLUTIL_BITS& bits, const boost::multiprecision::cpp_int& value,
                                        bool is_signed);
// Ripple addition over out's positions; operand bits past an operand's width
// read as its sign bit when is_signed, else 0. The last carry is dropped.
NLUTIL_EXPORT void nlutil_add_bits(const NLUTIL_BITS& a, const NLUTIL_BITS& b, bool carry_in, NLUTIL_BITS& out,
                                   bool is_signed = false);
NLUTIL_EXPORT boost::multiprecision::cpp_int nlutil_multiply_bits(const NLUTIL_BITS& a, const NLUTIL_BITS& b,
                                                                  NLUTIL_BITS& out, bool is_signed);
// True when every bit of the bus is on a constant net; out gets the
// effective values.
NLUTIL_EXPORT bool nlutil_get_const_port_bus_value(DDM_INSTANCE* inst, DDM_PORT_BUS* bus, NLUTIL_BITS& out);

// Bool properties of design objects; absent reads false, and a value of
// another type reads false with a debug line (it comes from other tools).
NLUTIL_EXPORT bool nlutil_get_bool_property(const DDM_INSTANCE* inst, const char* name);
NLUTIL_EXPORT bool nlutil_get_bool_property(const DDM_PORT* port, const char* name);
NLUTIL_EXPORT bool nlutil_get_bool_property(const DDM_NET* net, const char* name);
NLUTIL_EXPORT bool nlutil_is_user_declared(const DDM_NET* net);
NLUTIL_EXPORT bool nlutil_net_has_port_of_same_name(const DDM_NET* net);

// Swept records (a design sweep with record on): they go to the SQLite
// database "sweep_records.sqlite" in the design's run folder, written whole
// under a temporary name and renamed when the sweep finalises it.
NLUTIL_EXPORT std::string nlutil_sweep_records_path(const std::string& run_folder);
// Sets the run folder of the design's records ("" removes it: the sweep then
// writes no database).
NLUTIL_EXPORT void nlutil_set_sweep_records_run_folder(const DMS_DESIGN_HANDLE& design, const std::string& folder);
NLUTIL_EXPORT std::string nlutil_get_sweep_records_run_folder(const DMS_DESIGN_HANDLE& design);
// The host's switches for sweep records: "--sweep-records" (records on,
// written to the database) and "--sweep-records-parallel" (written by the
// writer thread). Sets the configuration the sweep reads; the number of
// arguments used (0 when argv[i] is neither).
NLUTIL_EXPORT int nlutil_read_sweep_records_switch(int argc, char** argv, int i);
