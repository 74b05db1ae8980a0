// The task list on the desktop: the recent saves written into recently-used.xbel in a
// temporary data folder and read back by the desktop's own reader (GLib's bookmark
// parser, which every GTK program's file chooser and recent-files menu uses): newest
// first, at most ten, with the save's MIME type and a command that loads it; other
// applications' bookmarks kept as they were, whatever the text around them (comments
// holding tags, CDATA, references), this program's earlier ones replaced; a list that
// cannot be read, or is far too large, left alone.
#include "game/jump_list_freedesktop.h"
#include "common/read_file.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/bytes_read.h"
#include "common/temp_folder.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_times.h"
#include "platform/text_encoding.h"
#include "save_scan_fixture.h"
#include "scenario/tree_paths.h"
#include "widget_harness.h"

namespace {

namespace fs = std::filesystem;

using qlibtest::ReadFile;

// Another program's bookmark, as GTK writes one.
const std::string kOtherBookmark =
    "<bookmark href=\"file:///home/u/notes.txt\" added=\"2026-01-02T03:04:05.000000Z\" "
    "modified=\"2026-01-02T03:04:05.000000Z\" visited=\"2026-01-02T03:04:05.000000Z\">\n"
    "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n        <bookmark:applications>\n"
    "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
    "modified=\"2026-01-02T03:04:05Z\" count=\"2\"/>\n"
    "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>";

const std::string kListHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";

// A bookmark of a save, with the applications given (their <bookmark:application>
// elements), as this program or a desktop program wrote it.
std::string SaveBookmark(const std::string& uri, const std::string& title, const std::string& applications) {
    return "  <bookmark href=\"" + uri +
           "\" added=\"2026-01-02T03:04:05Z\" modified=\"2026-01-02T03:04:05Z\" visited=\"2026-01-02T03:04:05Z\">\n"
           "    <title>" +
           title +
           "</title>\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
           "        <mime:mime-type type=\"application/x-qlib-save\"/>\n        <bookmark:applications>\n" +
           applications + "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}
const std::string kOurApplication =
    "          <bookmark:application name=\"qlib-player\" exec=\"&apos;/opt/q/player&apos; "
    "&apos;load_abortdata&apos;\" "
    "modified=\"2026-01-02T03:04:05Z\" count=\"1\"/>\n";
const std::string kFilesApplication =
    "          <bookmark:application name=\"files\" exec=\"&apos;files %u&apos;\" "
    "modified=\"2026-01-03T03:04:05Z\" count=\"3\"/>\n";

// A list as the desktop's own reader loads it.
class GLibList {
public:
    explicit GLibList(const std::string& path) : m_file(g_bookmark_file_new()) {
        GError* error = nullptr;
        if (!g_bookmark_file_load_from_file(m_file, path.c_str(), &error)) {
            refused = error ? error->message : "refused without a message";
            g_clear_error(&error);
        }
    }
    ~GLibList() { g_bookmark_file_free(m_file); }
    GLibList(const GLibList&) = delete;
    GLibList& operator=(const GLibList&) = delete;

    // The files it names, in its order.
    std::vector<std::string> Ordered() const {
        gsize count = 0;
        gchar** uris = g_bookmark_file_get_uris(m_file, &count);
        std::vector<std::string> out(uris, uris + count);
        g_strfreev(uris);
        return out;
    }
    // The files it names, sorted.
    std::vector<std::string> Uris() const {
        std::vector<std::string> out = Ordered();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Everything the reader tells of one bookmark, as one text.
    std::string Describe(const std::string& uri) const {
        std::ostringstream out;
        const auto take = [&out](const char* what, gchar* text) {
            out << what << "=" << (text ? text : "(none)") << "\n";
            g_free(text);
        };
        take("title", g_bookmark_file_get_title(m_file, uri.c_str(), nullptr));
        take("description", g_bookmark_file_get_description(m_file, uri.c_str(), nullptr));
        take("mime", g_bookmark_file_get_mime_type(m_file, uri.c_str(), nullptr));
        out << "private=" << g_bookmark_file_get_is_private(m_file, uri.c_str(), nullptr) << "\n";
        gchar* icon = nullptr;
        gchar* iconType = nullptr;
        if (g_bookmark_file_get_icon(m_file, uri.c_str(), &icon, &iconType, nullptr)) {
            take("icon", icon);
            take("icon type", iconType);
        }
        gsize groupCount = 0;
        gchar** groups = g_bookmark_file_get_groups(m_file, uri.c_str(), &groupCount, nullptr);
        for (gsize i = 0; i < groupCount; ++i) out << "group " << groups[i] << "\n";
        g_strfreev(groups);
        for (GDateTime* (*date)(GBookmarkFile*, const char*, GError**) :
             {g_bookmark_file_get_added_date_time, g_bookmark_file_get_modified_date_time,
              g_bookmark_file_get_visited_date_time})
            if (GDateTime* t = date(m_file, uri.c_str(), nullptr)) take("time", g_date_time_format_iso8601(t));
        gsize count = 0;
        gchar** apps = g_bookmark_file_get_applications(m_file, uri.c_str(), &count, nullptr);
        for (gsize i = 0; i < count; ++i) {
            gchar* exec = nullptr;
            guint used = 0;
            GDateTime* stamp = nullptr;
            if (g_bookmark_file_get_application_info(m_file, uri.c_str(), apps[i], &exec, &used, &stamp, nullptr))
                out << "application " << apps[i] << " count " << used << " at "
                    << (stamp ? g_date_time_to_unix(stamp) : 0) << "\n";
            take("exec", exec);
        }
        g_strfreev(apps);
        return out.str();
    }

    // The arguments a desktop starts for the bookmark of uri with the application's
    // command (GLib's reading of the command, split as GLib splits it).
    std::vector<std::string> Arguments(const std::string& uri, const char* application) const {
        gchar* exec = nullptr;
        if (!g_bookmark_file_get_application_info(m_file, uri.c_str(), application, &exec, nullptr, nullptr, nullptr)) {
            ADD_FAILURE() << uri << " has no command of " << application;
            return {};
        }
        gint argc = 0;
        gchar** argv = nullptr;
        std::vector<std::string> out;
        if (g_shell_parse_argv(exec, &argc, &argv, nullptr))
            out.assign(argv, argv + argc);
        else
            ADD_FAILURE() << "the command does not split: " << exec;
        g_strfreev(argv);
        g_free(exec);
        return out;
    }

    // The bookmark's title (UTF-8), or "(none)".
    std::string Title(const std::string& uri) const {
        gchar* title = g_bookmark_file_get_title(m_file, uri.c_str(), nullptr);
        const std::string out = title ? title : "(none)";
        g_free(title);
        return out;
    }

    std::string refused;  // why the reader refused the list; empty when it took it

private:
    GBookmarkFile* m_file;
};

class DesktopTaskList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.Root().empty()) << "no temporary folder"; }

