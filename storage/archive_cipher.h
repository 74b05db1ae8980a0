// The block cipher as the archive format applies it: the whole 8-byte blocks of the
// first count bytes are enciphered (or deciphered) in place, each block on its own
// (ECB); a tail of up to 7 bytes stays plain.
#pragma once
#include <cstdint>
#include <string>

void ArchiveCipher(const std::string& key, uint8_t* data, uint32_t count, bool encrypt);
