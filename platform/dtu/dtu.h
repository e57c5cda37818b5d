// Design management sandboxes (CDMS), design transfer (DTU) and the IP
// record database (OCS): how partition database files and pre-compiled
// component databases reach the current design.
//
// A partition database file (".lomb") is an archive of one design's
// design model: a header line "TVLOMBAR 1", a line "top <module>", a line
// "crc <CRC-32 in hex> <byte count>", then the model as structural Verilog
// (written by the design-model writer). dtu_write_lomb_archive makes one
// from a design-model database. A sandbox unpacks such a file under a name,
// DTU::open_lomb checks it and DTU::convert_lomb loads it into the
// sandbox's own design model (through the HDL front end); CDMS::import_partition
// then copies that model into the current design as a partition's contents.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dcl/dcl_result.h"
#include "dms/dms_partitions.h"

class GTN_ASGN_CACHE;
struct CDMS_SANDBOX;

class CDMS_SANDBOX_HANDLE {
public:
    CDMS_SANDBOX_HANDLE() = default;
    explicit CDMS_SANDBOX_HANDLE(CDMS_SANDBOX* sandbox) : m_sandbox(sandbox) {}
    bool is_valid() const { return m_sandbox != nullptr; }
    DMS_PATH get_path() const;
    // Reads the file into the sandbox under name.
    DCL_RESULT unarchive(const std::string& file, const std::string& name);
    // The design the sandbox holds (invalid until something is converted).
    DMS_DESIGN_HANDLE get_design() const;
    CDMS_SANDBOX* get() const { return m_sandbox; }

private:
    CDMS_SANDBOX* m_sandbox = nullptr;
};

class CDMS {
public:
    static DCL_RESULT create_sandbox(CDMS_SANDBOX_HANDLE* made);
    // The sandbox that holds design (made on first request for a design
    // created outside any sandbox, such as the current design).
    static CDMS_SANDBOX_HANDLE get_sandbox(const DMS_DESIGN_HANDLE& design);
    // Puts the design at source (a sandbox path with the child "design")
    // into target's design as the contents of its partition name: the
    // partition's top module must have the same ports (names, directions)
    // as the source's top module; the partition gets a copy of the source
    // model and its instance in the design instantiates that copy.
    static DCL_RESULT import_partition(const CDMS_SANDBOX_HANDLE& target, const DMS_PATH& source,
                                       const std::string& name, const std::string& text,
                                       const std::vector<std::string>& options);
    static DCL_RESULT close_sandbox(const DMS_PATH& path);
    // Sandboxes made by create_sandbox and not closed yet.
    static size_t count_open_sandboxes();
    static void reset();
};

class DTU {
public:
    // Checks the archive unpacked under name: header, checksum.
    static DCL_RESULT open_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name);
    // Loads the opened archive into the sandbox's design model.
    static DCL_RESULT convert_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name, bool with_names);
    // The gate-level form of the conversion: the archive holds the one
    // model, so it converts the same way.
    static DCL_RESULT convert_sgate_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name);
};

// Writes db (its top module and everything below) as a partition database
// file; false with *error.
bool dtu_write_lomb_archive(const DDM_DB& db, const std::string& file, std::string* error);

// IP records keyed by (entity, library) with named text fields. A
// directory holds them in "ip_records.txt", one field a line:
// entity<TAB>library<TAB>field<TAB>value. Written fields are written back.
class OCS_IP_RECORD_DB {
public:
    using KEY = std::pair<std::string, std::string>;
    static OCS_IP_RECORD_DB& get();
    // Reads the records of dir ("" = none: an empty database). False when
    // dir is given and its record file cannot be read.
    bool init_with_dir(const std::string& dir, GTN_ASGN_CACHE* cache, bool debug_flow);
    bool is_initialized() const { return m_initialized; }
    // The field's text, or an error naming entity, library and field.
    DCL_RESULT get_record(const KEY& key, const std::string& field, std::string* value) const;
    // The record's "lomb_file", relative names taken from the directory.
    DCL_RESULT get_lomb_file(const KEY& key, std::string* file) const;
    DCL_RESULT write_record(const KEY& key, const std::string& field, const std::string& text);
    void reset();

private:
    bool m_initialized = false;
    std::string m_dir;
    std::map<KEY, std::map<std::string, std::string>> m_records;
};
