// Primitive translation library: the names of the HDL primitives, by which
// a module may not be named. Type 88 (DB_UNDEFINED) is "not a primitive".
#pragma once

#include <string>

constexpr int DB_UNDEFINED = 88;

// Table kinds of a look-up: kind 4 compares names with their letter case,
// every other kind without.
constexpr int DB_PRIMITIVE_TABLE_CASE_SENSITIVE = 4;

// The primitive type of a name; DB_UNDEFINED when the name is none.
int db_get_primitive_type_by_name(const std::string& name, int table_kind);
