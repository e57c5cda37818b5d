// Option-target operations of the hierarchy database: the options seen from
// the instance name that is their target or their source, moving and
// duplicating options between names, options whose target is the section
// that holds the assignment, and the sections of namespaces and components
// as the assignment import into partitions sees them.
//
// Sections in this library: a namespace's own section is its global section
// (kind 12, empty name), which also holds the project-wide settings; its
// other top-level sections are its sub-sections. A source component's own
// section is the namespace section of kind 37 ('%') named after the
// component (where HDB_SOURCE_COMPONENT::create_assignment puts kind-37
// assignments); its sub-sections hold the component's assignments by kind
// and name.
//
// An option with neither target nor source name is the option whose target
// is the section holding its assignment.
#pragma once

#include <string>
#include <vector>

#include "hdb/hdb.h"

// Options whose target is iname, in namespace assignment order.
std::vector<HDB_OPTION*> hdb_options_of(const HDB_INSTANCE_NAME* iname);
// Options whose source is iname.
std::vector<HDB_OPTION*> hdb_source_options_of(const HDB_INSTANCE_NAME* iname);
bool hdb_has_options(const HDB_INSTANCE_NAME* iname);
bool hdb_is_target_of(const HDB_INSTANCE_NAME* iname, const HDB_ASSIGNMENT* a);
bool hdb_is_src_of(const HDB_INSTANCE_NAME* iname, const HDB_ASSIGNMENT* a);
// The option of variable var (and, for parameters, that parameter name when
// not empty) whose target is iname; null when none.
HDB_OPTION* hdb_find_single_option(const HDB_INSTANCE_NAME* iname, int var, const std::string& param_name = {});

// The section holding a as the target of one of its options.
bool hdb_section_is_target_of(const HDB_ASSIGNMENT* a);
HDB_OPTION* hdb_attach_to_holding_section(HDB_ASSIGNMENT* a);

// to takes over option o as its target (o's source stays); returns the new option.
HDB_OPTION* hdb_adopt_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o);
// to takes over option o as its source (o's target stays).
HDB_OPTION* hdb_adopt_source_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o);
// A copy of o's assignment (same section, info and flags) with an option
// on to: as target when as_target, else as source in place of o's source.
HDB_OPTION* hdb_duplicate_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o, bool as_target);
// Takes a out of its section, changes its variable and puts it back at the
// end; options and flags are kept. Returns the assignment now standing for a
// (a itself is gone).
HDB_ASSIGNMENT* hdb_change_assignment_variable(HDB_ASSIGNMENT* a, int new_variable);

// Namespace sections as the import sees them.
HDB_SECTION* hdb_namespace_section(HDB_NAMESPACE* ns);
std::vector<HDB_SECTION*> hdb_namespace_subsections(HDB_NAMESPACE* ns);
// The chip's section: the namespace section of kind 8 with an empty name,
// which holds the instance (target-bearing) assignments of the project;
// null when the namespace has none.
HDB_SECTION* hdb_chip_section(HDB_NAMESPACE* ns);
HDB_SECTION* hdb_create_chip_section(HDB_NAMESPACE* ns);
// Component sections; the own section is made on demand.
HDB_SECTION* hdb_component_section(HDB_SOURCE_COMPONENT* c);
HDB_SECTION* hdb_find_component_section(const HDB_SOURCE_COMPONENT* c);
// The assignment in the component's sub-section (kind, name) of info; an
// equal one already there is returned instead of a new one.
HDB_ASSIGNMENT* hdb_component_create_assignment_in_subsection(HDB_SOURCE_COMPONENT* c,
                                                              const HDB_CREATE_ASGN_INFO& info);
// Every section below s (pre-order), s itself excluded.
std::vector<HDB_SECTION*> hdb_all_subsections(const HDB_SECTION* s);

// A parameter assignment of a section by name: find_parameter with the key
// (name, empty, empty) that parameter look-ups use.
HDB_ASSIGNMENT* hdb_find_parameter(const HDB_SECTION* s, const std::string& name);
