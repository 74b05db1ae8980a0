#include "storage/csv_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "storage/lzss.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"
#include "storage/test_util.h"

namespace {

using Type = QLibCsvRead::CellType;

uint32_t ReadBodySize(const std::vector<uint8_t>& b) {
    return uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
}

// A text of one field, the type it reads as and its text.
struct FieldCase {
    const char* field;
    Type type;
    const char* asString;
};

class CsvRead : public ::testing::Test {
protected:
    static int Register() {
        RegisterArchiveFactoryRows();  // Load opens paths through the stream manager
        return 0;
    }
    int registered = Register();
    QLibInterfaceMng mng;  // buffers are made by class
    QLibCsvRead t;

    bool Parse(const std::string& text) { return t.ParseText(text.data(), text.size()); }
    void ExpectOneField(const FieldCase& c) {
        ASSERT_TRUE(Parse(c.field)) << c.field;
        EXPECT_EQ(t.GetCellCount(0), 1) << c.field;
        EXPECT_EQ(t.GetType(0, 0), c.type) << c.field;
        EXPECT_EQ(t.GetString(0, 0), c.asString) << c.field;
    }

    std::vector<uint8_t> SaveBytes(const QLibCsvRead& table) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        EXPECT_TRUE(table.SaveBinary(s.Get()));
        std::vector<uint8_t> b(s->GetSize());
        s->Seek(0);
        s->Read(b.data(), uint32_t(b.size()));
        return b;
    }
    bool LoadBytes(QLibCsvRead& table, const std::vector<uint8_t>& b) {
        ref_ptr<IQStream> s = MakeRef<QLibMemStream>(b.data(), uint32_t(b.size()));
        return table.LoadFromStream(s.Get());
    }
};

