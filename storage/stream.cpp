/*
 * Implements two byte streams, one over a C library file and one over memory cut into blocks, and
 * a copy loop that drives either through the stream interface. The file stream counts its own
 * position and asks the runtime only when the count is marked unknown, so code that moves the file
 * must either restore the position or clear that mark. The memory stream first makes the blocks of
 * a transfer exist, then copies block by block and advances its position.
 */
#include "storage/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/file_open.h"
#include "platform/file_ops.h"
#include "storage/host_path.h"

namespace {
// The highest position a write may end at. From 0xFFFFFFF0 a write of 15 bytes passes and one of
// 16 is refused.
constexpr uint64_t kMaxPosition = 0xFFFFFFFFull;
}

// ---------------------------------------------------------------------------
// QLibFileStream

QLibFileStream::QLibFileStream(const char* path, const char* mode) { Open(path, mode); }

// A virtual call in a destructor stays in this class, so a derived Close does not run from here.
QLibFileStream::~QLibFileStream() { Close(); }

bool QLibFileStream::Open(const char* path, const char* mode) {
    // Named with its class so that a derived Close does not run during a reopen.
    QLibFileStream::Close();
    if (!path || !*path || !mode) return false;
    // Only regular files, opened without waiting: a pipe in place of a file would
    // otherwise hold the program in its open.
    std::FILE* f = platform::OpenRegularFile(QLibHostPath(path), mode);
    if (!f) return false;
    m_file = f;
    m_path = path;
    m_append = std::strchr(mode, 'a') != nullptr;
    m_position = 0;
    // Appended data lands at the end of the file wherever the position was, so the count is not
    // relied on and Position asks the file each time.
    m_positionKnown = !m_append;
    return true;
}

void QLibFileStream::AttachFile(std::FILE* file, const char* path) {
    QLibFileStream::Close();  // not a derived Close: the caller is setting up
    m_file = file;
    // The file may arrive partly read or written, so its position has to be asked for.
    m_positionKnown = false;
    m_append = false;
    if (file) m_path = path ? path : "";
}

std::FILE* QLibFileStream::DetachFile() {
    std::FILE* f = m_file;
    m_file = nullptr;
    m_path.clear();
    return f;
}

void QLibFileStream::Close() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path.clear();
}

bool QLibFileStream::IsOpen() { return m_file != nullptr; }

const char* QLibFileStream::GetPath() { return m_path.c_str(); }

int QLibFileStream::Flush() { return m_file ? std::fflush(m_file) : -1; }

void QLibFileStream::ReadOnlyWhatIsAsked() { platform::UseSmallReads(m_file); }

// Needs an open file; the callers check that. UINT64_MAX means failure and cannot be a real
// position, because off_t is signed.
uint64_t QLibFileStream::Position() {
    if (!m_positionKnown) {
        const off_t pos = ftello(m_file);
        if (pos < 0) return UINT64_MAX;
        m_position = static_cast<uint64_t>(pos);
        m_positionKnown = !m_append;
    }
    return m_position;
}

uint32_t QLibFileStream::Read(void* buffer, uint32_t count) {
    if (!m_file || count == 0) return 0;
    const size_t n = std::fread(buffer, 1, count, m_file);
    // Harmless while the position is unknown: Position then replaces this value with the file's
    // own.
    m_position += n;
    return static_cast<uint32_t>(n);
}

uint32_t QLibFileStream::Write(const void* buffer, uint32_t count) {
    if (!m_file || count == 0) return 0;
    if (m_append) {
        // An append always writes at the end of the file: check that position.
        fseeko(m_file, 0, SEEK_END);
        const off_t end = ftello(m_file);
        if (end < 0 || static_cast<uint64_t>(end) + count > kMaxPosition) return 0;
    } else {
        const uint64_t pos = Position();
        // UINT64_MAX is tested first, because adding count to it would wrap to a small number and
        // pass the limit check.
        if (pos == UINT64_MAX || pos + count > kMaxPosition) return 0;
    }
    const size_t n = platform::WriteToStream(m_file, buffer, count);
    m_position += n;
    return static_cast<uint32_t>(n);
}

uint32_t QLibFileStream::Seek(uint32_t position) {
    if (!m_file) return 0;
    fseeko(m_file, static_cast<off_t>(position), SEEK_SET);
    // The file is asked where it stands whether or not the seek worked, so the result is the real
    // position and not the one requested.
    m_positionKnown = false;
    const uint64_t pos = Position();
    return pos == UINT64_MAX ? 0 : static_cast<uint32_t>(pos);
}

uint32_t QLibFileStream::GetSize() {
    if (!m_file) return 0;
    off_t pos = ftello(m_file);
    fseeko(m_file, 0, SEEK_END);
    off_t end = ftello(m_file);
    // Going back to the old position keeps m_position valid, so it needs no reset.
    fseeko(m_file, pos, SEEK_SET);
    return static_cast<uint32_t>(end);
}

uint32_t QLibFileStream::Tell() {
    if (!m_file) return 0;
    const uint64_t pos = Position();
    return pos == UINT64_MAX ? 0 : static_cast<uint32_t>(pos);
}

// ---------------------------------------------------------------------------
// QLibMemStream

QLibMemStream::MemBlock::~MemBlock() {
    if (owns) delete[] data;
}

QLibMemStream::QLibMemStream(const void* memory, uint32_t size) : m_fixed(1), m_size(size) {
    // Rounds up, in 64 bits because size + 10239 can exceed 32 bits. A view of 10241 bytes gets 2
    // blocks, the second standing for 1 byte.
    const uint32_t count = static_cast<uint32_t>((static_cast<uint64_t>(size) + kBlockSize - 1) / kBlockSize);
    m_blocks.resize(count);
    auto* base = static_cast<uint8_t*>(const_cast<void*>(memory));
    for (uint32_t i = 0; i < count; ++i) {
        auto* block = new MemBlock;
        block->data = base + static_cast<size_t>(i) * kBlockSize;
        // The block only points into the caller's memory, so its destructor must not delete it.
        block->owns = false;
        m_blocks[i].Attach(block);
    }
}

