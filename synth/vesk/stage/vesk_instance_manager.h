// Cache of elaborated template netlists, one per stage, embedded in the
// stage's implementation. Elaboration fills and reads it; the stage empties
// it when its design is replaced.
#pragma once

class VESK_RTL_STAGE;
class BASEX_STRING_TABLE;

class VESK_INSTANCE_MANAGER {
public:
    VESK_INSTANCE_MANAGER(VESK_RTL_STAGE* stage, BASEX_STRING_TABLE* strings)
        : m_stage(stage), m_string_table(strings) {}
    VESK_INSTANCE_MANAGER(const VESK_INSTANCE_MANAGER&) = delete;
    VESK_INSTANCE_MANAGER& operator=(const VESK_INSTANCE_MANAGER&) = delete;

    // Empties the cache of elaborated template netlists.
    void reset();

    VESK_RTL_STAGE* get_stage() const { return m_stage; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table; }

    // ---- Template cache (elaboration): declare its operations and data here.

private:
    VESK_RTL_STAGE* m_stage;
    BASEX_STRING_TABLE* m_string_table;
};
