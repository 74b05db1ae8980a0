#include "storage/csv_read.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/sjis.h"
#include "core/string_util.h"
#include "storage/le_bytes.h"
#include "storage/lzss.h"
#include "storage/seal_stream.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kRecordSize = 8;
// Largest table that LoadFromStream reads, and largest unpacked body accepted.
constexpr uint64_t kMaxTableBytes = 256ull << 20;

// The standard decimal integer conversion (leading blanks, sign, digits), with
// values outside 32 bits clamped.
int32_t TextToInt(const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Truncation toward zero, clamped to 32 bits (NaN gives 0).
int32_t FloatToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
uint32_t FloatToBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

void QLibCsvRead::Clear() {
    m_columnCount = m_rowCount = m_cellCount = 0;
    m_endedAtNul = false;
    m_pool.clear();
    m_rows.clear();
    m_cells.clear();
}

// ---- text ----

namespace {

// The end of the field that starts at pos: the first comma or CR outside quotes, or
// the end of the text (a double-byte character is passed whole). quoted tells whether
// the text ended inside quotes.
size_t FindFieldEnd(const char* text, size_t pos, size_t end, bool& quoted) {
    quoted = false;
    while (pos < end) {
        char c = text[pos];
        if (sjis::IsLeadByte(c) && pos + 1 < end) {
            pos += 2;
            continue;
        }
        if (quoted) {
            if (c == '"') {
                if (pos + 1 < end && text[pos + 1] == '"')
                    pos += 2;
                else {
                    quoted = false;
                    ++pos;
                }
            } else {
                ++pos;
            }
        } else if (c == '"') {
            quoted = true;
            ++pos;
        } else if (c == ',' || c == '\r') {
            break;
        } else {
            ++pos;
        }
    }
    return pos;
}

// Drops the quotes around a text that opens with one; false when the closing one is
// missing.
bool StripQuotes(const char*& f, size_t& n) {
    if (n > 0 && f[0] == '"') {
        if (n < 2 || f[n - 1] != '"') return false;
        ++f;
        n -= 2;
    }
    return true;
}

// Whether a (not empty) text is a number: digits, at most one leading sign and at
// most one dot. dots receives the number of dots seen.
bool IsNumberText(const char* f, size_t n, int& dots) {
    bool numeric = true;
    int digits = 0, signs = 0;
    dots = 0;
    for (size_t j = 0; j < n && numeric; ++j) {
        char c = f[j];
        if (c == '"') {
            if (j == 0 || j == n - 1) continue;
            if (++j >= n) break;  // the byte after an inner quote is classified
            c = f[j];
        }
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '+' || c == '-') && j == 0)
            ++signs;
        else if (c == '.')
            ++dots;
        else
            numeric = false;
    }
    return numeric && digits >= 1 && signs <= 1 && dots <= 1;
}

// Stores a text into the pool at used and moves used past its NUL (Fill false: only
// counts); a doubled quote stores one quote. False at a single quote in the text.
template <bool Fill>
bool PutText(char* pool, size_t& used, const char* f, size_t n) {
    for (size_t j = 0; j < n;) {
        size_t len = 1;
        char c = f[j];
        if (sjis::IsLeadByte(c) && j + 1 < n) {
            len = 2;
        } else if (c == '"') {
            if (j + 1 < n && f[j + 1] == '"') {
                if (Fill) pool[used] = '"';
                ++used;
                j += 2;
                continue;
            }
            return false;  // a single quote inside a text
        }
        if (Fill) std::memcpy(&pool[used], f + j, len);
        used += len;
        j += len;
    }
    if (Fill) pool[used] = 0;
    ++used;
    return true;
}

