// The desktop's list of recently used files (freedesktop.org desktop bookmarks: an XBEL
// text such as $XDG_DATA_HOME/recently-used.xbel), read and written by GLib's own
// implementation of the format, the one every GTK program's recent-files menu and file
// chooser use, so that whatever this list writes reads back in those programs as they
// wrote it (comments, CDATA and unknown parts of the text are the reader's business,
// never searched as text here). Texts are UTF-8; files are named by URI. Reading and
// writing the file itself (size limits, atomic replacement) is the caller's. One object
// is used by one thread at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One program's use of one file, as a bookmark records it.
struct RecentFileUse {
    std::string uri;
    std::string title;
    std::string mimeType;
    std::string application;  // the program's name in the list
    // The program's command line (the list stores it quoted): readers replace "%u" with
    // the file's URI and "%%" with "%" before they split it as a shell would.
    std::string exec;
    int64_t unixTime = 0;  // when the file was added, changed and used (seconds since 1970, UTC)
};

class RecentFileList {
public:
    RecentFileList();
    ~RecentFileList();
    RecentFileList(const RecentFileList&) = delete;
    RecentFileList& operator=(const RecentFileList&) = delete;

    struct ReadResult {
        bool read = false;
        std::string error;  // the reader's reason when it refused the text
        // Bookmarks the list read leaves out: the second and later of one file (the
        // desktop's reader refuses a whole list that names a file twice), and those that
        // name no application (which the format cannot write).
        std::vector<std::string> namedTwice;
        std::vector<std::string> withoutApplication;
    };
    // Replaces the list with the one in text; an empty text is an empty list. A text the
    // desktop's reader refuses leaves the list empty and is told in the result.
    ReadResult Read(std::string_view text);

    // The files the list names, in its order.
    std::vector<std::string> Uris() const;
    // The names of the applications a bookmark names (none for a file not listed).
    std::vector<std::string> Applications(const std::string& uri) const;
    bool Has(const std::string& uri) const;
    void Remove(const std::string& uri);
    // Adds a bookmark at the end of the list. False, with nothing changed, when the list
    // names the file already or the reader would refuse the bookmark.
    bool Add(const RecentFileUse& use);

    // The list as an XBEL text.
    std::string Text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
