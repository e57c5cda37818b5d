// Primitive translation library: maps between WYSIWYG types and atom types.
// The stand-in answers from the WYSIWYG registry (wys/wys.h).
#pragma once

class DBS_TRANSLATOR {
public:
    // Atom type (CDB_ATOM_BASIC_TYPE) of a WYSIWYG type; -1 when unknown.
    static int get_atom_type_by_wysiwyg_type(int wysiwyg_type);
};

// Port types of the primitives; 34 and 10 mean "no port". Values are plain
// numbers (see the port-type names of the WYSIWYG registry).
enum DB_INPUT_PORT_TYPE : int { DB_INPUT_PORT_TYPE_NONE = 34 };
enum DB_OUTPUT_PORT_TYPE : int { DB_OUTPUT_PORT_TYPE_NONE = 10 };