// The cell of a field's text with its outer quotes gone: empty, a number (converted
// only when filling) or a text in the pool. False when the quoting is broken.
template <bool Fill>
bool ReadCell(const char* f, size_t n, char* pool, size_t& poolUsed, std::string& number, QLibCsvRead::Cell& cell) {
    if (n == 0) return true;
    int dots = 0;
    const bool isNumber = IsNumberText(f, n, dots);
    // Quotes still around the text are stripped once more.
    if (!StripQuotes(f, n)) return false;
    if (!isNumber) {
        cell.type = QLibCsvRead::CELL_TEXT;
        cell.value = uint32_t(poolUsed);
        return PutText<Fill>(pool, poolUsed, f, n);
    }
    // Convert the whole text (no length limit).
    if (Fill) {
        number.assign(f, n);
        if (dots) {
            cell.type = QLibCsvRead::CELL_FLOAT;
            cell.value = FloatToBits(std::strtof(number.c_str(), nullptr));
        } else {
            cell.type = QLibCsvRead::CELL_INT;
            cell.value = uint32_t(TextToInt(number.c_str()));
        }
    }
    return true;
}

}  // namespace

// One pass over the text. The counting pass (Fill false) measures the pool, rows,
// cells and widest row; the filling pass stores them into vectors sized by the first.
template <bool Fill>
bool QLibCsvRead::Scan(const char* text, size_t size) {
    const size_t end = size;
    size_t pos = 0;
    size_t poolUsed = 0;
    uint32_t rows = 0, cells = 0, widest = 0, rowCells = 0, rowFirst = 0;
    std::string number;
    char* pool = Fill ? m_pool.data() : nullptr;

    for (;;) {
        // A line end that closes the text ends the last row: no empty row follows it.
        if (pos >= end && rows > 0 && rowCells == 0) break;
        const size_t start = pos;
        bool quoted = false;
        pos = FindFieldEnd(text, pos, end, quoted);
        if (quoted) return false;  // the text ends inside quotes
        const char* f = text + start;
        size_t n = pos - start;
        Cell cell;
        if (!StripQuotes(f, n) || !ReadCell<Fill>(f, n, pool, poolUsed, number, cell)) return false;
        if (Fill) m_cells[cells] = cell;
        ++cells;
        ++rowCells;

        // What follows the cell: a separator, the end of the row or the end of the text.
        const bool endOfText = pos >= end;
        const bool endOfRow = endOfText || text[pos] == '\r';
        if (!endOfText) {
            ++pos;
            if (pos < end && text[pos] == '\n') ++pos;
        }
        if (endOfRow) {
            if (Fill) m_rows[rows] = RowRecord{rowCells, rowFirst};
            ++rows;
            if (rowCells > widest) widest = rowCells;
            rowFirst = cells;
            rowCells = 0;
        }
        if (endOfText) break;
        if (cells >= uint32_t(INT32_MAX) || rows >= uint32_t(INT32_MAX)) return false;
    }
    if (!Fill) SizeTables(rows, cells, widest, poolUsed);
    return true;
}

// After the counting pass: the counts of rows and columns, and the vectors the
// filling pass stores into.
void QLibCsvRead::SizeTables(uint32_t rows, uint32_t cells, uint32_t widest, size_t poolUsed) {
    m_rowCount = int32_t(rows);
    m_columnCount = int32_t(widest);
    m_cellCount = int32_t(cells);
    // The pool holds one spare zero byte per column, then the guard NUL.
    m_pool.assign(poolUsed + widest + 1, 0);
    m_rows.assign(size_t(rows) + 1, RowRecord{});
    m_rows[rows] = RowRecord{0, cells};  // opens the row after the last
    m_cells.assign(cells, Cell{});
}

bool QLibCsvRead::ParseText(const char* text, size_t size) {
    Clear();
    const size_t whole = text ? size : 0;
    size = text ? strnlen(text, size) : 0;  // the text ends at its first NUL
    if (!Scan<false>(text, size) || !Scan<true>(text, size)) {
        Clear();
        return false;
    }
    m_endedAtNul = size < whole;
    return true;
}

// ---- compiled form ----

bool QLibCsvRead::HasBinaryMagic(const uint8_t* data, size_t size) {
    return data && size >= 4 && std::memcmp(data, "YWV\0", 4) == 0;
}

