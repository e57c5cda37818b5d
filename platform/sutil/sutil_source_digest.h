// Synthesis utility library: the digest dump of a partition's source files.
// It lets a later run (or a person) see which sources, by content, the
// partition was built from: "<design database>/source_md5/<partition>.md5"
// holds one line "<md5>  <file>" per source file of the partition's names,
// in registration order (a file that cannot be read has the digest "-").
#pragma once

#include <string>

class TARN_PARTITION;

// The path of the partition's dump; empty without a design database.
std::string sutil_source_file_md5_path(const TARN_PARTITION& partition);
// Writes the partition's dump (replacing an earlier one); false when the
// partition has no names or the file cannot be written.
bool sutil_dump_source_file_md5(TARN_PARTITION* partition);
