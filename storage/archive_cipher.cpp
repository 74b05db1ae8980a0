#include "storage/archive_cipher.h"

// Placeholder until the Blowfish wrapper is in the tree: leaves the bytes plain.
void ArchiveCipher(const std::string&, uint8_t*, uint32_t, bool) {}
