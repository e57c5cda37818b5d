#include "sgate/sgate_removed_regs_pdb.h"

namespace {
constexpr uint64_t LAST_REASON = static_cast<uint64_t>(CDB_REMOVED_REGISTER_REASON::STUCK_AT_VCC);
}  // namespace

template <>
bool LOMB_PDB_MODEL<CDB_SGATE_REMOVED_REGISTERS_DB>::write(const CDB_SGATE_REMOVED_REGISTERS_DB& db, LOMB_WRITER& w,
                                                           std::string*) {
    w.str(db.get_name());
    w.uv(db.get_setting_a());
    w.uv(db.get_setting_b());
    w.uv(db.records().size());
    for (const CDB_SGATE_REMOVED_REGISTER& record : db.records()) {
        w.str(record.name);
        w.uv(static_cast<uint64_t>(record.reason));
    }
    return true;
}

template <>
bool LOMB_PDB_MODEL<CDB_SGATE_REMOVED_REGISTERS_DB>::read(CDB_SGATE_REMOVED_REGISTERS_DB& db, LOMB_READER& r,
                                                          std::string* error) {
    const std::string name = r.str();
    const uint64_t setting_a = r.uv();
    const uint64_t setting_b = r.uv();
    CDB_SGATE_REMOVED_REGISTERS_DB read(name, static_cast<uint32_t>(setting_a), static_cast<uint32_t>(setting_b));
    const uint64_t count = r.uv();
    for (uint64_t i = 0; r.ok() && i < count; ++i) {
        const std::string register_name = r.str();
        const uint64_t reason = r.uv();
        if (reason > LAST_REASON) r.fail();
        if (r.ok()) read.add_removed_register(register_name, static_cast<CDB_REMOVED_REGISTER_REASON>(reason));
    }
    if (!r.ok() || setting_a > UINT32_MAX || setting_b > UINT32_MAX) {
        if (error) *error = "the removed-registers database \"" + name + "\" is damaged";
        return false;
    }
    db = std::move(read);
    return true;
}