TEST_F(CsvRead, RowsCellsAndTypes) {
    ASSERT_TRUE(Parse("1,2.5,abc\r\n7"));
    EXPECT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetColumnCount(), 3);
    EXPECT_EQ(t.GetCellCount(0), 3);
    EXPECT_EQ(t.GetCellCount(1), 1);
    EXPECT_EQ(t.GetType(0, 0), Type::CELL_INT);
    EXPECT_EQ(t.GetInt(0, 0), 1);
    EXPECT_EQ(t.GetType(1, 0), Type::CELL_FLOAT);
    EXPECT_FLOAT_EQ(t.GetFloat(1, 0), 2.5f);
    EXPECT_EQ(t.GetType(2, 0), Type::CELL_TEXT);
    EXPECT_EQ(t.GetString(2, 0), "abc");
    EXPECT_EQ(t.GetInt(0, 1), 7);
    // A row with fewer cells than the widest answers empty past its end.
    EXPECT_EQ(t.GetType(1, 1), Type::CELL_EMPTY);
    EXPECT_EQ(t.GetString(2, 1), "");
    EXPECT_EQ(t.GetCell(1, 1), nullptr);
    // Outside the table.
    for (auto [c, r] : {std::pair{-1, 0}, {0, -1}, {0, 2}, {3, 0}, {INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(t.GetCell(c, r), nullptr);
        EXPECT_EQ(t.GetType(c, r), 0);
        EXPECT_EQ(t.GetString(c, r), "");
        EXPECT_EQ(t.GetInt(c, r), 0);
        EXPECT_EQ(t.GetFloat(c, r), 0.0f);
    }
    EXPECT_EQ(t.GetCellCount(2), 0);
    EXPECT_EQ(t.GetCellCount(-1), 0);
    // One row record more than rows: it opens the row after the last.
    ASSERT_EQ(t.GetRows().size(), 3u);
    EXPECT_EQ(t.GetRows()[2].count, 0u);
    EXPECT_EQ(t.GetRows()[2].first, 4u);
    // The pool: texts plus one zero byte per column.
    EXPECT_EQ(t.GetPoolSize(), 4u + 3u);
}

TEST_F(CsvRead, LineEnds) {
    // A line end that closes the text adds no row; an empty line before it is a row.
    const struct {
        const char* text;
        int32_t rows;
    } closing[] = {
        {"1,2.5,abc\r\n7\r\n", 2}, {"a\r\nb\r\nc\r\n", 3}, {"a\rb\rc\r", 3},
        {"a\r\n\r\n", 2},          {"a,\r\n", 1},          {"\r\n", 1},
    };
    for (const auto& c : closing) {
        ASSERT_TRUE(Parse(c.text)) << c.text;
        EXPECT_EQ(t.GetRowCount(), c.rows) << c.text;
        EXPECT_EQ(t.GetRows().size(), size_t(c.rows) + 1) << c.text;
    }
    ASSERT_TRUE(Parse("a,\r\n"));  // the comma still makes an empty last cell
    EXPECT_EQ(t.GetCellCount(0), 2);

    ASSERT_TRUE(Parse(""));  // one row, one empty cell
    EXPECT_EQ(t.GetRowCount(), 1);
    EXPECT_EQ(t.GetCellCount(0), 1);
    EXPECT_EQ(t.GetColumnCount(), 1);

    ASSERT_TRUE(Parse("a\nb\nc"));  // bare LFs stay inside the field
    EXPECT_EQ(t.GetRowCount(), 1);
    EXPECT_EQ(t.GetString(0, 0), "a\nb\nc");

    ASSERT_TRUE(Parse("a,\nb"));  // an LF right after a comma is dropped
    EXPECT_EQ(t.GetRowCount(), 1);
    EXPECT_EQ(t.GetString(1, 0), "b");

    ASSERT_TRUE(Parse("a\rb\r\r\nc"));  // CR alone ends a row too; only one LF is skipped
    EXPECT_EQ(t.GetRowCount(), 4);
    EXPECT_EQ(t.GetString(0, 1), "b");
    EXPECT_EQ(t.GetType(0, 2), Type::CELL_EMPTY);
    EXPECT_EQ(t.GetString(0, 3), "c");

    ASSERT_TRUE(Parse(std::string("x,y\0,z", 6)));  // the text ends at its first NUL
    EXPECT_EQ(t.GetCellCount(0), 2);
}

TEST_F(CsvRead, Classification) {
    const FieldCase cases[] = {
        {"\"12\"", Type::CELL_INT, "12"},
        {" 12", Type::CELL_TEXT, " 12"},
        {"-5", Type::CELL_INT, "-5"},
        {"+5", Type::CELL_INT, "5"},
        {".5", Type::CELL_FLOAT, "0.500000"},
        {"5.", Type::CELL_FLOAT, "5.000000"},
        {"1.2.3", Type::CELL_TEXT, "1.2.3"},
        {"5-", Type::CELL_TEXT, "5-"},
        {"+-5", Type::CELL_TEXT, "+-5"},
        {"-", Type::CELL_TEXT, "-"},
        {".", Type::CELL_TEXT, "."},
        {"12abc", Type::CELL_TEXT, "12abc"},
        {"\"\"", Type::CELL_EMPTY, ""},
        {"\"a,b\"", Type::CELL_TEXT, "a,b"},
        {"\"a\"\"b\"", Type::CELL_TEXT, "a\"b"},
        {"\"a\rb\"", Type::CELL_TEXT, "a\rb"},
        {"\x82\xA0", Type::CELL_TEXT, "\x82\xA0"},      // あ
        {"\x95\x5C", Type::CELL_TEXT, "\x95\x5C"},      // 表: trail byte '\'
        {"\x82\x22", Type::CELL_TEXT, "\x82\x22"},      // a lead byte swallows a quote
        {"\x82,x", Type::CELL_TEXT, "\x82,x"},          // ... and a comma
        {"99999999999", Type::CELL_INT, "2147483647"},  // clamped
        {"-99999999999", Type::CELL_INT, "-2147483648"},
    };
    for (const FieldCase& c : cases) ExpectOneField(c);
    // A number longer than any fixed buffer converts whole.
    std::string longNumber = "0." + std::string(150, '0') + "1";
    ASSERT_TRUE(Parse("1" + std::string(120, '0')));
    EXPECT_EQ(t.GetInt(0, 0), INT32_MAX);
    ASSERT_TRUE(Parse(longNumber));
    EXPECT_EQ(t.GetType(0, 0), Type::CELL_FLOAT);
}

// Quotes inside a quoted field: a doubled quote is one quote of the text, a quote
// around a number does not make it text, and quotes still around the field once the
// outer pair is gone are stripped once more.
TEST_F(CsvRead, QuotesInsideQuotedFields) {
    const FieldCase cases[] = {
        {"\"1\"\"2\"", Type::CELL_TEXT, "1\"2"}, {"\"a\"\"\"\"b\"", Type::CELL_TEXT, "a\"\"b"},
        {"\"\"\"\"", Type::CELL_TEXT, ""},  // the inner pair stripped: an empty text
        {"\"\"5\"\"", Type::CELL_INT, "5"},      {"\"\"2.5\"\"", Type::CELL_FLOAT, "2.500000"},
        {"\"\"ab\"\"", Type::CELL_TEXT, "ab"},
    };
    for (const FieldCase& c : cases) ExpectOneField(c);
    // Inside the second pair a lone quote is refused.
    EXPECT_FALSE(Parse("\"\"\"5\"\"\""));
    EXPECT_EQ(t.GetRowCount(), 0);
}

TEST_F(CsvRead, Conversions) {
    ASSERT_TRUE(Parse("2.75,3,12abc,abc,,-2.75,3e9x"));
    EXPECT_EQ(t.GetInt(0, 0), 2);
    EXPECT_EQ(t.GetString(0, 0), "2.750000");
    EXPECT_EQ(t.GetFloat(1, 0), 3.0f);
    EXPECT_EQ(t.GetInt(2, 0), 12);
    EXPECT_EQ(t.GetFloat(3, 0), 0.0f);
    EXPECT_EQ(t.GetType(4, 0), Type::CELL_EMPTY);
    EXPECT_EQ(t.GetString(4, 0), "");
    EXPECT_EQ(t.GetInt(5, 0), -2);
    EXPECT_EQ(t.GetFloat(6, 0), 3e9f);
    EXPECT_EQ(t.GetInt(6, 0), 3);
    ASSERT_TRUE(Parse("3000000000.0"));
    EXPECT_EQ(t.GetInt(0, 0), INT32_MAX);  // a float past 32 bits is clamped
}

TEST_F(CsvRead, ParseFailuresLeaveAnEmptyTable) {
    for (const char* text : {"a\"b", "\"abc", "\"ab\"c,d", "a\"b\"c", "x,\"y"}) {
        Parse("1,2");
        EXPECT_FALSE(Parse(text)) << text;
        EXPECT_EQ(t.GetRowCount(), 0) << text;
        EXPECT_EQ(t.GetColumnCount(), 0) << text;
        EXPECT_EQ(t.GetCell(0, 0), nullptr) << text;
        EXPECT_EQ(t.GetPoolSize(), 0u) << text;
    }
}

TEST_F(CsvRead, LoadFromStreamReadsText) {
    std::string text = "name,value\r\nx,1";
    ref_ptr<IQStream> s = MakeRef<QLibMemStream>(text.data(), uint32_t(text.size()));
    EXPECT_TRUE(t.LoadFromStream(s.Get()));
    EXPECT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetString(0, 1), "x");
    std::string bad = "\"open";
    ref_ptr<IQStream> b = MakeRef<QLibMemStream>(bad.data(), uint32_t(bad.size()));
    EXPECT_FALSE(t.LoadFromStream(b.Get()));
    EXPECT_EQ(t.GetRowCount(), 0);
    EXPECT_FALSE(t.LoadFromStream(nullptr));
}