    // A save file under the temporary folder; its "最近のセーブ" entry (engine path, CP932).
    JumpListItem Save(const std::string& nameCp932, const char* tag, int minutesAgo) {
        const std::string native = folder.Path("save/" + platform::Cp932ToUtf8(nameCp932));
        fs::create_directories(fs::path(native).parent_path());
        std::ofstream(native) << "SAVEDATA_Ver_2.00 \r\n";
        const platform::FileStamp when{1765000000 - 60 * int64_t(minutesAgo), 0};
        EXPECT_TRUE(platform::SetFileTimes(native, when, when)) << native;
        JumpListItem item;
        item.title = "「" + nameCp932 + "」";
        item.arguments = std::string("load:") + tag + folder.Root() + "\\save\\" + nameCp932;
        return item;
    }
    std::vector<JumpListCategory> Categories(std::vector<JumpListItem> saves) {
        return {{kJumpListTasks, {{kNewGameTaskTitle, kNewGameCommand, -1}}}, {kJumpListRecentSaves, saves}};
    }

    qlibtest::TempFolder folder{"qlib-xdg"};
    const std::vector<std::string> command{"/opt/q/player", "--game", "/opt/q/game's 100%"};
    // The arguments that start the program on its game, before its own command.
    std::vector<std::string> Started(const std::string& gameCommand) const {
        std::vector<std::string> out = command;
        out.push_back(gameCommand);
        return out;
    }
};

