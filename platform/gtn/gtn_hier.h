// The marks hierarchical modules take from the modules that stand for them.
#pragma once

#include "ddm/ddm.h"

// The mark of a module (a bool property) made from the maker's encrypted IP.
inline constexpr const char* GTN_ENCRYPTED_IP_PROPERTY = "GTN:APP:is_encrypted_brennic_ip";

// Every hierarchical module of the database takes the encrypted marks of
// its representative module: encrypted sets its mark (never clears it), and
// the maker's encrypted IP sets its property. For whatever makes or fills a
// database: elaboration, the conversion of a gate netlist, a partition import.
void gtn_mark_encrypted_hier_modules(DDM_DB* db);
