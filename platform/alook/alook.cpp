/*
 * Finds the value of a named assignment for an instance: a name that is a variable's user name is
 * answered by that variable's option alone, and any other name by searching parameter assignments
 * from the instance up through its parents, where the nearest match wins.
 */
#include "alook/alook.h"

#include "acf/acf.h"
#include "hdb/hdb.h"

std::optional<std::string> CDB_SNAW::get_parameter_value_with_filter(const HDB_INSTANCE_NAME* iname,
                                                                     const std::string& name, const void*) {
    if (!iname) return std::nullopt;
    int var = acf_user_name_to_variable_type_enum(name);
    if (var != ACF_VARIABLE_TYPE_NONE) {
        if (HDB_OPTION* o = HDB_OPTION::get_option(iname, var)) return o->get_value_str();
        return std::nullopt;
    }
    // Parameter assignments by name on the instance or an ancestor.
    for (const HDB_INSTANCE_NAME* n = iname; n; n = n->get_parent())
        for (HDB_OPTION* o : HDB_OPTION::get_multi_options(n, ACF_VARIABLE_TYPE_PARAMETER))
            if (o->get_assignment()->is_parameter() && o->get_assignment()->get_parameter_str() == name)
                return o->get_value_str();
    return std::nullopt;
}
