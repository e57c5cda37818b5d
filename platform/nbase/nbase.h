// Netlist base library: what every netlist kind shares -- the hierarchy base
// (instance name and namespace of one hierarchy), look-up-table masks and
// the device cell kinds (CDB_WYSIWYG_TYPE).
#pragma once

#include <cstdint>
#include <string>

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// Device cell kind (16-bit); the numbers are fixed by their callers.
using CDB_WYSIWYG_TYPE = uint16_t;
enum : CDB_WYSIWYG_TYPE {
    CDB_WYSIWYG_NONE = 0,
    CDB_WYSIWYG_PLL = 3,
    CDB_WYSIWYG_INPUT_BUFFER = 6,
    CDB_WYSIWYG_OUTPUT_BUFFER = 7,
    CDB_WYSIWYG_ADAPTIVE_LOGIC_CELL = 9,
    CDB_WYSIWYG_DRAVIK_LUTRAM = 10,
    CDB_WYSIWYG_DRAVIK_RAM_BLOCK = 11,
    CDB_WYSIWYG_DRAVIK_FF = 37,
    CDB_WYSIWYG_IO_IBUF_52 = 43,
    CDB_WYSIWYG_IO_OBUF_52 = 44,
    CDB_WYSIWYG_FENWYR_LOGIC_CELL = 45,
    CDB_WYSIWYG_FENWYR_FF = 46,
    CDB_WYSIWYG_FENWYR_RAM_BLOCK = 53,
    CDB_WYSIWYG_FENWYR_LUTRAM = 54,
    CDB_WYSIWYG_FENWYR_LOGIC_MODULE = 62,
    CDB_WYSIWYG_OMBREL_RAM_BLOCK = 64,
    CDB_WYSIWYG_IO_IBUF_29 = 66,
    CDB_WYSIWYG_IO_OBUF_29 = 67,
    CDB_WYSIWYG_OMBREL_LOGIC_MODULE = 71,
    CDB_WYSIWYG_OMBREL_FF = 73,
    CDB_WYSIWYG_OMBREL_LUTRAM = 79,
    CDB_WYSIWYG_TESSIN_LUTRAM = 87,
    CDB_WYSIWYG_TESSIN_RAM_BLOCK = 88,
    // A high-speed serial lane of the device's periphery: neither an I/O
    // nor a clock cell.
    CDB_WYSIWYG_SERIAL_LANE = 90,
};
constexpr CDB_WYSIWYG_TYPE CDB_OMBREL_LOGIC_MODULE_ENUM = 71;

// Truth table of a look-up table of up to six inputs; bit i is the output
// for the input combination i (input 0 is the least significant bit).
class CDB_LUTMASK {
public:
    static constexpr int max_num_inputs = 6;

    CDB_LUTMASK() = default;
    explicit CDB_LUTMASK(uint64_t bits, int num_inputs = max_num_inputs) { set_value(bits, num_inputs); }

    // Replicates a mask of fewer inputs over all 64 bits, so a mask does not
    // depend on the inputs it does not use.
    void set_value(uint64_t bits, int num_inputs = max_num_inputs);
    // "64'H" + 16 hex digits or "64'B" + 64 binary digits (a plain hex text
    // is also read); false when the text is not a mask.
    bool set_value(const std::string& text);
    uint64_t imask() const { return m_bits; }
    uint32_t low32() const { return static_cast<uint32_t>(m_bits); }
    // "64'H" followed by 16 upper-case hex digits.
    std::string get_string_value() const;
    std::string get_binary_string_value() const;
    // Output does not change with input i.
    bool is_independent_of(int input) const;
    // Mask of a six-input function built from four four-input masks selected
    // by inputs 4 and 5 (mask k is used when (in5,in4) == k).
    static CDB_LUTMASK get_sub_lutmask_from_4luts(uint16_t m0, uint16_t m1, uint16_t m2, uint16_t m3);
    // Mask of input i alone.
    static CDB_LUTMASK input(int i);

    CDB_LUTMASK operator&(const CDB_LUTMASK& o) const { return from_bits(m_bits & o.m_bits); }
    CDB_LUTMASK operator|(const CDB_LUTMASK& o) const { return from_bits(m_bits | o.m_bits); }
    CDB_LUTMASK operator^(const CDB_LUTMASK& o) const { return from_bits(m_bits ^ o.m_bits); }
    CDB_LUTMASK operator~() const { return from_bits(~m_bits); }
    bool operator==(const CDB_LUTMASK& o) const { return m_bits == o.m_bits; }

private:
    static CDB_LUTMASK from_bits(uint64_t b) {
        CDB_LUTMASK m;
        m.m_bits = b;
        return m;
    }
    uint64_t m_bits = 0;
};

// Instance name and namespace of one hierarchy (base of the gate netlist's
// CDB_SGATE_HIERARCHY).
class CDB_HIERARCHY_BASE {
public:
    virtual ~CDB_HIERARCHY_BASE() = default;
    HDB_INSTANCE_NAME* get_instance_name() const { return m_iname; }
    void set_instance_name(HDB_INSTANCE_NAME* n) { m_iname = n; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    void set_namespace(HDB_NAMESPACE* ns) { m_namespace = ns; }
    bool uses_namespace() const { return m_namespace != nullptr; }
    // Root of the hierarchy tree this hierarchy belongs to (itself for a root).
    CDB_HIERARCHY_BASE* get_root() { return m_parent ? m_parent->get_root() : this; }
    CDB_HIERARCHY_BASE* get_parent_hierarchy() const { return m_parent; }
    void set_parent_hierarchy(CDB_HIERARCHY_BASE* p) { m_parent = p; }

private:
    HDB_INSTANCE_NAME* m_iname = nullptr;
    HDB_NAMESPACE* m_namespace = nullptr;
    CDB_HIERARCHY_BASE* m_parent = nullptr;
};
