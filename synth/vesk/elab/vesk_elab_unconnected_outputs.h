// Messages about output ports that nothing inside an elaborated entity
// drives: pins are sorted, the pins of one bus with the same tie value are
// grouped into one message whose port name carries a range text
// ("dout[0..3,5,7..8]").
#pragma once

#include <string>
#include <vector>

class HDB_INSTANCE_NAME;
class CDB_SGATE_COMPONENT;

struct VESK_UNCONNECTED_PIN {
    HDB_INSTANCE_NAME* iname = nullptr;  // the output pin's instance name
    bool is_vcc = false;                 // tied to VCC (else ground)
};

// One port of a message: its name (with range text for a bus run), the tie
// value and the first pin of the run.
struct VESK_UNCONNECTED_PORT {
    std::string name;
    bool is_vcc = false;
    HDB_INSTANCE_NAME* first = nullptr;
};

// Ordering of pins: members of one bus with the same tie value by index,
// ground before VCC within a bus, otherwise by the names of the buses (a pin
// outside any bus standing for itself), byte-wise.
bool vesk_unconnected_port_less(const VESK_UNCONNECTED_PIN& a, const VESK_UNCONNECTED_PIN& b);

// "[0..3,5,7..8]" of strictly rising indices.
std::string vesk_unconnected_range_text(const std::vector<int>& indices);

// Sorts the pins and forms the ports, one per single pin or bus run.
std::vector<VESK_UNCONNECTED_PORT> vesk_group_unconnected_output_ports(std::vector<VESK_UNCONNECTED_PIN> pins);

// Posts one message per port: EVESK_UNCONNECTED_OUTPUT_PORT_ERROR when error
// is set, else WVESK_UNCONNECTED_OUTPUT_PORT_WARNING for the first pin's
// instance name; the instance text names the component's instance, or
// "top-level" without component. Returns the number of messages posted.
size_t vesk_post_unconnected_output_port_messages(const std::string& entity_name,
                                                  std::vector<VESK_UNCONNECTED_PIN> pins, bool error,
                                                  const CDB_SGATE_COMPONENT* component);
