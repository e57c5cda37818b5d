// Legality check of the WYSIWYG cells of an elaborated gate netlist.
#pragma once

class CDB_SGATE_HIERARCHY;

// Checks every WYSIWYG cell of the hierarchy's netlist: LGCELL_COMB inputs
// the mask depends on must be connected (20301); extended mode forbids a
// used carry-out or sum-out (20300) and, for LGCELL_COMB, needs DATAH
// (20631). All cells are visited; false when any error was posted.
bool vesk_check_legality_elaborated_entity(CDB_SGATE_HIERARCHY* hierarchy);
