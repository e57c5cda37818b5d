// Synthesis utility library: the encrypted-file check that analysis runs on
// every existing source file. No encryption scheme is supported on this
// platform, so the check finds no encrypted file and changes nothing; a
// file's encryption flags stay as their creator set them.
#pragma once

class BASEX_SRC_FILE;

void sutil_encrypted_file_check_and_more(BASEX_SRC_FILE* file);