TEST_F(DesktopTaskList, RecentSavesBecomeBookmarksThatLoadThem) {
    const std::string data = folder.Path("data/nested");  // made when missing
    FreedesktopJumpListBackend backend(data, command);
    ASSERT_EQ(backend.GetPath(), data + "/recently-used.xbel");
    backend.Commit(Categories({Save("セーブ1.sav", "n00", 1), Save("qsave01.sav", "q 1", 5)}));
    ASSERT_TRUE(backend.LastCommitWrote());
    const std::string xbel = ReadFile(backend.GetPath());
    const GLibList read(backend.GetPath());
    ASSERT_EQ(read.refused, "") << xbel;
    // In the list's order (newest first), the path percent-encoded.
    const std::string root = folder.Root();
    const std::string save1 = "file://" + root + "/save/%E3%82%BB%E3%83%BC%E3%83%961.sav";
    const std::string quick = "file://" + root + "/save/qsave01.sav";
    ASSERT_EQ(read.Ordered(), (std::vector<std::string>{save1, quick})) << xbel;
    // The title in UTF-8, the save's MIME type, this program's command, and the times
    // the save file's own, in UTC.
    const std::string first = read.Describe(save1);
    EXPECT_NE(first.find(platform::Cp932ToUtf8("title=「セーブ1.sav」\n")), std::string::npos) << first;
    EXPECT_NE(first.find("time=2025-12-06T05:45:40Z\n"), std::string::npos) << first;
    for (const std::string& uri : {save1, quick}) {
        const std::string b = read.Describe(uri);
        EXPECT_NE(b.find("mime=application/x-qlib-save\n"), std::string::npos) << b;
        EXPECT_NE(b.find("application qlib-player count 1"), std::string::npos) << b;
    }
    // The command, as the desktop's reader gives it: the program on its game folder with
    // the load command, each argument whole (a quote, a blank and a "%" in the folder's
    // name as they are).
    EXPECT_EQ(read.Arguments(quick, "qlib-player"), Started("load:q 1" + root + "/save/qsave01.sav"));
    EXPECT_NE(xbel.find("xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""),
              std::string::npos);
    // The tasks are the desktop entry's business: no bookmark for them.
    EXPECT_EQ(xbel.find(kNewGameCommand), std::string::npos);
    // Written through a temporary file: nothing else is left in the folder.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(data)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A save whose file name holds a line end, a carriage return, a tab or another control
// character (put there by someone else) is not offered: an XML reader turns such a
// character in the command into a space, so the entry would open a file of another
// name. Every entry offered starts the player on the very file it names, as GLib reads
// the list back.
TEST_F(DesktopTaskList, AFileNameThatTheListCannotKeepIsNotOffered) {
    FreedesktopJumpListBackend backend(folder.Path("data"), command);
    backend.Commit(
        Categories({Save("save\n1.sav", "n00", 1), Save("save\r2.sav", "n01", 2), Save("save\t3.sav", "n02", 3),
                    Save("save\x7f"
                         "4.sav",
                         "n03", 4),
                    Save("save 5.sav", "n04", 5)}));
    ASSERT_TRUE(backend.LastCommitWrote());
    const std::string xbel = ReadFile(backend.GetPath());
    const GLibList read(backend.GetPath());
    ASSERT_EQ(read.refused, "") << xbel;
    const std::string root = folder.Root();
    ASSERT_EQ(read.Ordered(), std::vector<std::string>{"file://" + root + "/save/save%205.sav"}) << xbel;
    for (const std::string& uri : read.Ordered()) {
        gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        ASSERT_NE(file, nullptr) << uri;
        const std::vector<std::string> arguments = read.Arguments(uri, "qlib-player");
        ASSERT_FALSE(arguments.empty()) << uri;
        EXPECT_EQ(arguments.back(), std::string("load:n04") + file) << xbel;
        g_free(file);
    }
}

// A later commit replaces this program's bookmarks and keeps the others as they stand;
// at most ten saves are listed; entries whose file is gone are left out.
TEST_F(DesktopTaskList, OthersAreKeptOursReplacedAndTheListBounded) {
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    std::ofstream(data + "/recently-used.xbel") << kListHead << "  " << kOtherBookmark << "\n</xbel>\n";
    const std::string notesUri = "file:///home/u/notes.txt";
    const std::string notesBefore = GLibList(data + "/recently-used.xbel").Describe(notesUri);
    ASSERT_NE(notesBefore.find("application gedit count 2"), std::string::npos) << notesBefore;
    FreedesktopJumpListBackend backend(data, command);
    backend.Commit(Categories({Save("old.sav", "n00", 30)}));
    ASSERT_TRUE(backend.LastCommitWrote());
    std::vector<JumpListItem> saves;
    for (int i = 0; i < 12; ++i) saves.push_back(Save("s" + std::to_string(i) + ".sav", "n00", i));
    JumpListItem gone = saves[3];
    gone.arguments += ".missing";
    saves.insert(saves.begin() + 3, gone);
    backend.Commit(Categories(saves));
    ASSERT_TRUE(backend.LastCommitWrote());
    const std::string xbel = ReadFile(backend.GetPath());
    const GLibList read(backend.GetPath());
    ASSERT_EQ(read.refused, "") << xbel;
    const std::vector<std::string> uris = read.Ordered();
    ASSERT_EQ(uris.size(), 1u + FreedesktopJumpListBackend::kMaxRecentSaves) << xbel;
    EXPECT_EQ(uris[0], notesUri);
    EXPECT_EQ(read.Describe(notesUri), notesBefore);
    EXPECT_EQ(xbel.find("old.sav"), std::string::npos);
    for (size_t i = 0; i < FreedesktopJumpListBackend::kMaxRecentSaves; ++i)
        EXPECT_EQ(uris[1 + i], "file://" + folder.Root() + "/save/s" + std::to_string(i) + ".sav") << i;
}

// The resume task: while the task list holds it, the interrupted game's save comes first,
// named with the task's text and the save's own local time, and resumes the game. Without
// the task, or without the file, it is not listed.
TEST_F(DesktopTaskList, TheInterruptedGameIsListedFirstWithItsTime) {
    setenv("TZ", "JST-9", 1);
    tzset();
    const JumpListItem abort = Save("abort20251206.sav", "a00", 0);  // 2025-12-06 05:46:40 UTC
    const std::string abortPath = abort.arguments.substr(8);
    const JumpListItem save = Save("s.sav", "n00", 1);
    std::string located = abortPath;
    FreedesktopJumpListBackend backend(folder.Path("data"), command);
    backend.SetResumeSaveLocator([&located] { return located; });
    std::vector<JumpListCategory> withTask = Categories({save});
    withTask[0].items.push_back({"中断したゲームを再開する(2011/1/5 9:7)", kResumeCommand, -1});
    struct Case {
        const char* what;
        bool task;
        bool file;
        size_t bookmarks;
    };
    const Case cases[] = {
        {"task and file", true, true, 2},
        {"no task", false, true, 1},
        {"no file", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        located = c.file ? abortPath : std::string();
        backend.Commit(c.task ? withTask : Categories({save}));
        ASSERT_TRUE(backend.LastCommitWrote());
        const GLibList read(backend.GetPath());
        ASSERT_EQ(read.refused, "");
        const std::vector<std::string> uris = read.Ordered();
        ASSERT_EQ(uris.size(), c.bookmarks);
        EXPECT_EQ(uris.back(), "file://" + folder.Root() + "/save/s.sav");
        if (c.bookmarks < 2) continue;
        const std::string abortUri = "file://" + folder.Root() + "/save/abort20251206.sav";
        EXPECT_EQ(uris[0], abortUri);
        const std::string resume = read.Describe(abortUri);
        EXPECT_NE(resume.find(platform::Cp932ToUtf8("title=中断したゲームを再開する(2025/12/06 14:46)\n")),
                  std::string::npos)
            << resume;
        EXPECT_EQ(read.Arguments(abortUri, "qlib-player"), Started(kResumeCommand));
        EXPECT_NE(resume.find("mime=application/x-qlib-save\n"), std::string::npos) << resume;
    }
    unsetenv("TZ");
    tzset();
}

TEST_F(DesktopTaskList, AListThatCannotBeReadIsLeftAlone) {
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    const std::string foreign = "not a bookmark list";
    std::ofstream(data + "/recently-used.xbel") << foreign;
    FreedesktopJumpListBackend backend(data, command);
    backend.Commit(Categories({Save("a.sav", "n00", 1)}));
    EXPECT_FALSE(backend.LastCommitWrote());
    EXPECT_EQ(ReadFile(data + "/recently-used.xbel"), foreign);
}

// The desktop's reader refuses a whole list that names a file twice. Whatever the list
// held before (another application's bookmark, one that an earlier start broke with the
// interrupted game's save named twice, a bookmark of a save that another application
// shares), the list written is taken, names every file once, and the other
// application's bookmark reads as it did before.
TEST_F(DesktopTaskList, TheDesktopsReaderTakesTheListAndEveryFileOnce) {
    const JumpListItem abort = Save("abort.sav", "a00", 0);
    const JumpListItem save = Save("s.sav", "n00", 1);
    const std::string abortUri = "file://" + folder.Root() + "/save/abort.sav";
    const std::string saveUri = "file://" + folder.Root() + "/save/s.sav";
    const std::string notesUri = "file:///home/u/notes.txt";
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    const std::string list = data + "/recently-used.xbel";
    const auto writeList = [&](const std::string& bookmarks) {
        std::ofstream(list, std::ios::trunc) << kListHead << "  " << kOtherBookmark << "\n" << bookmarks << "</xbel>\n";
    };
    writeList("");
    const std::string notesBefore = GLibList(list).Describe(notesUri);
    ASSERT_NE(notesBefore.find("application gedit count 2"), std::string::npos) << notesBefore;

    // The recent saves hold the interrupted game's save as well as the resume task does.
    std::vector<JumpListCategory> categories = Categories({abort, save});
    categories[0].items.push_back({"中断したゲームを再開する(2011/1/5 9:7)", kResumeCommand, -1});
    const struct {
        const char* what;
        std::string bookmarks;
        bool sharedSave;  // the save's bookmark is one another application shares
    } cases[] = {
        {"another application's bookmark", "", false},
        {"broken earlier",
         SaveBookmark(abortUri, "resume", kOurApplication) + SaveBookmark(abortUri, "auto", kOurApplication), false},
        // Its writer spelled the file's name with a character reference ("&#x2E;" for ".").
        {"a save shared with another application",
         SaveBookmark(saveUri.substr(0, saveUri.size() - 4) + "&#x2E;sav", "shared",
                      kFilesApplication + kOurApplication),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeList(c.bookmarks);
        FreedesktopJumpListBackend backend(data, command);
        backend.SetResumeSaveLocator([&abort] { return abort.arguments.substr(8); });
        backend.Commit(categories);
        ASSERT_TRUE(backend.LastCommitWrote());
        const GLibList read(list);
        ASSERT_EQ(read.refused, "") << ReadFile(list);
        EXPECT_EQ(read.Uris(), (std::vector<std::string>{notesUri, abortUri, saveUri}));
        EXPECT_EQ(read.Describe(notesUri), notesBefore);
        const std::string resume = read.Describe(abortUri);
        EXPECT_NE(resume.find(platform::Cp932ToUtf8("title=中断したゲームを再開する(")), std::string::npos) << resume;
        EXPECT_EQ(read.Arguments(abortUri, "qlib-player"), Started(kResumeCommand));
        const std::string shared = read.Describe(saveUri);
        EXPECT_EQ(shared.find("application files count 3") != std::string::npos, c.sharedSave) << shared;
    }
}

// Lists as the desktop's programs write and read them, each with other applications'
// bookmarks around text that is no bookmark: after a commit the desktop's reader takes
// the list, finds every other bookmark as it found it before, and this program's save
// once. (A search of the text for bookmark tags took a tag inside a comment for a
// bookmark and cut a bookmark at a ">" inside an attribute.)
TEST_F(DesktopTaskList, ValidListsOfOtherProgramsKeepTheirBookmarksThroughACommit) {
    // Another program's bookmark of a file, with what the given parts hold.
    const auto other = [](const std::string& href, const std::string& title, const std::string& info,
                          const std::string& exec = "&apos;gedit %u&apos;") {
        return "  <bookmark href=\"" + href +
               "\" added=\"2026-01-02T03:04:05Z\" modified=\"2026-01-02T03:04:05Z\" "
               "visited=\"2026-01-02T03:04:05Z\">\n"
               "    <title>" +
               title + "</title>\n    <info>\n" + info +
               "      <metadata owner=\"http://freedesktop.org\">\n"
               "        <mime:mime-type type=\"text/plain\"/>\n        <bookmark:applications>\n"
               "          <bookmark:application name=\"gedit\" exec=\"" +
               exec +
               "\" modified=\"2026-01-02T03:04:05Z\" count=\"2\"/>\n"
               "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
    };
    const std::string a = other("file:///home/u/a.txt", "a", ""), b = other("file:///home/u/b.txt", "b", "");
    // The same, as this program wrote it (its only application is this program).
    const std::string ours = SaveBookmark("file:///home/u/old.sav", "old", kOurApplication);
    const struct {
        const char* what;
        std::string bookmarks;
    } cases[] = {
        {"a comment holding a bookmark's tag between two bookmarks",
         a + "  <!-- old: <bookmark href=\"file:///gone\"> -->\n" + b},
        {"a comment holding a whole bookmark of this program", a + "<!--\n" + ours + "-->\n" + b},
        {"a comment holding an end tag inside a bookmark",
         other("file:///home/u/c.txt", "c", "      <!-- </bookmark> </info> -->\n") + b},
        {"a raw > in attribute values", other("file:///home/u/x>y.txt", "x", "", "&apos;gedit --to=>out %u&apos;") + b},
        {"CDATA holding tags", other("file:///home/u/d.txt", "<![CDATA[<bookmark href=\"file:///cdata\">]]>", "") + b},
        {"entities and character references",
         other("file:///home/u/T%26J.txt?a=1&amp;b=2", "Tom &amp; Jerry &lt;3 &#x3042;&#12354;", "") + b},
        {"groups, privacy, an icon and a description",
         other("file:///home/u/e.txt", "e",
               "      <metadata owner=\"http://freedesktop.org\">\n"
               "        <bookmark:groups><bookmark:group>Work</bookmark:group>"
               "<bookmark:group>a &amp; b</bookmark:group></bookmark:groups>\n"
               "        <bookmark:private/>\n"
               "        <bookmark:icon href=\"file:///icons/e.png\" type=\"image/png\"/>\n"
               "      </metadata>\n") +
             b},
        {"other programs' metadata",
         other("file:///home/u/f.txt", "f",
               "      <metadata owner=\"http://example.org/viewer\"/>\n"
               "      <metadata owner=\"http://example.org/notes\">kept by its reader</metadata>\n") +
             b},
        {"a processing instruction and a blank list end", a + "<?viewer state=\"1\"?>\n" + b + "\n\n"},
    };
    const JumpListItem save = Save("s.sav", "n00", 1);
    const std::string saveUri = "file://" + folder.Root() + "/save/s.sav";
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    const std::string list = data + "/recently-used.xbel";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(list, std::ios::trunc) << kListHead << c.bookmarks << "</xbel>\n";
        std::vector<std::string> before;
        std::vector<std::string> uris;
        {
            const GLibList read(list);
            ASSERT_EQ(read.refused, "") << "the case is no list the desktop reads";
            uris = read.Ordered();
            for (const std::string& uri : uris) before.push_back(read.Describe(uri));
        }
        FreedesktopJumpListBackend backend(data, command);
        backend.Commit(Categories({save}));
        ASSERT_TRUE(backend.LastCommitWrote());
        const GLibList read(list);
        ASSERT_EQ(read.refused, "") << ReadFile(list);
        std::vector<std::string> expected = uris;
        expected.push_back(saveUri);
        EXPECT_EQ(read.Ordered(), expected) << ReadFile(list);
        for (size_t i = 0; i < uris.size(); ++i) EXPECT_EQ(read.Describe(uris[i]), before[i]) << uris[i];
        EXPECT_EQ(read.Arguments(saveUri, "qlib-player"),
                  Started(save.arguments.substr(0, 8) + folder.Root() + "/save/s.sav"));
    }
}

// A list far larger than any the desktop keeps (a sparse file, whatever its size on disk)
// is neither read nor changed, and the system log notes it once.
TEST_F(DesktopTaskList, AListOfAnUnlikelySizeIsLeftUnreadAndNotedOnce) {
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    const std::string list = data + "/recently-used.xbel";
    const std::string head = kListHead + "  " + kOtherBookmark + "\n";
    std::ofstream(list) << head;
    constexpr off_t kSize = off_t(64) << 20;
    ASSERT_EQ(::truncate(list.c_str(), kSize), 0) << list;
    struct stat before {};
    ASSERT_EQ(::stat(list.c_str(), &before), 0);
    const auto bytesRead = qlibtest::BytesReadSoFar;

    gametest::SystemLogCapture log;
    FreedesktopJumpListBackend backend(data, command);
    const uint64_t readBefore = bytesRead();
    for (int commit = 0; commit < 2; ++commit) {
        backend.Commit(Categories({Save("s.sav", "n00", 1)}));
        EXPECT_FALSE(backend.LastCommitWrote());
    }
    EXPECT_LT(bytesRead() - readBefore, uint64_t(1) << 20);

    struct stat after {};
    ASSERT_EQ(::stat(list.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
    EXPECT_EQ(after.st_size, kSize);
    EXPECT_EQ(after.st_blocks, before.st_blocks);  // no hole filled
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::ifstream in(list, std::ios::binary);
    std::string start(head.size(), '\0');
    in.read(start.data(), std::streamsize(start.size()));
    EXPECT_EQ(start, head);
    const std::string text = log.Text();
    const std::string listName = platform::Cp932ToUtf8("最近使ったファイルの一覧");
    const size_t note = text.find(listName);
    ASSERT_NE(note, std::string::npos) << text;
    EXPECT_NE(text.find(platform::Cp932ToUtf8("MiBより大きい"), note), std::string::npos) << text;
    EXPECT_EQ(text.find(listName, note + 1), std::string::npos) << text;
}

// A start with an interrupted game and an autosave in the automatic saves' folder: the
// recent saves list the autosave only (the interrupted game has its task), and the list
// the desktop gets names each save once.
class DesktopTaskListOfSaves : public savescan::SaveScanTest {};

TEST_F(DesktopTaskListOfSaves, AnInterruptedGameAndAnAutosaveAreListedOnceEach) {
    const std::string folder = Folder("AUTOSAVE");
    WriteSave(folder + "/abort20110101.sav", "aborted", savescan::kNewYear2011 + 60, "abort");
    WriteSave(folder + "/auto20110101.sav", "auto", savescan::kNewYear2011, "autosave");
    WriteSave(Folder("SAVEDATA01") + "/save201101010900000.sav", "saved", savescan::kNewYear2011 - 60);

    AvgJumpList list("Test.App");
    auto backend = std::make_unique<FreedesktopJumpListBackend>(dir.Path("data"), std::vector<std::string>{"player"});
    const std::string xbel = backend->GetPath();
    backend->SetResumeSaveLocator([this] { return FirstAbortSavePath(player.Get()); });
    list.SetBackend(std::move(backend));
    list.AddItem(kJumpListTasks, kNewGameTaskTitle, kNewGameCommand, 0, kJumpListReplaceSameTitle);
    list.AddItem(kJumpListTasks, "中断したゲームを再開する(2011/01/01  9:01)", kResumeCommand, -1,
                 kJumpListReplaceSameTitle);
    FileSaveLists lists(player.Get(), savescan::g_user);
    FillRecentSaves(&list, lists);
    std::vector<std::string> recent;
    for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) recent.push_back(item.arguments);
    EXPECT_EQ(recent, (std::vector<std::string>{"load:a00" + folder + "\\auto20110101.sav",
                                                "load:n00" + Folder("SAVEDATA01") + "\\save201101010900000.sav"}));
    list.Commit();

    const GLibList read(xbel);
    ASSERT_EQ(read.refused, "") << ReadFile(xbel);
    EXPECT_EQ(read.Uris(), (std::vector<std::string>{"file://" + Folder("AUTOSAVE") + "/abort20110101.sav",
                                                     "file://" + Folder("AUTOSAVE") + "/auto20110101.sav",
                                                     "file://" + Folder("SAVEDATA01") + "/save201101010900000.sav"}));
}

// A read given up (the program asked to end) leaves the recent saves as they were: a
// list that may lack saves never replaces them.
TEST_F(DesktopTaskListOfSaves, AReadGivenUpLeavesTheRecentSavesAsTheyWere) {
    WriteSave(Folder("SAVEDATA01") + "/save201101010900000.sav", "saved", savescan::kNewYear2011);
    AvgJumpList list("Test.App");
    list.AddItem(kJumpListRecentSaves, "before", "load:n00before.sav", 2, 0);
    int asked = 0;
    FileSaveLists stopped(player.Get(), savescan::g_user, [&] { return ++asked > 0; });
    EXPECT_FALSE(FillRecentSaves(&list, stopped));
    EXPECT_TRUE(stopped.Incomplete());
    EXPECT_GT(asked, 0);
    std::vector<std::string> recent;
    for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) recent.push_back(item.title);
    EXPECT_EQ(recent, std::vector<std::string>{"before"});

    FileSaveLists whole(player.Get(), savescan::g_user, [] { return false; });
    EXPECT_TRUE(FillRecentSaves(&list, whole));
    EXPECT_FALSE(whole.Incomplete());
    ASSERT_EQ(list.GetItems(kJumpListRecentSaves).size(), 1u);
    EXPECT_NE(list.GetItems(kJumpListRecentSaves)[0].title, "before");
}

// The recent saves are the saves the load screen lists, newest first, one per title:
// of the saves made in one minute of one story (one title) the newest stands for the
// others, and a file of a save folder that is not named as a save is no recent save,
// whatever it holds.
TEST_F(DesktopTaskListOfSaves, TheNewestOfSavesWithOneTitleAndOnlyFilesNamedAsSaves) {
    const std::string saves = Folder("SAVEDATA01");
    // Three saves of one story within a minute (09:00:10 to 09:00:50 JST), listed in
    // whatever order the folder gives, then an older one of another story.
    WriteSave(saves + "/save201101010900100.sav", "story", savescan::kNewYear2011 + 10);
    WriteSave(saves + "/save201101010900500.sav", "story", savescan::kNewYear2011 + 50);
    WriteSave(saves + "/save201101010900300.sav", "story", savescan::kNewYear2011 + 30);
    WriteSave(Folder("SAVEDATA02") + "/save201101010800000.sav", "other", savescan::kNewYear2011 - 3600);
    // Save records under names the load screen does not list: newer than all the others.
    for (const char* name : {"copy.sav", "save2011010109005000.sav", "save20110101090050.sav"})
        WriteSave(saves + "/" + name, "copy", savescan::kNewYear2011 + 59);

    AvgJumpList list("Test.App");
    auto backend = std::make_unique<FreedesktopJumpListBackend>(dir.Path("data"), std::vector<std::string>{"player"});
    const std::string xbel = backend->GetPath();
    list.SetBackend(std::move(backend));
    FileSaveLists lists(player.Get(), savescan::g_user);
    FillRecentSaves(&list, lists);
    std::vector<std::string> recent;
    for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) recent.push_back(item.arguments);
    EXPECT_EQ(recent, (std::vector<std::string>{"load:n00" + saves + "\\save201101010900500.sav",
                                                "load:n00" + Folder("SAVEDATA02") + "\\save201101010800000.sav"}));
    list.Commit();
    const GLibList read(xbel);
    ASSERT_EQ(read.refused, "") << ReadFile(xbel);
    EXPECT_EQ(read.Ordered(),
              (std::vector<std::string>{"file://" + saves + "/save201101010900500.sav",
                                        "file://" + Folder("SAVEDATA02") + "/save201101010800000.sav"}));
}

// A save whose information tree is damaged (its size still fits, the game state after
// it is whole) is a save without a title on the load screen, in a numbered folder, a
// quick-save slot and the automatic saves alike: the recent saves list it too, under an
// empty title, and the quick saves after it keep their numbers. A record whose
// information runs past its end is broken (the load screen shows it unusable) and is no
// recent save.
TEST_F(DesktopTaskListOfSaves, ASaveWhoseInformationIsDamagedIsListedWithoutATitle) {
    const auto damage = [](const std::string& path, time_t t) {
        std::string bytes = savetest::ReadFileBytes(path);
        // The type word of the information tree's second record (header 16, records of 24).
        const size_t type = saverecord::kHeaderSize + 16 + 24 + 12;
        ASSERT_GT(bytes.size(), type);
        bytes[type] = char(bytes[type] ^ 0x40);
        sctest::WriteFile(path, bytes);
        SetTime(path, t);
    };
    const std::string saves = Folder("SAVEDATA01"), quick = Folder("QUICKSAVE"), autos = Folder("AUTOSAVE");
    const time_t t = savescan::kNewYear2011;  // 09:00 JST
    WriteSave(saves + "/save201101010901000.sav", "normal", t + 60);
    damage(saves + "/save201101010901000.sav", t + 60);
    WriteSave(quick + "/qsave01.sav", "first", t + 120);
    WriteSave(quick + "/qsave02.sav", "second", t + 180);
    damage(quick + "/qsave02.sav", t + 180);
    WriteSave(quick + "/qsave03.sav", "third", t + 240);
    WriteSave(autos + "/auto20110101.sav", "auto", t + 300, "autosave");
    damage(autos + "/auto20110101.sav", t + 300);
    // Broken, and newer than all: an information part that runs past the end.
    WriteSave(saves + "/save201101010906000.sav", "broken", t + 360);
    {
        std::string bytes = savetest::ReadFileBytes(saves + "/save201101010906000.sav");
        bytes.resize(saverecord::kHeaderSize + 8);
        sctest::WriteFile(saves + "/save201101010906000.sav", bytes);
        SetTime(saves + "/save201101010906000.sav", t + 360);
    }
    // The damaged ones are saves of this game whose information does not read.
    for (const std::string& path :
         {saves + "/save201101010901000.sav", quick + "/qsave02.sav", autos + "/auto20110101.sav"}) {
        EXPECT_EQ(player->CheckSaveFile(path.c_str()), QLIB_S_OK) << path;
        IQCDBNode* tree = nullptr;
        EXPECT_TRUE(QLibFailed(player->ReadSaveInfoFile(path.c_str(), nullptr, nullptr, &tree))) << path;
        if (tree) tree->Release();
    }

    AvgJumpList list("Test.App");
    auto backend = std::make_unique<FreedesktopJumpListBackend>(dir.Path("data"), std::vector<std::string>{"player"});
    const std::string xbel = backend->GetPath();
    list.SetBackend(std::move(backend));
    FileSaveLists lists(player.Get(), savescan::g_user);
    FillRecentSaves(&list, lists);
    std::vector<std::string> titles, arguments;
    for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) {
        titles.push_back(item.title);
        arguments.push_back(item.arguments);
    }
    const std::vector<std::string> expectedTitles{" 01/01 09:05", "03:「third」 01/01 09:04", "02: 01/01 09:03",
                                                  "01:「first」 01/01 09:02", " 01/01 09:01"};
    EXPECT_EQ(titles, expectedTitles);
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"load:a00" + autos + "\\auto20110101.sav", "load:q 3" + quick + "\\qsave03.sav",
                                        "load:q 2" + quick + "\\qsave02.sav", "load:q 1" + quick + "\\qsave01.sav",
                                        "load:n00" + saves + "\\save201101010901000.sav"}));
    list.Commit();

    const GLibList read(xbel);
    ASSERT_EQ(read.refused, "") << ReadFile(xbel);
    const std::vector<std::string> uris{"file://" + autos + "/auto20110101.sav", "file://" + quick + "/qsave03.sav",
                                        "file://" + quick + "/qsave02.sav", "file://" + quick + "/qsave01.sav",
                                        "file://" + saves + "/save201101010901000.sav"};
    ASSERT_EQ(read.Ordered(), uris) << ReadFile(xbel);
    for (size_t i = 0; i < uris.size(); ++i)
        EXPECT_EQ(read.Title(uris[i]), platform::Cp932ToUtf8(expectedTitles[i])) << uris[i];
}

