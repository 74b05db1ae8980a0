/*
 * Enciphers or deciphers a buffer in place, building a new QLibSecureBf from the key on each call.
 */
#include "storage/archive_cipher.h"

#include "storage/secure_bf.h"

void ArchiveCipher(const std::string& key, uint8_t* data, uint32_t count, bool encrypt) {
    if (key.empty() || !data || count < 8) return;  // nothing whole to transform
    QLibSecureBf cipher(key);
    if (encrypt)
        cipher.EncipherInPlace(data, count);
    else
        cipher.DecipherInPlace(data, count);
}
