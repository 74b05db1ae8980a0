/*
 * Checks the block cipher behind QLibSecureBf against published test vectors, then its handling of
 * lengths and keys. Hex strings become byte vectors, go into an IQBuffer through Buffer, pass
 * Encrypt or Decrypt, and come back through Bytes for comparison. The cipher works on 8-byte
 * blocks, each enciphered on its own, and copies an incomplete last block unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/secure_bf.h"

namespace {

// Takes two digits per byte. The loop tests hex[i] before hex[i + 1], so it never reads past the
// terminator, and a lone last digit is dropped.
std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// The published vectors read each half big-endian; this cipher reads them
// little-endian, so the bytes within each 4-byte half are reversed.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> b) {
    // 01 23 45 67 89 AB CD EF becomes 67 45 23 01 EF CD AB 89. Applying it twice restores the
    // input, so the same helper serves plain and cipher text.
    for (size_t i = 0; i + 4 <= b.size(); i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    return b;
}

ref_ptr<IQBuffer> Buffer(const std::vector<uint8_t>& bytes) {
    ref_ptr<IQBuffer> b = MakeRef<QLibBuffer>();
    b->Allocate(static_cast<uint32_t>(bytes.size()));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
    return b;
}

// Copies the bytes out, so the result stays valid after a temporary buffer passed in is gone.
std::vector<uint8_t> Bytes(const ref_ptr<IQBuffer>& b) { return {b->GetData(), b->GetData() + b->GetSize()}; }

}  // namespace

TEST(SecureBf, PublishedVectorsWithLittleEndianHalves) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const Vector& v : vectors) {
        std::vector<uint8_t> key = FromHex(v.key);
        // The key bytes go in as published; only the data halves are swapped.
        ref_ptr<QLibSecureBf> bf = MakeRef<QLibSecureBf>(key.data(), static_cast<uint32_t>(key.size()));
        ref_ptr<IQBuffer> enc = bf->Encrypt(Buffer(SwapHalves(FromHex(v.plain))), 0);
        EXPECT_EQ(Bytes(enc), SwapHalves(FromHex(v.cipher))) << v.key;
        EXPECT_EQ(Bytes(bf->Decrypt(enc, 0)), SwapHalves(FromHex(v.plain))) << v.key;
    }
}

// The second argument of Encrypt is a byte count: 0, or more than the input holds, means the whole
// input. The output has as many bytes as were taken, and only whole blocks of them are enciphered,
// so 13 bytes give 8 enciphered and 5 plain.
TEST(SecureBf, WholeBlocksOnlyAndCounts) {
    ref_ptr<QLibSecureBf> bf = MakeRef<QLibSecureBf>(std::string("FernMistKo"));
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
    ref_ptr<IQBuffer> input = Buffer(data);

    std::vector<uint8_t> enc13 = Bytes(bf->Encrypt(Buffer({data.begin(), data.begin() + 13}), 0));
    ASSERT_EQ(enc13.size(), 13u);
    EXPECT_NE(std::vector<uint8_t>(enc13.begin(), enc13.begin() + 8),
              std::vector<uint8_t>(data.begin(), data.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(enc13.begin() + 8, enc13.end()),
              std::vector<uint8_t>(data.begin() + 8, data.begin() + 13));
    EXPECT_EQ(Bytes(bf->Encrypt(Buffer({data.begin(), data.begin() + 7}), 0)),
              std::vector<uint8_t>(data.begin(), data.begin() + 7));
    EXPECT_EQ(bf->Encrypt(Buffer({}), 0)->GetSize(), 0u);

    EXPECT_EQ(bf->Encrypt(input, 0)->GetSize(), 100u);
    EXPECT_EQ(bf->Encrypt(input, 1000)->GetSize(), 100u);
    // 20 bytes make two blocks and a plain tail of 4, though the input itself goes on.
    std::vector<uint8_t> enc20 = Bytes(bf->Encrypt(input, 20));
    ASSERT_EQ(enc20.size(), 20u);
    std::vector<uint8_t> encAll = Bytes(bf->Encrypt(input, 0));
    EXPECT_EQ(std::vector<uint8_t>(enc20.begin(), enc20.begin() + 16),
              std::vector<uint8_t>(encAll.begin(), encAll.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(enc20.begin() + 16, enc20.end()),
              std::vector<uint8_t>(data.begin() + 16, data.begin() + 20));
    EXPECT_EQ(Bytes(input), data);  // input untouched
    // 100 bytes are 12 blocks and 4 bytes left over; both directions leave those 4 alone, so the
    // round trip is exact.
    EXPECT_EQ(Bytes(bf->Decrypt(bf->Encrypt(input, 0), 0)), data);

    // Codebook mode: equal blocks encipher equally wherever they stand.
    std::vector<uint8_t> twice(24, 0x5A);
    std::vector<uint8_t> enc = Bytes(bf->Encrypt(Buffer(twice), 0));
    // Compares the first block with the third; chaining the blocks would make them differ.
    EXPECT_EQ(std::memcmp(enc.data(), enc.data() + 16, 8), 0);
}

// Blowfish mixes the key into 18 subkeys of 4 bytes, 72 bytes in all, and starts the key over when
// it is shorter. A 73rd byte is therefore never reached.
TEST(SecureBf, OnlyTheFirst72KeyBytesCount) {
    std::string key73(73, 'k');
    // The pattern makes the 71-byte key differ: its 72nd position wraps round to 'A', while the
    // longer keys have 'T' there (71 % 26 = 19).
    for (size_t i = 0; i < key73.size(); ++i) key73[i] = static_cast<char>('A' + i % 26);
    std::vector<uint8_t> data(64, 0x11);
    ref_ptr<QLibSecureBf> a = MakeRef<QLibSecureBf>(key73);
    ref_ptr<QLibSecureBf> b = MakeRef<QLibSecureBf>(key73.substr(0, 72));
    ref_ptr<QLibSecureBf> c = MakeRef<QLibSecureBf>(key73.substr(0, 71));
    EXPECT_EQ(Bytes(a->Encrypt(Buffer(data), 0)), Bytes(b->Encrypt(Buffer(data), 0)));
    EXPECT_NE(Bytes(a->Encrypt(Buffer(data), 0)), Bytes(c->Encrypt(Buffer(data), 0)));
    // SetKey replaces the state.
    c->SetKey(key73.data(), 72);
    // Any state left from the 71-byte key would make these differ.
    EXPECT_EQ(Bytes(a->Encrypt(Buffer(data), 0)), Bytes(c->Encrypt(Buffer(data), 0)));
}
