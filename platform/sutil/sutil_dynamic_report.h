// Synthesis utility library: the dynamic report. Synthesis keeps some report
// tables in SQLite databases in the dynamic report folder, read on request
// by the dynamic_report command; the synthesis report carries one panel per
// such table, named like it, saying where it is and how many rows it holds.
#pragma once

#include <cstddef>
#include <string>

// Adds (or replaces) the panel of a table kept in the database file, in
// the synthesis folder of the process-wide report.
void sutil_add_dynamic_report_panel(const std::string& table, const std::string& database_file, size_t rows);