QLibMemStream::~QLibMemStream() = default;

void QLibMemStream::Clear() {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // From here on Reserve may add blocks, which is what turns a former view into a growable
    // stream.
    m_fixed = 0;
    m_position = 0;
    m_size = 0;
}

uint32_t QLibMemStream::Seek(uint32_t position) {
    m_position = position;
    return 0;
}

void QLibMemStream::Reserve(uint32_t first, uint32_t last) {
    if (m_fixed || first > last) return;
    const size_t lastIndex = last / kBlockSize;
    // Spare null entries save a resize for each new block: last = 25000 gives index 2 and a vector
    // of 52 entries. Only blocks from first to last get memory; a gap before first stays null.
    if (m_blocks.size() <= lastIndex) m_blocks.resize(lastIndex + 50);
    for (size_t i = first / kBlockSize; i <= lastIndex; ++i) {
        if (m_blocks[i].Get()) continue;
        auto* block = new MemBlock;
        block->data = new uint8_t[kBlockSize]();
        block->owns = true;
        m_blocks[i].Attach(block);
    }
}

uint32_t QLibMemStream::ReadBlock(void* buffer, uint32_t position, uint32_t count) {
    // Position 10250 is offset 10 of block 1, which leaves at most 10230 bytes. m_size is not
    // consulted, so callers must limit count first: the last block of a view may stand for fewer
    // than 10240 bytes.
    const uint32_t offset = position % kBlockSize;
    const uint32_t n = std::min(count, kBlockSize - offset);
    const size_t index = position / kBlockSize;
    if (n == 0 || index >= m_blocks.size() || !m_blocks[index].Get()) return 0;
    std::memcpy(buffer, m_blocks[index]->data + offset, n);
    return n;
}

uint32_t QLibMemStream::WriteBlock(uint32_t position, const void* buffer, uint32_t count) {
    const uint32_t offset = position % kBlockSize;
    const uint32_t n = std::min(count, kBlockSize - offset);
    const size_t index = position / kBlockSize;
    if (n == 0 || index >= m_blocks.size() || !m_blocks[index].Get()) return 0;
    std::memcpy(m_blocks[index]->data + offset, buffer, n);
    return n;
}

void QLibMemStream::CopyOut(void* buffer, uint32_t position, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    // Crosses block edges piece by piece: 20 bytes from position 10235 come as 5 from block 0 and
    // 15 from block 1.
    while (count > 0) {
        const uint32_t piece = ReadBlock(out, position, count);
        if (piece == 0) break;  // cannot happen after Reserve
        out += piece;
        position += piece;
        count -= piece;
    }
}

void QLibMemStream::CopyIn(uint32_t position, const void* buffer, uint32_t count) {
    auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const uint32_t piece = WriteBlock(position, in, count);
        if (piece == 0) break;
        in += piece;
        position += piece;
        count -= piece;
    }
}

uint32_t QLibMemStream::Read(void* buffer, uint32_t count) {
    // Seek can leave the position beyond the size; the test keeps the unsigned subtraction from
    // wrapping.
    const uint32_t available = m_position < m_size ? m_size - m_position : 0;
    const uint32_t n = std::min(count, available);
    if (n == 0) return 0;
    // Blocks inside the size that were never written come into being as zeros.
    Reserve(m_position, m_position + n);
    CopyOut(buffer, m_position, n);
    m_position += n;
    return n;
}

uint32_t QLibMemStream::Write(const void* buffer, uint32_t count) {
    uint32_t n;
    if (m_fixed) {
        n = m_position < m_size ? std::min(count, m_size - m_position) : 0;
    } else {
        // A growable stream never wraps its position: refuse what would pass 4 GiB.
        if (static_cast<uint64_t>(m_position) + count > kMaxPosition) return 0;
        n = count;
    }
    if (n > 0) {
        // Must come before CopyIn, which stops at a missing block. For a view Reserve does
        // nothing, as its blocks all exist.
        Reserve(m_position, m_position + n);
        CopyIn(m_position, buffer, n);
        m_position += n;
    }
    // Also for n = 0: a write after a Seek beyond the end extends the size there.
    // A view keeps its size.
    if (!m_fixed) m_size = std::max(m_size, m_position);
    return n;
}

// ---------------------------------------------------------------------------

uint32_t CopyStream(IQStream* destination, IQStream* source, uint32_t count) {
    if (!destination || !source) return 0;
    if (count == 0) {
        const uint32_t size = source->GetSize();
        const uint32_t pos = source->Tell();
        // A source standing at or beyond its end yields 0 instead of a wrapped difference.
        count = size > pos ? size - pos : 0;
        if (count == 0) return 0;
    }
    // The buffer is count bytes, held between 1024 and 102400. A count of 250000 moves as 102400,
    // 102400 and 45200 when each read and write is complete.
    const uint32_t bufferSize = std::min<uint32_t>(std::max<uint32_t>(count, 1024), 102400);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);
    uint32_t remaining = count;
    while (remaining > 0) {
        const uint32_t got = source->Read(buffer.get(), std::min(bufferSize, remaining));
        if (got == 0) break;
        const uint32_t put = destination->Write(buffer.get(), got);
        // The min keeps remaining from wrapping if a destination reports more than it was given.
        remaining -= std::min(put, remaining);
        // A destination that refuses part of a piece has failed: going on would
        // leave a gap in what it holds.
        if (put < got) break;
    }
    return count - remaining;
}