TEST_F(CsvRead, CompiledRoundTrip) {
    ASSERT_TRUE(Parse("id,name,rate\r\n1,\"a,b\",0.5\r\n2,\x95\x5C\r\n,,\r\n-3,text,x"));
    std::vector<uint8_t> bytes = SaveBytes(t);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::memcmp(bytes.data(), "YWV\0", 4), 0);
    QLibCsvRead back;
    ASSERT_TRUE(LoadBytes(back, bytes));
    EXPECT_EQ(back.GetRowCount(), t.GetRowCount());  // the record after the last row is no row
    EXPECT_EQ(back.GetColumnCount(), t.GetColumnCount());
    EXPECT_EQ(back.GetPoolSize(), t.GetPoolSize());
    for (int r = 0; r < t.GetRowCount(); ++r) {
        ASSERT_EQ(back.GetCellCount(r), t.GetCellCount(r));
        for (int c = 0; c < t.GetCellCount(r); ++c) {
            EXPECT_EQ(back.GetType(c, r), t.GetType(c, r));
            EXPECT_EQ(back.GetString(c, r), t.GetString(c, r));
        }
    }
    // Saved again, the compiled table reads back the same once more.
    QLibCsvRead again;
    ASSERT_TRUE(LoadBytes(again, SaveBytes(back)));
    EXPECT_EQ(again.GetRowCount(), back.GetRowCount());
    EXPECT_EQ(again.GetString(1, 2), "\x95\x5C");
}

