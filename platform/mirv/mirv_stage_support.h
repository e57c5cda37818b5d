// Compiler utility operations that stage initialisation and the legacy
// compiler scope use.
#pragma once

class CMP_FACADE;
class HDB_NAMESPACE;
class RDB_REPORT;

// Applies the INI settings carried by the project-wide assignments of var:
// each value "name=value" (or "name value") becomes a configuration value.
// Returns how many were applied; malformed values are skipped.
int mirv_process_ini_vars(HDB_NAMESPACE* ns, int var);
// Derives the assignments implied by the project's: without a device
// assignment, the device is the part the facade chose for the family.
void mirv_process_implied_assignments(CMP_FACADE* facade, bool in_helper_process);
// The report skeleton of the facade's compilation (the process-wide report).
RDB_REPORT* mirv_create_report_skeleton(CMP_FACADE* facade);
