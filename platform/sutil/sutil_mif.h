// Synthesis utility library: memory-initialisation files generated for the
// RAMs whose initial contents the design gives as text.
#pragma once

#include <string>

// Writes the contents (a file body, written as given) to a new file in the
// current directory, named after the entity and the counter value:
// "<entity>_<counter>.mif", or "<entity>_<instance entity>_<counter>.mif"
// when the two entity names differ. The kind selects the file form (0:
// the body as given). Returns the file's name, or "" when it cannot be
// written. The encrypted flag is kept for the caller's messages: an
// encrypted entity's file is written the same way.
std::string sutil_generate_mif(const std::string& entity, const std::string& instance_entity,
                               const std::string& contents, unsigned counter, int kind, bool encrypted);
