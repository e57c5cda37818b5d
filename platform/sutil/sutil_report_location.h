// Synthesis utility library: source locations in report cells.
#pragma once

#include <memory>
#include <string>

class CDB_SGATE_NODE;
class MSG_LOCATION_SCHEMA;

// Rewrites a "file:line" location text in place so that a file below the
// project directory is named relative to it; other texts stay as they are.
void sutil_convert_to_relative_assignment_location_str(std::string& text);

// Where the node was written in the sources (a text location of its
// instance name), or null when that is not known.
std::unique_ptr<MSG_LOCATION_SCHEMA> sutil_get_location_schema(const CDB_SGATE_NODE* node);
