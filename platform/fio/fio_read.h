// Reading a file whole.
#pragma once

#include <string>

// The whole content of a file, read as bytes; false when it cannot be read.
bool fio_read_file(const std::string& path, std::string& out);
