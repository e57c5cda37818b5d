// Atom dump and IP utility library: what the register reports ask of an
// instance name. There are no atom dumps here yet; the IP queries answer
// from the IP manager's records.
#pragma once

#include <string>
#include <vector>

class HDB_INSTANCE_NAME;

class CUT_DA_UTIL {
public:
    // Whether the instance, or a hierarchy above it, has IGNORE_POWER_UP on.
    static bool has_ignore_power_up_assignment(const HDB_INSTANCE_NAME* iname);
};

// The maker's IP cores of the project, taken once from the IP manager when
// the object is made; one object serves one walk over a netlist.
class CUT_DA_IP_UTIL {
public:
    CUT_DA_IP_UTIL();
    // Whether the instance is an instance of one of the maker's IP cores
    // or, unless exact, lies below one.
    bool is_corvant_ip_name(const HDB_INSTANCE_NAME* iname, bool exact) const;

private:
    std::vector<std::string> m_ip_paths;  // "|a|b"
};