TEST_F(CsvRead, ATableWithAClosingLineEndKeepsItsRowsThroughTheCompiledForm) {
    ASSERT_TRUE(Parse("id,name\r\n1,a\r\n2,b\r\n"));
    ASSERT_EQ(t.GetRowCount(), 3);
    QLibCsvRead once, twice;
    ASSERT_TRUE(LoadBytes(once, SaveBytes(t)));
    ASSERT_TRUE(LoadBytes(twice, SaveBytes(once)));
    for (const QLibCsvRead* table : {&once, &twice}) {
        EXPECT_EQ(table->GetRowCount(), 3);
        EXPECT_EQ(table->GetString(1, 2), "b");
        EXPECT_EQ(table->GetCellCount(3), 0);
    }
}

TEST_F(CsvRead, CompiledFileAndEmptyTable) {
    TempFolder dir;
    ASSERT_TRUE(Parse("a,1\r\nb,2"));
    ASSERT_TRUE(t.SaveBinaryFile(dir.Path("t.bcs").c_str()));
    QLibCsvRead back;
    ASSERT_TRUE(back.Load(dir.Path("t.bcs").c_str()));
    EXPECT_EQ(back.GetInt(1, 1), 2);
    EXPECT_FALSE(back.Load(dir.Path("missing.bcs").c_str()));
    EXPECT_FALSE(t.SaveBinaryFile(dir.Path("no/such/folder.bcs").c_str()));

    QLibCsvRead empty;
    std::vector<uint8_t> bytes = SaveBytes(empty);
    EXPECT_EQ(bytes.size(), 24u);
    Parse("x");
    ASSERT_TRUE(LoadBytes(t, bytes));
    EXPECT_EQ(t.GetRowCount(), 0);
}

// Compiled tables that are damaged are refused whole: never a crash, never the
// magic read as text.
TEST_F(CsvRead, DamagedCompiledTables) {
    ASSERT_TRUE(Parse("id,name\r\n1,abc\r\n2,def"));
    const std::vector<uint8_t> good = SaveBytes(t);
    auto patch = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"truncated body", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"body size 0", patch(4, 0)},
        {"body size too large", patch(4, 0xFFFFFFF0u)},
        {"body size one more", patch(4, ReadBodySize(good) + 1)},
        {"too many row records", patch(8, 1000)},
        {"too many cells", patch(16, 0x40000000u)},
        {"pool larger than sealed", patch(20, 1000)},
    };
    // A row record whose cells lie outside the cell vector.
    {
        uint32_t bodySize = ReadBodySize(good);
        ref_ptr<IQBuffer> body = UnpackLZSS(good.data() + 24, uint32_t(good.size() - 24), bodySize);
        ASSERT_TRUE(body);
        std::vector<uint8_t> plain(body->GetData(), body->GetData() + bodySize);
        plain[8 + 4] = 200;  // first cell of row 1
        ref_ptr<IQBuffer> packed = PackLZSS(plain.data(), bodySize);
        std::vector<uint8_t> b(good.begin(), good.begin() + 24);
        b.insert(b.end(), packed->GetData(), packed->GetData() + packed->GetSize());
        cases.push_back({"row outside cells", b});
        // An altered byte of the sealed pool (its checksum no longer matches).
        plain = std::vector<uint8_t>(body->GetData(), body->GetData() + bodySize);
        plain[bodySize - 1] ^= 0x01;
        packed = PackLZSS(plain.data(), bodySize);
        b.assign(good.begin(), good.begin() + 24);
        b.insert(b.end(), packed->GetData(), packed->GetData() + packed->GetSize());
        cases.push_back({"altered pool", b});
    }
    for (auto& [what, bytes] : cases) {
        QLibCsvRead r;
        EXPECT_FALSE(LoadBytes(r, bytes)) << what;
        EXPECT_EQ(r.GetRowCount(), 0) << what;
        EXPECT_EQ(r.GetString(0, 0), "") << what;
    }
}

}  // namespace
