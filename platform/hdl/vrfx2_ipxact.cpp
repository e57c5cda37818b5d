/*
 * Writes a fixed IP-XACT component document for one source file to the printer's stream, filling
 * in just the library, the component name and the file path, each passed through the escaping
 * helper first.
 */
#include "hdl/vrfx2_ipxact.h"

#include <string>

#include "basex/basex.h"
#include "fio/fio.h"

namespace {

// Makes a single pass over the input, so the ampersand of an inserted entity is not escaped again:
// a<b&c becomes a&lt;b&amp;c.
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

bool VRFX2_IPXACT_PRINTER::print_ipxact(const BASEX_SRC_FILE* file) {
    if (file == nullptr) return false;
    std::string path;
    if (!file->get_fullpath(path)) path = file->get_filename();
    const std::string library = file->get_library().empty() ? "work" : file->get_library();
    m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<ipxact:component xmlns:ipxact=\"http://www.accellera.org/XMLSchema/IPXACT/1685-2014\">\n"
          << "  <ipxact:vendor>torvane</ipxact:vendor>\n"
          << "  <ipxact:library>" << xml_escape(library) << "</ipxact:library>\n"
          << "  <ipxact:name>" << xml_escape(FIO_PATH(path).base()) << "</ipxact:name>\n"
          << "  <ipxact:version>1.0</ipxact:version>\n"
          << "  <ipxact:fileSets>\n    <ipxact:fileSet>\n      <ipxact:name>sources</ipxact:name>\n"
          << "      <ipxact:file>\n        <ipxact:name>" << xml_escape(path) << "</ipxact:name>\n"
          << "      </ipxact:file>\n    </ipxact:fileSet>\n  </ipxact:fileSets>\n"
          << "</ipxact:component>\n";
    // Flushing before the state test lets a write error held back by buffering show in the result;
    // a stream that had already failed also gives false.
    m_out.flush();
    return static_cast<bool>(m_out);
}
