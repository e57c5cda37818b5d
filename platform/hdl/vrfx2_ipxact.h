// The IP-XACT description of one analysed source file: a component named
// after the file, in the file's library, whose file set holds the file.
#pragma once

#include <iostream>
#include <ostream>

class BASEX_SRC_FILE;

class VRFX2_IPXACT_PRINTER {
public:
    explicit VRFX2_IPXACT_PRINTER(std::ostream& out = std::cout) : m_out(out) {}
    // False for a null file or when the stream fails.
    bool print_ipxact(const BASEX_SRC_FILE* file);

private:
    std::ostream& m_out;
};
