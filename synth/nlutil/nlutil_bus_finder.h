// Bus finder: groups loose single-bit nets and primitive instances of a
// design-model module into net and instance buses, following connectivity
// backwards from the buses the module already has.
#pragma once

#include <memory>
#include <vector>

#include "ddm/ddm.h"

class NLUTIL_BUS {
public:
    virtual ~NLUTIL_BUS() = default;
    // Derives the next candidates from this one (appended to out); returns
    // the number of design-model buses made (0 or 1).
    virtual int create(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) = 0;

    int left_index = 0;
    int right_index = 0;
};

template <typename T>
class NLUTIL_BUS_IMPL : public NLUTIL_BUS {
public:
    NLUTIL_BUS_IMPL(int left, int right, std::vector<T*> objs) : objects(std::move(objs)) {
        left_index = left;
        right_index = right;
    }
    int create(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) override;
    std::vector<T*> objects;
};

// Removes repeated objects (later ones become holes) and, when worth it,
// squeezes out the holes; none when fewer than two objects remain.
template <typename T>
std::unique_ptr<NLUTIL_BUS_IMPL<T>> make_smallest_bus(std::vector<T*>& objects, int left_index, int right_index);

// Makes the design-model bus of a net or instance group, named after first.
DDM_NET_BUS* create_grouped_bus(DDM_MODULE* module, DDM_NET* first, const std::vector<DDM_NET*>& objects,
                                int left_index, int right_index);
DDM_INSTANCE_BUS* create_grouped_bus(DDM_MODULE* module, DDM_INSTANCE* first,
                                     const std::vector<DDM_INSTANCE*>& objects, int left_index, int right_index);
