/*
 * Translates a WYSIWYG type to an atom type through the registry.
 */
#include "dbs/dbs.h"

#include "wys/wys.h"

int DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(int wysiwyg_type) {
    const WYS_PRIMITIVE* p = WYS_INFO::find(static_cast<CDB_WYSIWYG_TYPE>(wysiwyg_type));
    return p ? p->atom_type : -1;
}
