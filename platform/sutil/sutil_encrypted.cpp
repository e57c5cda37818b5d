/*
 * Leaves the file untouched: the body is empty and the pointer is never read.
 */
#include "sutil/sutil_encrypted.h"

void sutil_encrypted_file_check_and_more(BASEX_SRC_FILE*) {}
