// The partition-interface processor: static operations that other libraries
// of the product call on partition and IP interfaces. Built here: the
// unique export names of boundary ports, and the import of the assignments
// of PLOV files (IP description files) into a hierarchy namespace.
#pragma once

#include <list>
#include <string>

#include "vesk_export.h"

class ACF_ASSIGNMENT;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

class VESK_EXPORT VESK_INTERFACE_PROCESSOR {
public:
    virtual ~VESK_INTERFACE_PROCESSOR();
    static VESK_INTERFACE_PROCESSOR* create();

    // The export name of a port at full_path, relative to base_path: the
    // rest of the path after base_path and its separator, without a prefix
    // that a level already carries, made a legal identifier (every
    // character that is no word character becomes "_", bus indices at the
    // end stay), behind prefix. "top|u1|data[3][0]" below "top" gives
    // "auto_export_u1_data[3][0]".
    static std::string s_get_unique_name_for_export(const std::string* full_path, const std::string* base_path,
                                                    const std::string& prefix);
    // The same for two names, by their short paths.
    static std::string s_get_unique_name_for_export(const HDB_INSTANCE_NAME* name, const HDB_INSTANCE_NAME* base,
                                                    const std::string& prefix);

    // Adds a PLOV file that exists to the project as a transient assignment
    // (variable 92), so that the assignment library reads its assignments.
    static void s_add_plov_file_to_acf_transient_mode(const std::string& path);
    // Copies the project assignments read from PLOV and SIP files into the
    // namespace as hierarchy-database assignments made by the system.
    static void s_add_loomer_plov_acf_assignments_to_hdb(HDB_NAMESPACE* cap_inst);

protected:
    VESK_INTERFACE_PROCESSOR() = default;
    VESK_INTERFACE_PROCESSOR(const VESK_INTERFACE_PROCESSOR&) = default;
    VESK_INTERFACE_PROCESSOR& operator=(const VESK_INTERFACE_PROCESSOR&) = default;

private:
    static void s_sanitize_name_for_export(std::string* export_str);
    static std::list<ACF_ASSIGNMENT*> s_get_acf_assignments();
    static std::list<ACF_ASSIGNMENT*> s_extract_plov_acf_assignments(const std::list<ACF_ASSIGNMENT*>& assignments);
};
