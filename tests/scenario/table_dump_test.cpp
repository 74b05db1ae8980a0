// The table dump read back with the archive reader: the tree entry's text, the
// compiled scenario files, the order of the entries.
#include <gtest/gtest.h>

#include <string>

#include "scenario_fixture.h"
#include "storage/archive.h"
#include "storage/csv_read.h"

namespace {

using namespace sctest;

// Each test writes CSV tables and scenario files into a temporary folder, opens a player on them,
// lets it dump everything into one archive and reads that archive back through separate storage
// classes. The archive and its file stream are members shared by the helpers, so OpenArchive has
// to succeed before Entry, Offset or TreeText is called. Entries are checked by count, by offset,
// as a text dump of the stored tree, and cell by cell against the source files.
class TableDumpTest : public ScenarioTest {
protected:
    // The base fixture's dir is constructed before the members of this class, so it can be used in
    // this initializer.
    std::string archivePath = dir.Path("tables.qac");
    ref_ptr<QLibArchive> archive = MakeRef<QLibArchive>();
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();

    // The first row is the column header and each file adds one row, so {"a", "gone"} gives a
    // table of three rows. The other two tables give the dumped tree something besides the project
    // list.
    void WriteProject(const std::vector<std::string>& files) {
        std::vector<std::vector<std::string>> project = {{"%filename%"}};
        for (auto& f : files) project.push_back({f});
        WriteTable("_project.csv", project);
        WriteTable("_bg.csv", {{"%no%", "%filename%"}, {"1", "bg01.png"}});
        WriteTable("_define.csv", {{"%name%", "%replace%"}, {"hero", "太郎"}});
    }
    // The archive is opened only if the file could be; its Open returns 0 on success.
    bool OpenArchive() { return file->Open(archivePath.c_str(), "rb") && archive->Open(file.Get()) == 0; }
    // The result of OpenStream is dropped: a name that is not in the archive shows as a null
    // pointer, which the tests check.
    ref_ptr<IQStream> Entry(const char* name) {
        ref_ptr<IQStream> s;
        archive->OpenStream(name, reinterpret_cast<IQStream**>(s.OutPtr()));
        return s;
    }
    // A function that returns a value cannot use the ASSERT macros, so a missing name is recorded
    // as a failure and the caller goes on.
    uint32_t Offset(const char* name) {
        ArchiveEntry e;
        EXPECT_TRUE(archive->FindEntry(name, &e)) << name;
        return e.offset;
    }
    // The text dump of the tree stored under "tabledata".
    std::string TreeText() {
        ref_ptr<IQStream> s = Entry("tabledata");
        if (!s) return "(none)";
        ref_ptr<IQCDBNode> tree = CreateCDBNode();
        s->Seek(0);
        tree->Load(s.Get());
        ref_ptr<QLibMemStream> text = MakeRef<QLibMemStream>();
        tree->Dump(text.Get(), 0);
        std::string out(text->GetSize(), '\0');
        // Dump leaves the position behind the written text, so reading needs a rewind.
        text->Seek(0);
        text->Read(out.data(), uint32_t(out.size()));
        return out;
    }
};

TEST_F(TableDumpTest, TablesAndProjectFilesAreArchivedInProjectOrderWithoutExtensions) {
    WriteProject({"a", "b", "c"});
    WriteTable("a.csv", {{"%line%", "%seq%", "%text%"}, {"1", "@a", ""}, {"2", "", "あ"}});
    WriteTable("b.csv", {{"%line%", "%seq%", "%text%"}, {"1", "@b", ""}});
    WriteTable("c.csv", {{"%line%", "%seq%", "%text%"}, {"1", "@c", ""}, {"2", "$go a", ""}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);

    EXPECT_EQ(player->DumpTables(archivePath.c_str()), QLIB_S_OK);
    ASSERT_TRUE(OpenArchive());
    EXPECT_EQ(archive->GetVersion(), kArchiveVersion110);
    // The tree entry plus one entry for each of the three project files.
    EXPECT_EQ(archive->GetEntryCount(), 4u);
    EXPECT_LT(Offset("tabledata"), Offset("a"));
    EXPECT_LT(Offset("a"), Offset("b"));
    EXPECT_LT(Offset("b"), Offset("c"));
    EXPECT_FALSE(Entry("a.csv"));

    // The table row gives only a file name; the defzoom value comes from loading it.
    EXPECT_EQ(TreeText(),
              "+/\n"
              "      +/bg\n"
              "            +/1\n"
              "                  - defzoom=\"1.0\"\n"
              "                  - filename=\"bg01.png\"\n"
              "      +/define\n"
              "            - hero=\"太郎\"\n"
              "      +/project\n"
              "            - files=\"a\",\"b\",\"c\"\n");

    // The scenario entries are the compiled tables of the files.
    ref_ptr<IQStream> c = Entry("c");
    ASSERT_TRUE(c);
    QLibCsvRead table;
    c->Seek(0);
    ASSERT_TRUE(table.LoadFromStream(c.Get()));
    QLibCsvRead text;
    ASSERT_TRUE(text.Load(ScenarioPath("c.csv").c_str()));
    // (The compiled form keeps the table's closing empty row record as a row.)
    ASSERT_GE(table.GetRowCount(), text.GetRowCount());
    // The bounds come from the source text, so the extra row of the compiled form is not compared.
    for (int32_t r = 0; r < text.GetRowCount(); ++r)
        for (int32_t col = 0; col < text.GetCellCount(r); ++col)
            EXPECT_EQ(table.GetString(col, r), text.GetString(col, r));
    // GetString takes the column first: column 1 of row 2 is the %seq% cell of the second row
    // below the header.
    EXPECT_EQ(table.GetString(1, 2), "$go a");
    ref_ptr<IQStream> a = Entry("a");
    ASSERT_TRUE(a);
    a->Seek(0);
    // The same table object is loaded again; cell (2, 2) was empty in "c", so leftover contents
    // would fail the check below.
    ASSERT_TRUE(table.LoadFromStream(a.Get()));
    EXPECT_EQ(table.GetString(2, 2), "あ");
}

TEST_F(TableDumpTest, AnUnreadableFileKeepsAnEmptyEntryButTheDumpReportsIt) {
    // "gone" is listed in the project, but no such file is written.
    WriteProject({"a", "gone"});
    WriteTable("a.csv", {{"%line%", "%seq%"}, {"1", "@a"}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(player->DumpTables(archivePath.c_str()), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts().size(), 1u);
    ASSERT_TRUE(OpenArchive());
    // "tabledata", "a" and "gone": the failed file still takes its place.
    EXPECT_EQ(archive->GetEntryCount(), 3u);
    EXPECT_TRUE(Entry("gone"));
}

TEST_F(TableDumpTest, WithoutAProjectListOnlyTheTablesAreArchived) {
    WriteTable("_bg.csv", {{"%no%", "%filename%"}, {"1", "bg01.png"}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(player->DumpTables(archivePath.c_str()), QLIB_S_OK);
    ASSERT_TRUE(OpenArchive());
    EXPECT_EQ(archive->GetEntryCount(), 1u);
    EXPECT_TRUE(Entry("tabledata"));
    // An archive that cannot be written is a failure.
    EXPECT_EQ(player->DumpTables(dir.Path("no/such/folder.qac").c_str()), QLIB_E_FAIL);
}

}  // namespace
