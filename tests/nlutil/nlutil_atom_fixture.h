// Atom fixtures of the atom-parameter tests: a registered primitive with
// parameters, its design-model cell and one instance of it in a small
// hierarchy, written in a design file of a scratch folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "nlutil_atom_param.h"
#include "nlutil_design.h"
#include "wys/wys.h"

// Feeds both the registered parameter definition and the cell's declared default. The registry
// gets both defaults, while the cell gets default_int for an integer parameter and default_str
// otherwise.
struct ATOM_PARAM_SPEC {
    WYS_PARAM_TYPE id;
    const char* name;
    int data_type;
    // Must not be null for a parameter that isn't an integer, as a std::string is built from it.
    const char* default_str;
    std::vector<std::string> values;
    long long default_int = 0;
    bool hidden = false;
    const char* ini = "";
};

// Registers the primitive first, then builds the cell, its instance and the scratch folder. The
// registry is static, so keep one of these alive at a time: constructing or destroying another
// resets what the first registered.
struct ATOM_DESIGN : TEST_DESIGN {
    DDM_MODULE* cell = nullptr;
    DDM_INSTANCE* inst = nullptr;
    CDB_WYSIWYG_TYPE type;
    std::filesystem::path dir;

    // ports: name, direction ('i'/'o') and width (>1 makes a port bus [w-1:0]).
    struct PORT {
        const char* name;
        // Use only 'i' or 'o': another letter would still make an output port on the cell, but its
        // name would not be registered.
        char dir;
        int width;
        int port_type;
    };

    ATOM_DESIGN(CDB_WYSIWYG_TYPE wtype, const std::string& name, const std::vector<ATOM_PARAM_SPEC>& params,
                const std::vector<PORT>& ports = {})
        : type(wtype) {
        cfg_reset();
        WYS_INFO::reset();
        WYS_PRIMITIVE prim;
        prim.name = name;
        prim.wysiwyg_type = wtype;
        prim.atom_type = 1000 + wtype;
        // Input names travel inside prim and must be filled in before it is registered; output
        // names go in afterwards, keyed by wtype.
        for (const PORT& p : ports)
            if (p.dir == 'i') prim.input_port_names[p.port_type] = p.name;
        WYS_INFO::register_primitive(prim);
        for (const PORT& p : ports)
            if (p.dir == 'o') WYS_INFO::register_output_port_name(wtype, p.port_type, p.name);
        for (const ATOM_PARAM_SPEC& s : params) {
            WYS_PARAM_DEF d;
            d.id = s.id;
            d.name = s.name;
            d.data_type = s.data_type;
            d.default_str = s.default_str;
            d.default_int = s.default_int;
            d.valid_values = s.values;
            d.hidden = s.hidden;
            d.hidden_ini_name = s.ini;
            WYS_INFO::register_param(wtype, d);
        }
        cell = DDM_MODULE::allocate(db.get(), name, 0, DDM_MODULE::ATOM);
        cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
        for (const PORT& p : ports) add_port(p);
        // default_int has to fit an int here, as the cast narrows it from long long.
        for (const ATOM_PARAM_SPEC& s : params)
            if (s.data_type == WYS_PARAM_DATA_INT)
                cell->declare_param(s.name, static_cast<int>(s.default_int));
            else
                cell->declare_param(s.name, std::string(s.default_str));
        // Puts the instance two levels down, as ram inside m inside top.
        DDM_MODULE* mid = DDM_MODULE::allocate(db.get(), "mid");
        DDM_INSTANCE::allocate(top, mid, "m");
        inst = DDM_INSTANCE::allocate(mid, cell, "ram");
        // The process id separates parallel runs, and the object's address separates fixtures
        // alive in one process.
        dir = std::filesystem::temp_directory_path() /
              ("torvane_atom_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
        write_file("design.v", "module mid(); endmodule\n");
        inst->set_src_location((dir / "design.v").string(), 12);
    }
    ~ATOM_DESIGN() {
        // The error_code form reports a failed removal instead of throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        WYS_INFO::reset();
        cfg_reset();
    }
    // A port a of width 4 becomes bus [3:0] with members a[0] to a[3]; width 1 or less gives one
    // plain port. The port count is read anew for each allocation, so indices run on across ports.
    void add_port(const PORT& p) {
        auto d = p.dir == 'i' ? DDM_PORT::INPUT : DDM_PORT::OUTPUT;
        if (p.width <= 1) {
            DDM_PORT::allocate(cell, p.name, cell->get_num_ports(), nullptr, d);
            return;
        }
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(cell, p.name, p.width - 1, 0);
        for (int k = 0; k < p.width; ++k)
            bus->set_port(k, DDM_PORT::allocate(cell, std::string(p.name) + "[" + std::to_string(k) + "]",
                                                cell->get_num_ports(), nullptr, d));
    }
    std::string write_file(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the path is returned.
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    void set(const std::string& name, DDM_PARAM_VALUE v) { inst->set_param(name, std::move(v)); }
    std::string param(const std::string& name) const {
        // The fallback text lets a test tell a parameter without a string value from an empty one.
        return inst->get_param_handle(name).get_as_string().value_or("<none>");
    }
};

// The posted messages' IDs and texts.
inline std::vector<MSG_ID> posted_ids(const POSTED& posted) {
    std::vector<MSG_ID> ids;
    for (const MSG_RECORD& r : posted.all()) ids.push_back(r.id);
    return ids;
}
