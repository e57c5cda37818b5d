// Encrypted-source proxy library. No IEEE-encrypted source is decrypted on
// this platform, so a file has a proxy only when one was registered for it
// (cpt_register_proxy_file, used by tests and by whoever creates proxies).
#pragma once

class HDB_NAMESPACE;
class HDB_SOURCE_FILE;

// The proxy source file of an IEEE-encrypted file of the namespace, or null.
HDB_SOURCE_FILE* cpt_get_proxy_file_if_any(HDB_NAMESPACE* ns, HDB_SOURCE_FILE* file);
// Records proxy as the proxy of file in ns (null proxy forgets it).
void cpt_register_proxy_file(HDB_NAMESPACE* ns, HDB_SOURCE_FILE* file, HDB_SOURCE_FILE* proxy);
// Forgets every registration (tests, or a namespace that goes away).
void cpt_reset_proxy_files();
