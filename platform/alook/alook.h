// Assignment look-up of WYSIWYG parameters by name for one instance. Thin:
// answers from the instance's options in the hierarchy database, looking the
// name up as an assignment variable user name or as a parameter assignment.
#pragma once

#include <optional>
#include <string>

class HDB_INSTANCE_NAME;

class CDB_SNAW {
public:
    // Value of the named assignment that applies to iname (inherited from
    // ancestors); no value when there is none. filter is unused.
    static std::optional<std::string> get_parameter_value_with_filter(const HDB_INSTANCE_NAME* iname,
                                                                      const std::string& name,
                                                                      const void* filter = nullptr);
};
