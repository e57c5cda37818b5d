// Small design-model fixtures for the utility-library tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "msg/msg.h"
#include "synth_nlutil.h"

// An in-memory design for one test. The database member is declared first so it exists when the
// constructor allocates "top" in it and registers that as the top module. The helpers fall back to
// top when no module is passed.
struct TEST_DESIGN {
    std::unique_ptr<DDM_DB> db = std::make_unique<DDM_DB>("test");
    DDM_MODULE* top = nullptr;

    TEST_DESIGN() {
        top = DDM_MODULE::allocate(db.get(), "top");
        db->set_top_module(top);
    }
    DDM_NET* net(const std::string& name, DDM_MODULE* m = nullptr) { return DDM_NET::allocate(m ? m : top, name); }
    // Passes the module's current port count as the index, so ports are numbered in call order.
    DDM_PORT* port(const std::string& name, DDM_PORT::DIR_TYPE dir, DDM_NET* n = nullptr, DDM_MODULE* m = nullptr) {
        m = m ? m : top;
        return DDM_PORT::allocate(m, name, m->get_num_ports(), n, dir);
    }
    // A user module with single-bit ports of the given directions ("i", "o", "b").
    DDM_MODULE* user_module(const std::string& name, const std::string& dirs) {
        DDM_MODULE* m = DDM_MODULE::allocate(db.get(), name);
        for (size_t k = 0; k < dirs.size(); ++k) {
            // Any letter other than 'i' or 'o' gives a bidirectional port, so "ioibi" makes p0 to
            // p4 with p3 bidirectional.
            auto d = dirs[k] == 'i' ? DDM_PORT::INPUT : dirs[k] == 'o' ? DDM_PORT::OUTPUT : DDM_PORT::BIDIR;
            DDM_PORT::allocate(m, "p" + std::to_string(k), m->get_num_ports(), nullptr, d);
        }
        return m;
    }
};

// Collects debug lines of every tag while alive.
struct DEBUG_CAPTURE {
    std::vector<std::string> lines;
    // The capture is given the address of lines, so this object must stay in place while it is
    // active.
    explicit DEBUG_CAPTURE(int level = 3) {
        msg_set_initialized(true);
        MSG_D::set_level("NLUTIL", level);
        msg_debug_capture(&lines);
    }
    // Detaches the capture before lines is destroyed. The message system stays marked as
    // initialized.
    ~DEBUG_CAPTURE() {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
    }
    std::string text() const {
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }
};

// Records posted messages while alive.
struct POSTED {
    // Clears the shared default report, so a second POSTED also empties what an earlier one would
    // return.
    POSTED() { msg_get_default_report()->clear(); }
    std::vector<MSG_RECORD> all() const { return msg_get_default_report()->records(); }
};
