// QLibCsvRead: a table of typed cells read from CP932 comma-separated text or from
// the compiled YWV form.
//
// YWV, little-endian: a 24-byte header ("YWV" and a 0 byte, unpacked body size,
// number of row records, column count, number of cells, string pool size), then the
// LZSS-packed body: the row records (u32 cell count, u32 first cell index), the cells
// (u8 type, 3 padding bytes, u32 value) and the string pool sealed under the default
// key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"

class IQStream;

class QLibCsvRead : public QLibObject {
public:
    enum CellType : uint8_t {
        CELL_EMPTY = 0,
        CELL_INT = 1,    // value: a signed 32-bit integer
        CELL_FLOAT = 2,  // value: the bits of a 32-bit float
        CELL_TEXT = 3,   // value: offset of the text in the string pool
    };
    struct Cell {
        uint8_t type = CELL_EMPTY;
        uint32_t value = 0;
    };
    struct RowRecord {
        uint32_t count = 0;  // cells in the row
        uint32_t first = 0;  // index of the row's first cell
    };

    QLibCsvRead() = default;

    // Opens the path through the stream manager; false when it cannot be opened,
    // else LoadFromStream's result.
    bool Load(const char* path);
    // Empties the table and reads the stream from its position to its end, as the
    // YWV form or else as text. False when the bytes could not be read, when they
    // begin with the YWV magic but are not a sound compiled table, or when the text
    // does not parse; the table is then empty.
    bool LoadFromStream(IQStream* stream);
    void Clear();

    int32_t GetRowCount() const { return m_rowCount; }
    int32_t GetColumnCount() const { return m_columnCount; }
    int32_t GetCellCount(int32_t row) const;
    uint8_t GetType(int32_t column, int32_t row) const;
    // The cell, or null outside the table or past the row's end.
    const Cell* GetCell(int32_t column, int32_t row) const;
    // "%d" for integers, "%f" for floats, the text of a text cell, "" otherwise.
    std::string GetString(int32_t column, int32_t row) const;
    float GetFloat(int32_t column, int32_t row) const;
    int32_t GetInt(int32_t column, int32_t row) const;
    // The text of a text cell ("" for an offset outside the pool or another type).
    const char* GetText(const Cell& cell) const;

    // Writes the YWV form (true), or false when the target does not take it all.
    bool SaveBinary(IQStream* stream) const;
    // Creates or replaces the file and writes the YWV form to it.
    bool SaveBinaryFile(const char* path) const;

    // Parses CP932 comma-separated text (up to its first NUL byte). False (table
    // empty) when it ends inside quotes or breaks the quoting rules.
    bool ParseText(const char* text, size_t size);
    // True when the last text read stopped at a NUL byte before its end (what came
    // after the NUL is not in the table): a damaged file, for callers to report.
    bool EndedAtNul() const { return m_endedAtNul; }
    // Reads the YWV form; false (table unchanged) when the bytes are not one.
    bool LoadBinary(const uint8_t* data, size_t size);
    // True when the bytes begin with the YWV magic.
    static bool HasBinaryMagic(const uint8_t* data, size_t size);

    int32_t GetCellTotal() const { return m_cellCount; }
    const std::vector<RowRecord>& GetRows() const { return m_rows; }
    const std::vector<Cell>& GetCells() const { return m_cells; }
    // The pool's bytes (without the guard NUL kept after them).
    size_t GetPoolSize() const { return m_pool.empty() ? 0 : m_pool.size() - 1; }

private:
    template <bool Fill>
    bool Scan(const char* text, size_t size);
    void SizeTables(uint32_t rows, uint32_t cells, uint32_t widest, size_t poolUsed);

    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    int32_t m_cellCount = 0;
    bool m_endedAtNul = false;
    std::vector<char> m_pool;  // texts, each NUL-terminated, plus one guard NUL at the end
    std::vector<RowRecord> m_rows;
    std::vector<Cell> m_cells;
};
