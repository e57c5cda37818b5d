// Synthesis utility library: the assignment lines regression tests compare.
// Each line names one assignment: its variable's user name (or "PARAMETER"
// and the parameter's name), " = {value}", then " -from <source>",
// " -to <target>", " -entity <entity>" and " -section_id <section>" where
// the assignment has them. Lines are collected into sorted multisets.
#pragma once

#include <set>
#include <string>

class CDB_SGATE_HIERARCHY;
class HDB_NAMESPACE;

using SUTIL_REGTEST_LINES = std::multiset<std::string>;

// The assignments that apply to each node of the hierarchy's netlist
// (options on the node's name, or assignments whose target is its path),
// each line led by the node's path and " : ". The assignments are those of
// names, else of the hierarchy's namespace, else of its instance name's.
void sutil_collect_assignments_on_nodes(const CDB_SGATE_HIERARCHY* hierarchy, SUTIL_REGTEST_LINES& lines,
                                        const HDB_NAMESPACE* names = nullptr);
// The namespace's project-wide assignments: those without target and source.
void sutil_collect_global_assignments(const HDB_NAMESPACE* ns, SUTIL_REGTEST_LINES& lines);
// Every assignment of the namespace, each line led by prefix.
void sutil_collect_cap_inst_assignments(const HDB_NAMESPACE* ns, const std::string& prefix, SUTIL_REGTEST_LINES& lines);
