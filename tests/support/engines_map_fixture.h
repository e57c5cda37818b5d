// Elaborates a small Verilog source and maps it to atoms the way the flow
// does: clean-up, memories for a family, operators, clean-up, then mapping.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "atom/atom.h"
#include "engines/engines.h"
#include "hdl_elab_fixture.h"

namespace engines_map_fixture {

// The atom netlist with the elaboration (and its namespace) kept alive.
struct MAPPED {
    std::unique_ptr<hdl_elab_fixture::ELAB> elab;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms;
    ENGINES_MAP_RESULT result;
    std::string source_path;
};

// SOURCE (module "top") written to DIR/top.v and mapped for FAMILY, with its
// RAM atoms unless ram_atoms is false ("" expands memories into registers and
// logic).
inline MAPPED map_source(const std::filesystem::path& dir, const std::string& source, const std::string& family,
                         bool ram_atoms = true) {
    MAPPED m;
    HDL_ELAB_REQUEST req;
    m.source_path = hdl_elab_fixture::write_file(dir / "top.v", source);
    req.sources = {m.source_path};
    req.top = "top";
    m.elab = hdl_elab_fixture::elaborate(req);
    EXPECT_TRUE(m.elab->ok) << m.elab->r.messages_text();
    if (!m.elab->ok) return m;
    CDB_SGATE_NETLIST& nl = *m.elab->h.get_netlist();
    std::string error;
    engines_clean_up(nl);
    const std::string ram_family = ram_atoms ? family : "";
    EXPECT_TRUE(engines_expand_memories(nl, &error, nullptr, ram_family)) << error;
    EXPECT_TRUE(engines_expand_operators(nl, &error)) << error;
    engines_clean_up(nl);
    ENGINES_MAP_OPTIONS options;
    options.ram_family = ram_family;
    options.family = family;
    m.atoms = engines_map_to_atoms(m.elab->h, options, &m.result);
    return m;
}

}  // namespace engines_map_fixture
