#include "platform/recent_files.h"

#include <glib.h>

#include <algorithm>
#include <set>

namespace platform {

namespace {

// Frees what GLib hands over, whatever the path out of a scope.
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct GStrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GDateTimeFree {
    void operator()(GDateTime* t) const { g_date_time_unref(t); }
};
using GText = std::unique_ptr<gchar, GFree>;
using GTexts = std::unique_ptr<gchar*, GStrvFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GTime = std::unique_ptr<GDateTime, GDateTimeFree>;

std::vector<std::string> Strings(gchar** texts, gsize count) {
    GTexts owned(texts);
    std::vector<std::string> out;
    for (gsize i = 0; texts && i < count; ++i) out.emplace_back(texts[i]);
    return out;
}

std::string Escaped(const gchar* text) {
    GText escaped(g_markup_escape_text(text, -1));
    return escaped.get();
}

// A copy of an XBEL text with every bookmark of a file already named left out, made by
// the reader the bookmark list uses, so that comments, CDATA and processing instructions
// pass as they are and a tag inside one of them is never taken for a bookmark.
class DuplicateFilter {
public:
    // False when the text does not parse.
    bool Filter(std::string_view text) {
        static const GMarkupParser kParser = {&DuplicateFilter::Start, &DuplicateFilter::End, &DuplicateFilter::Text,
                                              &DuplicateFilter::Passthrough, nullptr};
        GMarkupParseContext* context = g_markup_parse_context_new(&kParser, GMarkupParseFlags(0), this, nullptr);
        const bool parsed = g_markup_parse_context_parse(context, text.data(), gssize(text.size()), nullptr) &&
                            g_markup_parse_context_end_parse(context, nullptr);
        g_markup_parse_context_free(context);
        return parsed;
    }

    std::string out;
    std::vector<std::string> left;

private:
    static DuplicateFilter* Self(gpointer data) { return static_cast<DuplicateFilter*>(data); }

    static void Start(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values, gpointer data,
                      GError**) {
        DuplicateFilter* self = Self(data);
        if (self->m_skipDepth > 0) {
            ++self->m_skipDepth;
            return;
        }
        if (g_strcmp0(name, "bookmark") == 0) {
            for (size_t i = 0; names[i]; ++i) {
                if (g_strcmp0(names[i], "href") != 0) continue;
                if (!self->m_seen.insert(values[i]).second) {
                    self->left.emplace_back(values[i]);
                    self->m_skipDepth = 1;
                    return;
                }
            }
        }
        self->out += std::string("<") + name;
        for (size_t i = 0; names[i]; ++i) self->out += std::string(" ") + names[i] + "=\"" + Escaped(values[i]) + "\"";
        self->out += ">";
    }
    static void End(GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
        DuplicateFilter* self = Self(data);
        if (self->m_skipDepth > 0) {
            --self->m_skipDepth;
            return;
        }
        self->out += std::string("</") + name + ">";
    }
    static void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        DuplicateFilter* self = Self(data);
        if (self->m_skipDepth > 0) return;
        GText escaped(g_markup_escape_text(text, gssize(length)));
        self->out += escaped.get();
    }
    static void Passthrough(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        DuplicateFilter* self = Self(data);
        if (self->m_skipDepth == 0) self->out.append(text, length);
    }

    std::set<std::string> m_seen;
    int m_skipDepth = 0;
};

}  // namespace

struct RecentFileList::Impl {
    Impl() : file(g_bookmark_file_new()) {}
    ~Impl() { g_bookmark_file_free(file); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Clear() {
        g_bookmark_file_free(file);
        file = g_bookmark_file_new();
    }
    // Replaces the list with the one in text; the reader's reason when it refuses it
    // (the list is then empty).
    bool Load(std::string_view text, std::string* error) {
        Clear();
        GError* raw = nullptr;
        if (g_bookmark_file_load_from_data(file, text.data(), text.size(), &raw)) return true;
        const GErrorPtr failure(raw);
        *error = failure && failure->message ? failure->message : "refused without a reason";
        Clear();
        return false;
    }

    GBookmarkFile* file;
};

RecentFileList::RecentFileList() : m_impl(std::make_unique<Impl>()) {}
RecentFileList::~RecentFileList() = default;

RecentFileList::ReadResult RecentFileList::Read(std::string_view text) {
    ReadResult result;
    if (std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isspace(c); })) {
        m_impl->Clear();
        result.read = true;
        return result;
    }
    result.read = m_impl->Load(text, &result.error);
    if (!result.read) {
        // The reader refuses a list that names a file twice, which only a writer that
        // broke it can have made: the first bookmark of each file stays.
        DuplicateFilter filter;
        std::string second;
        if (filter.Filter(text) && !filter.left.empty() && m_impl->Load(filter.out, &second)) {
            result.read = true;
            result.error.clear();
            result.namedTwice = std::move(filter.left);
        }
    }
    // The format has no room for a bookmark without an application: its writer would
    // leave it out with a warning of its own.
    for (const std::string& uri : Uris()) {
        if (!Applications(uri).empty()) continue;
        Remove(uri);
        result.withoutApplication.push_back(uri);
    }
    return result;
}

std::vector<std::string> RecentFileList::Uris() const {
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(m_impl->file, &count);
    return Strings(uris, count);
}

std::vector<std::string> RecentFileList::Applications(const std::string& uri) const {
    gsize count = 0;
    gchar** names = g_bookmark_file_get_applications(m_impl->file, uri.c_str(), &count, nullptr);
    return Strings(names, count);
}

bool RecentFileList::Has(const std::string& uri) const { return g_bookmark_file_has_item(m_impl->file, uri.c_str()); }

void RecentFileList::Remove(const std::string& uri) { g_bookmark_file_remove_item(m_impl->file, uri.c_str(), nullptr); }

bool RecentFileList::Add(const RecentFileUse& use) {
    if (use.uri.empty() || Has(use.uri) || use.application.empty()) return false;
    GBookmarkFile* file = m_impl->file;
    const GTime when(g_date_time_new_from_unix_utc(use.unixTime));
    if (!when) return false;
    g_bookmark_file_set_title(file, use.uri.c_str(), use.title.c_str());
    if (!use.mimeType.empty()) g_bookmark_file_set_mime_type(file, use.uri.c_str(), use.mimeType.c_str());
    if (!g_bookmark_file_set_application_info(file, use.uri.c_str(), use.application.c_str(), use.exec.c_str(), 1,
                                              when.get(), nullptr)) {
        Remove(use.uri);
        return false;
    }
    g_bookmark_file_set_added_date_time(file, use.uri.c_str(), when.get());
    g_bookmark_file_set_visited_date_time(file, use.uri.c_str(), when.get());
    g_bookmark_file_set_modified_date_time(file, use.uri.c_str(), when.get());
    return true;
}

std::string RecentFileList::Text() const {
    gsize length = 0;
    const GText text(g_bookmark_file_to_data(m_impl->file, &length, nullptr));
    return text ? std::string(text.get(), length) : std::string();
}

}  // namespace platform
