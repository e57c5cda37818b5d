// Steps of partition restructuring (uniquify, dissolve, save) and the
// stage's partition bookkeeping, over the stage's implementation object.
#pragma once

#include <string>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class HDB_ENTITY;
class DDM_DB;
class MSG_POST;
class MSG_REPORT;
class MSG_LOCATION_SCHEMA;

// ---- Bookkeeping ----

// The nearest ancestor of the partition that is not DISSOLVED (an ancestor
// without a recorded state counts as not dissolved). A partition with no
// such ancestor is an internal error.
TARN_PARTITION* vesk_get_parent_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The design-model database of the stage's design handle; null without one.
DDM_DB* vesk_get_ddm_db(const VESK_RTL_STAGE::IMPL& impl);
// The instance name of the design's top partition.
HDB_INSTANCE_NAME* vesk_get_root_iname(const VESK_RTL_STAGE::IMPL& impl);
// The unit of that name and library in the top namespace: first by exact
// name, then, only when that finds none, in any letter case.
HDB_ENTITY* vesk_find_design_unit(const VESK_RTL_STAGE::IMPL& impl, const std::string& name,
                                  const std::string& library);
// Stores the checksum as the namespace's design checksum; false when a
// different one was stored before (the design changed).
bool vesk_record_design_checksum(HDB_NAMESPACE& ns, const std::string& checksum);
// The instance name with iname's path below root, made in the target
// namespace level by level; each new level takes the source component of
// the same name (made when missing) with the source's letter-case rule.
// Null when iname is not root or below it.
HDB_INSTANCE_NAME* vesk_copy_instance_name_to_namespace(HDB_NAMESPACE& target, const HDB_INSTANCE_NAME* root,
                                                        const HDB_INSTANCE_NAME* iname);
// A partition that is not PRECOMPILED and is the top or a child of a
// PRECOMPILED partition.
bool vesk_is_non_precompiled_root(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// Writes the flat namespace as "flat_names_<tag>.hdb", then in pre-order
// every partition that is neither PRECOMPILED nor DISSOLVED as
// "<partition>_<tag>.hdb" (debug dumps, in the working folder).
void vesk_dump_hdb(const VESK_RTL_STAGE::IMPL& impl, const std::string& tag);

// ---- Partition creation and partition assignments ----

// The partition of an instance that carries a partition assignment: the
// one the design already holds, else a new one named by the assignment
// with the top partition's identity (made by the stage's partition-creator
// checker, or by the design when tarn_vesk_enable_fast_partition_creation
// is off). Every agent hears after_create_partition, also for a partition
// that existed. Null (and no agent call) without an assignment or when
// the design makes none.
TARN_PARTITION* vesk_create_partition_from_options(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname);
// Gives the instance a partition assignment of that name, made by the
// source component of its namespace's root (an equal one is reused); the
// option on the instance is made only when it is not a target yet.
void vesk_add_partition_assignments(HDB_INSTANCE_NAME* iname, const std::string& partition_name);
// Whether the instance's partition assignment marks a user partition (it
// lacks the system-made flag). The assignment must exist.
bool vesk_is_user_partition(const HDB_INSTANCE_NAME* iname);

// ---- Stage services ----

// Whether formal-verification output is asked for (dump/vesk_dump.h).
bool vesk_is_formal_verification_zek_on(const VESK_RTL_STAGE::IMPL& impl);

// Posts the message at the location (its source text attached; none when
// null) to the report (null: the default report) and deletes it; whether
// anything was posted.
bool vesk_post_msg_at_location(MSG_POST* msg, const MSG_LOCATION_SCHEMA*& location, MSG_REPORT* report);
