// Reading yosys' RTLIL text (the output of its write_rtlil) into the
// document the JSON reader (hdl_yosys_json.h) makes of yosys' write_json
// output for the same design, so that every reader of the document runs
// unchanged: the same members and values, the bits of each module numbered
// as write_json numbers them (ports, then cells, then netnames, through the
// module's connections), the same port directions of known cells. yosys
// writes RTLIL in about half the time and half the bytes.
//
// One thing RTLIL does not keep: a constant whose bits are all x or z is
// written as all x. The text is read as all x; a design whose sources may
// hold a z constant is elaborated to JSON instead (hdl_elaborate.cpp).
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "hdl/hdl_yosys_json.h"

// Fills *doc (cleared first) from RTLIL text; with public_wires the netnames
// of made-up wires and the hide_name of cells are left out, as
// HDL_YOSYS_DOC::parse leaves them out. False with the reason in *error (and
// an empty document) for text this reader does not know.
bool hdl_yosys_read_rtlil(std::string_view text, HDL_YOSYS_DOC* doc, bool public_wires, std::string* error);

// RTLIL text read while yosys writes it into a file, so that the reading
// ends soon after the writing: a thread of its own copies what the file
// holds as it grows and reads its lines as their ends come. The file may
// not be there yet; it must not be cut back or written over while it is
// read (yosys creates it afresh and only appends), which the caller vouches
// for by finishing only after the request that wrote it, alone, succeeded.
class HDL_RTLIL_FOLLOWER {
public:
    // Starts reading the file at path into *doc (cleared first), as
    // hdl_yosys_read_rtlil reads; doc stays the thread's until finish or
    // stop returns.
    HDL_RTLIL_FOLLOWER(std::string path, HDL_YOSYS_DOC* doc, bool public_wires);
    // Stops the reading where it is and waits for the thread.
    ~HDL_RTLIL_FOLLOWER();
    HDL_RTLIL_FOLLOWER(const HDL_RTLIL_FOLLOWER&) = delete;
    HDL_RTLIL_FOLLOWER& operator=(const HDL_RTLIL_FOLLOWER&) = delete;

    enum OUTCOME {
        READ,      // *doc is the document of the file at path
        REFUSED,   // its text is not one this reader knows: the reason in *error, *doc empty
        NOT_READ,  // the file at path is not the one followed, or not all of it was read: read it anew
    };
    // The writer is done and its file lies at path (moved there or not):
    // the rest is read, and the thread ends.
    OUTCOME finish(const std::string& path, std::string* error);
    // The reading is of no use (the writer failed or another wrote the
    // file): it ends where it is, *doc left in no particular state.
    void stop();

private:
    std::string m_path;
    HDL_YOSYS_DOC* m_doc;
    bool m_public_wires;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false, m_stop = false;
    // The copy of the file so far: room reserved at once, its pages taken
    // as they fill, so that the text never moves.
    char* m_room = nullptr;
    size_t m_room_size = 0, m_size = 0;
    int m_fd = -1;
    OUTCOME m_outcome = NOT_READ;
    std::string m_error;
    std::exception_ptr m_exception;
    std::thread m_thread;

    void run();
    bool open_file();
    bool more(std::string_view* text);
    bool wait_a_moment();
    void end_thread();
};

// Whether Verilog text may hold a constant with a z bit (a based literal
// with z or ? digits, '0'/'1' aside) or pulls in other text (`include).
bool hdl_verilog_may_hold_z(std::string_view text);
