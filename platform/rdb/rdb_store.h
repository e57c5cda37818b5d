// The stored form of a report: what a later session loads (the report
// shell's load_report) when it has made no report of its own. JSON, one
// object per folder and table, holding every text the writers show.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "rdb/rdb.h"

void rdb_write_stored_report(const RDB_FOLDER_OBJECT& folder, std::ostream& out);
// Fills into (an empty folder) from a stored report; false with the reason
// when the text is not one.
bool rdb_read_stored_report(const std::string& text, RDB_FOLDER_OBJECT& into, std::string* error);

// Where the open project keeps its stored report ("" when no project is
// open); set by the compiler utility library.
void rdb_set_stored_report_locator(std::function<std::string()> locator);
std::string rdb_get_stored_report_path();