// The recent saves are built again after every save: the saves that did not change since
// the last time are not read again (a folder may hold thousands of automatic saves), and
// one that did change is read again, with its new title.
TEST_F(DesktopTaskListOfSaves, AListBuiltAgainReadsOnlyTheSavesThatChanged) {
    constexpr int32_t kSaves = 40;
    // The saves are given their times after they are written, which sets their change
    // times to now: the list is built as it is some seconds later, once they have settled.
    struct Later {
        Later() {
            platform::SetFileTimeSource([] {
                const uint64_t unixTicks = uint64_t(std::time(nullptr)) * 10000000ull;
                return unixTicks + 11644473600ull * 10000000ull + 10 * 10000000ull;
            });
        }
        ~Later() { platform::SetFileTimeSource(nullptr); }
    } later;
    const std::string autos = Folder("AUTOSAVE");
    const time_t t = savescan::kNewYear2011;
    const auto path = [&](int32_t i) { return autos + "/auto201101010" + std::to_string(1000 + i) + ".sav"; };
    for (int32_t i = 0; i < kSaves - 1; ++i)
        WriteSave(path(i), ("story " + std::to_string(i)).c_str(), t + 60 * i, "autosave");
    WriteSave(path(kSaves - 1), "第一章", t + 60 * (kSaves - 1), "autosave");
    const auto titles = [&] {
        AvgJumpList list("Test.App");
        FileSaveLists lists(player.Get(), savescan::g_user);
        FillRecentSaves(&list, lists);
        std::vector<std::string> out;
        for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) out.push_back(item.title);
        return out;
    };
    const auto bytesRead = qlibtest::BytesReadSoFar;
    uint64_t before = bytesRead();
    const std::vector<std::string> first = titles();
    const uint64_t firstRead = bytesRead() - before;
    ASSERT_EQ(first.size(), size_t(kSaves));
    EXPECT_EQ(first.front(), "「第一章」 01/01 09:39");
    EXPECT_GE(firstRead, uint64_t(kSaves) * saverecord::kHeaderSize);

    before = bytesRead();
    EXPECT_EQ(titles(), first);
    const uint64_t againRead = bytesRead() - before;
    EXPECT_LT(againRead, uint64_t(saverecord::kHeaderSize)) << "the list read " << againRead << " bytes again";

    // A save renamed as the save screen renames it: written again with its old times, to
    // the nanosecond, and a title of the same length, so of the same size. It is read
    // again, with its new title.
    platform::FileInfo old, renamed;
    ASSERT_TRUE(platform::GetFileInfo(path(39), &old));
    IQCDBNode* info = nullptr;
    ASSERT_EQ(player->ReadSaveInfoFile(path(39).c_str(), nullptr, nullptr, &info), QLIB_S_OK);
    ref_ptr<IQCDBNode> tree(info);
    info->Release();
    tree->CreateString(treepath::kGameName)->Set("第二章");
    ASSERT_EQ(player->RewriteSaveInfo(path(39).c_str(), tree.Get()), QLIB_S_OK);
    ASSERT_TRUE(platform::GetFileInfo(path(39), &renamed));
    ASSERT_EQ(renamed.size, old.size);
    ASSERT_EQ(renamed.writeTime.seconds, old.writeTime.seconds);
    ASSERT_EQ(renamed.writeTime.nanoseconds, old.writeTime.nanoseconds);
    ASSERT_EQ(renamed.permissions, old.permissions);
    const std::vector<std::string> changed = titles();
    ASSERT_EQ(changed.size(), size_t(kSaves));
    EXPECT_EQ(changed.front(), "「第二章」 01/01 09:39");

    // The same for a save whose information is damaged in place, its times set back: it
    // is listed without a title.
    std::string bytes = savetest::ReadFileBytes(path(39));
    const size_t type = saverecord::kHeaderSize + 16 + 24 + 12;  // a record's type word
    ASSERT_GT(bytes.size(), type);
    bytes[type] = char(bytes[type] ^ 0x40);
    sctest::WriteFile(path(39), bytes);
    ASSERT_TRUE(platform::SetFileTimes(path(39), old.accessTime, old.writeTime));
    const std::vector<std::string> damaged = titles();
    ASSERT_EQ(damaged.size(), size_t(kSaves));
    EXPECT_EQ(damaged.front(), " 01/01 09:39");
}

