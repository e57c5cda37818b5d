// Steps of the post-processing of an elaborated entity: encryption marks,
// source-level assignment records of the front end and their
// regression-test dump, encrypted-file checks.
#pragma once

#include "vesk_rtl_stage.h"
#include "asgn/vesk_source_level_assignments.h"

class BASEX_ELAB_INFO_CORE;
class BASEX_ENTITY;
class CDB_SGATE_HIERARCHY;
class DDM_MODULE;
class HDB_INSTANCE_NAME;
class TARN_PARTITION;

// Schema flags 0x100 and 0x1000 of the hierarchy's instance name from the
// entity's source file (flags 8 and 13), else, below the top, from the
// parent partition's stored gate netlist; a parent without one gives both.
void vesk_propagate_encryption_flags(CDB_SGATE_HIERARCHY* hierarchy, BASEX_ENTITY* entity, TARN_PARTITION& partition);
// Marks the design-model module encrypted when the instance name carries
// either schema flag (a module already encrypted is left alone).
void vesk_mark_module_encrypted(DDM_MODULE* module, const HDB_INSTANCE_NAME* iname);
// The exported source-level assignments of the elaboration information as
// records of the assignment processing (the information's list is kept).
VESK_SOURCE_ASGN_LIST vesk_source_records_of(const BASEX_ELAB_INFO_CORE& info);
// In regression-test mode with "TST_BASEX_ASSIGNMENTS" = "ON": one result
// value of that name per exported assignment of the elaboration
// information, "NAME = {VALUE} -from FROM -to TO ;# file: "FILE:LINE"" (the
// parts it has), in list order.
void vesk_dump_basex_assignments_for_regtests(const BASEX_ELAB_INFO_CORE& info);
// The entity of the partition's parent partition; null for the top.
BASEX_ENTITY* vesk_parent_partition_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The encrypted-file check of the entity's source file and, when parameter
// reporting is on and the partition is not the top, of its parent entity's.
void vesk_check_encrypted_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                bool parameter_reporting);
