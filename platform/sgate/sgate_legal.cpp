/*
 * Judges a node by its dynamic class; an empty atom symbol or a zero WYSIWYG type is not legal.
 */
#include "sgate/sgate_legal.h"

#include "sgate/sgate.h"

bool cdb_sgate_is_sgate_legal(const CDB_SGATE_NODE* node) {
    if (!node) return false;
    if (auto* atom = dynamic_cast<const CDB_SGATE_DYNAMIC_ATOM*>(node)) return !atom->get_symbol().empty();
    if (auto* cell = dynamic_cast<const CDB_SGATE_WYSIWYG*>(node)) return cell->get_wysiwyg_type() != 0;
    return true;
}