bool QLibCsvRead::LoadBinary(const uint8_t* data, size_t size) {
    if (size < kHeaderSize || !HasBinaryMagic(data, size)) return false;
    const uint32_t bodySize = le_bytes::Load32(data + 4);
    const uint32_t rowRecords = le_bytes::Load32(data + 8);
    const uint32_t columns = le_bytes::Load32(data + 12);
    const uint32_t cellCount = le_bytes::Load32(data + 16);
    const uint32_t poolSize = le_bytes::Load32(data + 20);
    const uint64_t fixedBytes = (uint64_t(rowRecords) + cellCount) * kRecordSize;
    // An empty table (no records, cells or pool) has an empty body.
    if (bodySize == 0 && rowRecords == 0 && cellCount == 0 && poolSize == 0 && columns == 0) {
        Clear();
        return true;
    }
    // Sizes from the header are checked before anything is allocated.
    if (bodySize == 0 || bodySize > kMaxTableBytes || fixedBytes > bodySize) return false;
    if (columns > uint32_t(INT32_MAX) || rowRecords > uint32_t(INT32_MAX) || cellCount > uint32_t(INT32_MAX))
        return false;
    if (size - kHeaderSize > 0xFFFFFFFFull) return false;

    ref_ptr<IQBuffer> body = UnpackLZSS(data + kHeaderSize, uint32_t(size - kHeaderSize), bodySize);
    if (!body || body->GetSize() != bodySize) return false;
    const uint8_t* b = body->GetData();

    std::vector<RowRecord> rows(rowRecords);
    for (uint32_t i = 0; i < rowRecords; ++i) {
        rows[i].count = le_bytes::Load32(b + size_t(i) * kRecordSize);
        rows[i].first = le_bytes::Load32(b + size_t(i) * kRecordSize + 4);
        // Every row's cells must lie inside the cell vector.
        if (uint64_t(rows[i].first) + rows[i].count > cellCount) return false;
    }
    std::vector<Cell> cells(cellCount);
    const uint8_t* c = b + size_t(rowRecords) * kRecordSize;
    for (uint32_t i = 0; i < cellCount; ++i) {
        cells[i].type = c[size_t(i) * kRecordSize];
        cells[i].value = le_bytes::Load32(c + size_t(i) * kRecordSize + 4);
    }

    std::vector<char> pool;
    const uint32_t rest = uint32_t(bodySize - fixedBytes);
    if (rest > 0 || poolSize > 0) {
        ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
        ref_ptr<IQStream> source = MakeRef<QLibMemStream>(b + fixedBytes, rest);
        if (!sealed->Unseal(source.Get())) return false;
        if (sealed->GetSize() < poolSize) return false;
        pool.resize(size_t(poolSize) + 1, 0);
        if (poolSize && sealed->Read(pool.data(), poolSize) != poolSize) return false;
    }

    // The record after the last row (no cells, opening at the cell count), which a
    // table read from text holds, is no row of the table.
    uint32_t rowCount = rowRecords;
    if (rowCount > 0 && rows[rowCount - 1].count == 0 && rows[rowCount - 1].first == cellCount) --rowCount;

    Clear();
    m_rowCount = int32_t(rowCount);
    m_columnCount = int32_t(columns);
    m_cellCount = int32_t(cellCount);
    m_rows = std::move(rows);
    m_cells = std::move(cells);
    m_pool = std::move(pool);
    return true;
}

bool QLibCsvRead::SaveBinary(IQStream* stream) const {
    if (!stream) return false;
    ref_ptr<QLibMemStream> body = MakeRef<QLibMemStream>();
    uint8_t record[kRecordSize];
    for (const RowRecord& r : m_rows) {
        le_bytes::Store32(record, r.count);
        le_bytes::Store32(record + 4, r.first);
        body->Write(record, kRecordSize);
    }
    for (const Cell& c : m_cells) {
        std::memset(record, 0, sizeof record);
        record[0] = c.type;
        le_bytes::Store32(record + 4, c.value);
        body->Write(record, kRecordSize);
    }
    const uint32_t poolSize = uint32_t(GetPoolSize());
    if (poolSize) {
        ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
        sealed->Write(m_pool.data(), poolSize);
        sealed->Seal(body.Get());
    }

    const uint32_t bodySize = body->GetSize();
    std::vector<uint8_t> plain(bodySize);
    body->Seek(0);
    if (body->Read(plain.data(), bodySize) != bodySize) return false;
    ref_ptr<IQBuffer> packed = PackLZSS(plain.data(), bodySize);

    uint8_t header[kHeaderSize];
    std::memcpy(header, "YWV\0", 4);
    le_bytes::Store32(header + 4, bodySize);
    le_bytes::Store32(header + 8, uint32_t(m_rows.size()));
    le_bytes::Store32(header + 12, uint32_t(m_columnCount));
    le_bytes::Store32(header + 16, uint32_t(m_cells.size()));
    le_bytes::Store32(header + 20, poolSize);
    if (stream->Write(header, kHeaderSize) != kHeaderSize) return false;
    const uint32_t packedSize = packed ? packed->GetSize() : 0;
    return packedSize == 0 || stream->Write(packed->GetData(), packedSize) == packedSize;
}