// A save whose header declares a section larger than a save of the game holds (its bytes
// there: the record's own, then a hole) is one the load screen lists as unreadable, and
// so is a link in a save's place: the desktop does not offer them either, whichever
// section it is and however little past the limit. The whole saves beside them are
// offered, and so is one whose optional backlog trailer is over its limit (a load leaves
// that out).
TEST_F(DesktopTaskListOfSaves, SavesWithSectionsLargerThanASaveHoldsAndLinksAreNotOffered) {
    const std::string quick = Folder("QUICKSAVE");
    const time_t t = savescan::kNewYear2011;
    WriteSave(quick + "/qsave01.sav", "whole", t);
    const std::string record = savetest::ReadFileBytes(quick + "/qsave01.sav");
    const struct {
        uint32_t offset, size;
    } cases[] = {
        {saverecord::kInfoSizeOffset, inputlimit::kSaveInfoBytes + 1},
        {saverecord::kStoredBodySizeOffset, inputlimit::kSaveBodyBytes + 1},
        {saverecord::kBodySizeOffset, inputlimit::kSaveBodyBytes + 1},
        {saverecord::kInfoSizeOffset, 200u << 20},
    };
    int32_t slot = 2;
    for (const auto& c : cases) {
        const std::string path = quick + "/" + QuickSaveFileName(slot - 1);
        saverecord::SaveRecordHeader header;
        std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
        header.SetU32(c.offset, c.size);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.bytes), saverecord::kHeaderSize);
        out.write(record.data() + saverecord::kHeaderSize, std::streamsize(record.size() - saverecord::kHeaderSize));
        out.seekp(std::streamoff(record.size() + c.size));
        out.put('\0');
        out.close();
        ASSERT_TRUE(out.good()) << path;
        SetTime(path, t + 60 * slot);
        ++slot;
    }
    // A trailer of backlog pages declaring 64 MiB + 1 after the whole record, its bytes
    // there (a hole).
    {
        const std::string path = quick + "/" + QuickSaveFileName(slot - 1);
        constexpr uint32_t kTrailer = inputlimit::kSaveTrailerBytes + 1;
        const char length[4] = {char(kTrailer & 0xFF), char(kTrailer >> 8 & 0xFF), char(kTrailer >> 16 & 0xFF),
                                char(kTrailer >> 24 & 0xFF)};
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(record.data(), std::streamsize(record.size()));
        out.write(length, 4);
        out.seekp(std::streamoff(record.size() + 4 + kTrailer - 1));
        out.put('\0');
        out.close();
        ASSERT_TRUE(out.good()) << path;
        SetTime(path, t + 60 * slot);
    }
    WriteSave(quick + "/qsave10.sav", "also whole", t + 600);
    // A link in a save's place leads to a whole save, newer than all: never followed.
    WriteSave(dir.Path("elsewhere.sav"), "elsewhere", t + 900);
    std::filesystem::create_symlink(dir.Path("elsewhere.sav"), quick + "/qsave09.sav");

    AvgJumpList list("Test.App");
    FileSaveLists lists(player.Get(), savescan::g_user);
    FillRecentSaves(&list, lists);
    std::vector<std::string> arguments;
    for (const JumpListItem& item : list.GetItems(kJumpListRecentSaves)) arguments.push_back(item.arguments);
    // The save whose backlog trailer is over its limit loads without it: offered.
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"load:q10" + quick + "\\qsave10.sav", "load:q 6" + quick + "\\qsave06.sav",
                                        "load:q 1" + quick + "\\qsave01.sav"}));
}

}  // namespace
