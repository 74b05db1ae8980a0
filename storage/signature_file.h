// Signature files: "<target>.sig.$" beside a file, 20 bytes little-endian: the
// target's last-write time as a Windows file time (100 ns units since 1601), its size
// (low word, high word) and its CRC-32. The signature file's own last-write (and
// access) time is set to the target's; the check compares those two times.
#pragma once
#include <cstdint>
#include <string>

#include "core/callback.h"

class QLibSignatureFile {
public:
    // progress(bytes processed so far, target size low 32 bits) after every step.
    using Progress = IQCallbackProc_v2<uint32_t, uint32_t>;
    static constexpr const char* kSuffix = ".sig.$";
    static constexpr uint32_t kRecordSize = 20;

    // Writes (replacing) the signature file of target. True on success; otherwise
    // GetErrorText says why.
    bool CreateSignatureFile(const std::string& target, Progress* progress);
    // Checks the target named by a signature file path (the path without ".sig.$").
    // True when size, CRC and time match; otherwise GetErrorText says what differs.
    bool VerifySignatureFile(const std::string& signaturePath, Progress* progress);

    // Empty after success, else the message of the last failure.
    const std::string& GetErrorText() const { return m_error; }

private:
    std::string m_error;
};
