// Byte streams: the interface every loader and writer reads and writes through,
// a stream over a buffered file, a block-wise growable memory stream (or a fixed
// view over the caller's memory) and CopyStream.
//
// Positions, sizes and counts are unsigned 32-bit at the interface. Checks on them
// are done in 64-bit arithmetic: an operation that would move a position past
// 0xFFFFFFFF is refused (returns 0) instead of wrapping around.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"

class IQStream : public IUnknown {
public:
    // Reads up to count bytes at the position; returns the bytes read.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // Writes up to count bytes at the position; returns the bytes written.
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    // Goes to an absolute position. What it returns depends on the class (the
    // position reached for files, 0 for memory streams): take positions from Tell.
    virtual uint32_t Seek(uint32_t position) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t Tell() = 0;
};

// A stream over a buffered file of the C library. Engine paths are CP932 with '\'
// or '/' separators; they are converted for the file system when opened.
// What the player is told of a file the program refuses because it is not a regular file
// of its own (a folder, a named pipe, a device, or a link where links are not followed):
// it is never read or followed. The saves, the global save and the settings file say it
// alike.
inline constexpr char kNotRegularFileCause[] = "通常のファイルではありません（リンクなど）。";

class QLibFileStream : public QLibUnknown<IQStream> {
public:
    QLibFileStream() = default;
    // Constructs and opens; a failed open leaves a closed stream.
    QLibFileStream(const char* path, const char* mode);
    ~QLibFileStream() override;
    QLibFileStream(const QLibFileStream&) = delete;
    QLibFileStream& operator=(const QLibFileStream&) = delete;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t Seek(uint32_t position) override;  // the position reached (low 32 bits)
    uint32_t GetSize() override;                // keeps the position
    uint32_t Tell() override;

    // Closes first; a null or empty path fails without touching the file system.
    // Modes in use: "rb", "wb", "w" (on this system "w" writes the bytes unchanged).
    // Only a regular file opens, and the open never waits (a named pipe, a device or a
    // socket at the path fails at once, errno EINVAL or ENXIO).
    virtual bool Open(const char* path, const char* mode);
    virtual void Close();
    virtual bool IsOpen();
    // The path given to the last successful Open; "" while closed.
    virtual const char* GetPath();
    // 0 on success, nonzero when the buffered data could not be written out.
    virtual int Flush();
    // Right after Open, before any read or seek: each read then takes from the file only
    // the bytes it asks for (no buffer, no read-ahead), for a look at the headers of many
    // files. Until the next Open.
    void ReadOnlyWhatIsAsked();

protected:
    std::FILE* GetFile() const { return m_file; }
    // Takes an already opened file (closing the current one first).
    void AttachFile(std::FILE* file, const char* path);
    // Hands the open file to the caller, who closes it; the stream is closed.
    std::FILE* DetachFile();

private:
    // The file position, kept here so that checks need no call into the runtime;
    // read back from the file when unknown (after a failed seek, in append mode).
    uint64_t Position();

    std::string m_path;
    std::FILE* m_file = nullptr;
    uint64_t m_position = 0;
    bool m_positionKnown = false;
    bool m_append = false;
};

// An in-memory stream kept in blocks of 10240 bytes. Growable streams add
// zero-filled blocks as writes reach them and never move existing data; a view
// (constructed over caller memory) reads and writes the caller's bytes in place
// and never changes its size.
class QLibMemStream : public QLibUnknown<IQStream> {
public:
    static constexpr uint32_t kBlockSize = 10240;

    class MemBlock : public QLibObject {
    public:
        MemBlock() = default;
        ~MemBlock() override;
        MemBlock(const MemBlock&) = delete;
        MemBlock& operator=(const MemBlock&) = delete;
        uint8_t* data = nullptr;
        bool owns = false;
    };
    // One entry of the block vector; copies share the block.
    class MemPtr : public ref_ptr<MemBlock> {
    public:
        using ref_ptr<MemBlock>::ref_ptr;
        using ref_ptr<MemBlock>::operator=;
        MemPtr() = default;
        MemPtr(const MemPtr&) = default;
        MemPtr& operator=(const MemPtr&) = default;
        MemPtr(MemPtr&&) noexcept = default;
        MemPtr& operator=(MemPtr&&) noexcept = default;
        ~MemPtr() override = default;
    };

    // An empty growable stream.
    QLibMemStream() = default;
    // A fixed view over size bytes of the caller's memory, valid for the stream's
    // life. Writes go to that memory; the caller decides whether it may be written.
    QLibMemStream(const void* memory, uint32_t size);
    ~QLibMemStream() override;
    QLibMemStream(const QLibMemStream&) = delete;
    QLibMemStream& operator=(const QLibMemStream&) = delete;

    uint32_t Read(void* buffer, uint32_t count) override;
    // A growable stream takes every byte (unless the end would pass 0xFFFFFFFF:
    // then nothing is written and 0 returned); a view takes what fits in its size.
    uint32_t Write(const void* buffer, uint32_t count) override;
    // Stores the position unchecked (beyond the size is allowed); returns 0.
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_size; }
    uint32_t Tell() override { return m_position; }
    // Drops every block; afterwards an empty growable stream, also for a view.
    virtual void Clear();

    bool IsFixed() const { return m_fixed != 0; }
    // Makes the blocks holding byte positions first..last exist (zero-filled).
    void Reserve(uint32_t first, uint32_t last);
    // Copy min(count, bytes left in the block holding position) bytes out of or
    // into that block, which must exist; position and size are not touched.
    uint32_t ReadBlock(void* buffer, uint32_t position, uint32_t count);
    uint32_t WriteBlock(uint32_t position, const void* buffer, uint32_t count);

protected:
    // Copies count bytes starting at position (blocks must exist).
    void CopyOut(void* buffer, uint32_t position, uint32_t count);
    void CopyIn(uint32_t position, const void* buffer, uint32_t count);

private:
    uint32_t m_fixed = 0;
    std::vector<MemPtr> m_blocks;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
};

// Copies count bytes (0 = the rest of the source) from the source's position to the
// destination's position, in pieces of at most 102400 bytes. Returns the bytes the
// destination accepted; the copy stops at the end of the source and at the first
// write that the destination does not take whole.
uint32_t CopyStream(IQStream* destination, IQStream* source, uint32_t count);