bool QLibCsvRead::SaveBinaryFile(const char* path) const {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>(path, "wb");
    if (!file->IsOpen()) return false;
    bool ok = SaveBinary(file.Get());
    return file->Flush() == 0 && ok;
}

// ---- loading ----

bool QLibCsvRead::LoadFromStream(IQStream* stream) {
    Clear();
    if (!stream) return false;
    const uint32_t position = stream->Tell();
    const uint32_t size = stream->GetSize();
    const uint64_t length = size > position ? size - position : 0;
    if (length > kMaxTableBytes) return false;
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (length && stream->Read(data.data(), uint32_t(length)) != length) return false;
    if (LoadBinary(data.data(), data.size())) return true;
    // Bytes with the compiled magic that do not read as a compiled table are a
    // damaged table, not text.
    if (HasBinaryMagic(data.data(), data.size())) return false;
    return ParseText(reinterpret_cast<const char*>(data.data()), data.size());
}

bool QLibCsvRead::Load(const char* path) {
    ref_ptr<IQStream> stream = OpenStream(path);
    if (!stream) return false;
    return LoadFromStream(stream.Get());
}

// ---- accessors ----

int32_t QLibCsvRead::GetCellCount(int32_t row) const {
    if (row < 0 || row >= m_rowCount || size_t(row) >= m_rows.size()) return 0;
    return int32_t(m_rows[size_t(row)].count);
}

const QLibCsvRead::Cell* QLibCsvRead::GetCell(int32_t column, int32_t row) const {
    if (row < 0 || row >= m_rowCount || size_t(row) >= m_rows.size() || column < 0) return nullptr;
    const RowRecord& r = m_rows[size_t(row)];
    if (uint32_t(column) >= r.count) return nullptr;
    uint64_t index = uint64_t(r.first) + uint32_t(column);
    return index < m_cells.size() ? &m_cells[size_t(index)] : nullptr;
}

uint8_t QLibCsvRead::GetType(int32_t column, int32_t row) const {
    const Cell* c = GetCell(column, row);
    return c ? c->type : uint8_t(CELL_EMPTY);
}

const char* QLibCsvRead::GetText(const Cell& cell) const {
    if (cell.type != CELL_TEXT || cell.value >= GetPoolSize()) return "";
    return m_pool.data() + cell.value;  // the guard NUL ends every text
}

std::string QLibCsvRead::GetString(int32_t column, int32_t row) const {
    const Cell* c = GetCell(column, row);
    if (!c) return {};
    switch (c->type) {
        case CELL_INT: return QLibFormatString("%d", int32_t(c->value));
        case CELL_FLOAT: return QLibFormatString("%f", double(BitsToFloat(c->value)));
        case CELL_TEXT: return GetText(*c);
        default: return {};
    }
}

float QLibCsvRead::GetFloat(int32_t column, int32_t row) const {
    const Cell* c = GetCell(column, row);
    if (!c) return 0.0f;
    switch (c->type) {
        case CELL_INT: return float(int32_t(c->value));
        case CELL_FLOAT: return BitsToFloat(c->value);
        case CELL_TEXT: return float(std::strtod(GetText(*c), nullptr));
        default: return 0.0f;
    }
}

int32_t QLibCsvRead::GetInt(int32_t column, int32_t row) const {
    const Cell* c = GetCell(column, row);
    if (!c) return 0;
    switch (c->type) {
        case CELL_INT: return int32_t(c->value);
        case CELL_FLOAT: return FloatToInt(BitsToFloat(c->value));
        case CELL_TEXT: return TextToInt(GetText(*c));
        default: return 0;
    }
}
