/*
 * Turns an engine path into an open stream, whether the data is a loose file or an entry in an
 * archive. Open cleans the path and refuses foreign or climbing ones, then Walk takes it apart
 * component by component, matching each with the disk. Mounted targets may replace the first
 * component; a file met before the path ends is opened as an archive, cached, and asked for the
 * rest. Mounts, the cache pointer and the set of reported entries are guarded by m_lock, which is
 * not held across a walk.
 */
#include "storage/stream_mng.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/sjis.h"
#include "platform/file_info.h"
#include "platform/folder_list.h"
#include "platform/text_encoding.h"
#include "storage/archive_creator.h"
#include "storage/host_path.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Meant for UTF-8 host names, where bytes of a multi-byte character are never ASCII letters. In
// CP932 a trail byte can look like 'a' to 'z' and would be damaged.
std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Looks one component up below an engine-form folder path that exists as written
// (empty for the current folder, or ending in '/'). On success *actual is the
// component's name as it is on disk (engine form).
bool LookupComponent(const std::string& parent, const std::string& name, std::string* actual, bool* isFolder) {
    platform::FileInfo info;
    // The name as written wins, so the folder is listed only when this direct lookup fails.
    if (platform::GetFileInfo(QLibHostPath((parent + name).c_str()), &info)) {
        *actual = name;
        *isFolder = info.isFolder;
        return true;
    }
    // Not as written: look for a name that differs only in the case of ASCII letters.
    const std::string hostParent = parent.empty() ? std::string(".") : QLibHostPath(parent.c_str());
    // Folded after conversion to the host form, so that it compares with the entries as the folder
    // lists them.
    const std::string wanted = FoldAscii(QLibHostPath(name.c_str()));
    platform::FolderList list;
    if (!list.Open(hostParent)) return false;
    std::string best;
    std::string entry;
    while (list.Next(&entry)) {
        // Listing order is not relied on: if both "Data" and "DATA" match "data", the bytewise
        // smaller "DATA" is taken.
        if (FoldAscii(entry) == wanted && (best.empty() || entry < best)) best = entry;  // stable choice
    }
    list.Close();
    if (best.empty()) return false;
    std::string engineName = platform::Utf8ToCp932(best);
    // Looked up again through the converted name, because a host name that does not survive the
    // trip to CP932 and back could not be opened by later code.
    if (!platform::GetFileInfo(QLibHostPath((parent + engineName).c_str()), &info)) return false;
    *actual = engineName;
    *isFolder = info.isFolder;
    return true;
}

// True for a path that has no meaning here: a network path ("//server") or one that
// starts with a drive letter ("C:").
bool IsForeignPath(const std::string& normalised) {
    // Relies on NormalizePath, which turns '\' into '/' and keeps a double separator only at the
    // very start.
    if (normalised.size() >= 2 && normalised[0] == '/' && normalised[1] == '/') return true;
    if (normalised.size() >= 2 && normalised[1] == ':' &&
        ((normalised[0] >= 'A' && normalised[0] <= 'Z') || (normalised[0] >= 'a' && normalised[0] <= 'z')))
        return true;
    return false;
}

// True when a component of a normalised path is "..". A '/' (0x2F) or '.' (0x2E) is
// never the trail byte of a double-byte character, so the path splits on '/' alone.
bool HasParentComponent(const std::string& normalised) {
    size_t begin = 0;
    // Whole components are compared, so "a..b" and "..." pass. In "a/../b" the second round
    // compares positions 2 to 3 and finds "..". The <= lets begin equal the size after a trailing
    // '/', where the component is empty.
    while (begin <= normalised.size()) {
        size_t end = normalised.find('/', begin);
        if (end == std::string::npos) end = normalised.size();
        if (normalised.compare(begin, end - begin, "..") == 0) return true;
        begin = end + 1;
    }
    return false;
}

// Paths given to Open may come from game data: besides foreign paths, a ".." that
// would climb out of the folder or archive the path starts in is refused.
bool IsRefusedPath(const std::string& normalised) {
    return IsForeignPath(normalised) || HasParentComponent(normalised);
}

// An entry of an archive as messages name it.
std::string ArchiveEntryName(const std::string& archive, const std::string& entry) {
    return "ゲームデータ(" + archive + ")の" + entry;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path helpers

void NormalizePath(std::string& path) {
    // Turns '\' into '/' and runs of separators into one, except for a double one at the start:
    // "a\\b//c" gives "a/b/c", while "\\srv\x" gives "//srv/x" and is still recognisable as a
    // network path.
    if (path.empty()) return;
    const std::string given = path;
    std::string out;
    out.reserve(given.size());
    const size_t n = given.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = given[i];
        // A trail byte can be 0x5C, the code of '\', so both bytes of a character are copied
        // together and never tested as separators.
        if (sjis::IsLeadByte(c)) {
            out += c;
            if (i + 1 >= n) {
                QLibTrace("パス名に異常 %s", given.c_str());
                break;
            }
            out += given[++i];
            continue;
        }
        if (IsSeparator(c)) {
            if (i == 0 && i + 1 < n && IsSeparator(given[i + 1])) {
                out += "//";
                ++i;
                continue;
            }
            if (out.empty() || out.back() != '/') out += '/';
            continue;
        }
        out += c;
    }
    path = out;
}

// Moves the first component, with its separator, from rest to head. "a/b" gives head "a/" and rest
// "b", then head "b" and an empty rest, then false. A missing final '/' in head is how callers
// recognise the last name.
bool SplitPathHead(std::string& rest, std::string& head) {
    head.clear();
    if (rest.empty()) return false;
    const size_t n = rest.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = rest[i];
        if (sjis::IsLeadByte(c)) {
            head += c;
            if (i + 1 >= n) {
                QLibTrace("パス名に異常 %s", rest.c_str());
                rest.clear();
                return true;
            }
            head += rest[++i];
            continue;
        }
        if (IsSeparator(c)) {
            // A leading double separator stays part of the first head, so "//srv/x" splits into
            // "//srv/" and "x".
            if (i == 0 && i + 1 < n && IsSeparator(rest[i + 1])) {
                head += "//";
                ++i;
                continue;
            }
            head += '/';
            rest.erase(0, i + 1);
            return true;
        }
        head += c;
    }
    rest.clear();
    return true;
}

// Resolves a path on disk only, without mounts or archives, and returns it with the names found
// there. Fails on an empty path and on the first missing component. Either output may be null.
bool FindDiskPath(const std::string& enginePath, std::string* actual, bool* isFolder) {
    std::string rest = enginePath;
    NormalizePath(rest);
    std::string resolved, head;
    bool folder = true;
    bool any = false;
    while (SplitPathHead(rest, head)) {
        bool sep = !head.empty() && head.back() == '/';
        if (sep) head.pop_back();
        if (head.empty() && !any) {
            resolved += '/';  // the root of an absolute path
            any = true;
            continue;
        }
        std::string name;
        if (!LookupComponent(resolved, head, &name, &folder)) return false;
        resolved += name;
        if (sep) {
            // Something follows the separator or is expected to, so a plain file here ends the
            // search: "a.txt/" fails.
            if (!folder) return false;
            resolved += '/';
        }
        any = true;
    }
    if (!any) return false;
    if (actual) *actual = resolved;
    if (isFolder) *isFolder = folder;
    return true;
}

// ---------------------------------------------------------------------------
// QLibStreamMng

IQIfCash1* QLibStreamMng::GetArchiveCache() {
    // Creates the cache on first use. The pointer returned carries no reference of its own;
    // m_cache keeps the object alive.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_cache) {
        m_cache = CreateEngineObject<IQIfCash1, QLibIfCash>();
        m_cache->SetLimitAndTrim(kArchiveCacheLimit);
    }
    return m_cache.Get();
}

HRESULT QLibStreamMng::OpenStream(const char* path, IQStream** out) {
    return (Open(path, out, true) & kStreamOpenFile) ? QLIB_S_OK : QLIB_E_FAIL;
}

uint32_t QLibStreamMng::Probe(const char* path) { return Open(path, nullptr, true); }

// Replaces the targets of a folder, where AddMount appends one.
HRESULT QLibStreamMng::SetMount(const char* folder, const char* target) {
    {
        // The lock ends with this block because AddMount takes the same mutex, which cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_lock);
        std::string f = folder ? folder : "";
        NormalizePath(f);
        m_mounts[f].clear();
    }
    return AddMount(folder, target);
}

// Walk asks for a mount by the first component with its separator removed, so folder is given as
// "data", not "data/". A null folder counts as the empty name, which Walk asks for when a path
// begins with '/'.
HRESULT QLibStreamMng::AddMount(const char* folder, const char* target) {
    std::string f = folder ? folder : "";
    // The added '/' lets WalkMount simply join target and rest; normalising folds it with one
    // already there, so "pack" and "pack/" both give "pack/".
    std::string t = std::string(target ? target : "") + "/";
    NormalizePath(f);
    NormalizePath(t);
    std::lock_guard<std::mutex> lock(m_lock);
    m_mounts[f].push_back(t);
    return QLIB_S_OK;
}

// Returns a copy, so WalkMount can go through the targets without holding the lock.
std::vector<std::string> QLibStreamMng::GetMounts(const char* folder) {
    std::string f = folder ? folder : "";
    NormalizePath(f);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_mounts.find(f);
    return it == m_mounts.end() ? std::vector<std::string>() : it->second;
}

HRESULT QLibStreamMng::OpenArchive(const char* path, IQArchive** out) {
    if (!out) return QLIB_E_FAIL;
    ref_ptr<IQStream> stream;
    if (QLibFailed(OpenStream(path, reinterpret_cast<IQStream**>(stream.OutPtr())))) return QLIB_E_FAIL;
    ref_ptr<IQArchive> archive = CreateEngineObject<IQArchive, QLibArchive>();
    if (!archive || QLibFailed(archive->Open(stream.Get()))) return QLIB_E_FAIL;
    // The caller receives this reference; the local pointer drops its own on return.
    archive->AddRef();
    *out = archive.Get();
    return QLIB_S_OK;
}

uint32_t QLibStreamMng::Open(const char* path, IQStream** out, bool useMounts) {
    return OpenFrom(path, out, useMounts, nullptr);
}

// Really opens the source to find out where it lies, then lets the stream go. The text can be
// filled even if the open fails, since Walk sets it before trying.
std::string QLibStreamMng::DescribeSource(const char* path) {
    std::string where;
    ref_ptr<IQStream> stream;
    OpenFrom(path, reinterpret_cast<IQStream**>(stream.OutPtr()), true, &where);
    return where;
}

uint32_t QLibStreamMng::OpenFrom(const char* path, IQStream** out, bool useMounts, std::string* where) {
    if (!path) return kStreamOpenNothing;
    GetArchiveCache();
    // Only the text after the last '|' counts (a '|' that is a trail byte is text).
    std::string copy;
    // "a|b|c" leaves "c". Cutting comes before the refusal check, so the check sees exactly the
    // path that is walked.
    for (const char* p = path; *p; ++p) {
        if (sjis::IsLeadByte(*p)) {
            copy += *p;
            if (!p[1]) break;
            copy += *++p;
            continue;
        }
        if (*p == '|')
            copy.clear();
        else
            copy += *p;
    }
    NormalizePath(copy);
    if (IsRefusedPath(copy)) return kStreamOpenNothing;
    return Walk(copy, out, useMounts, where);
}

// Returns false only when the folder has no mount, which tells Walk to go on with the disk.
// Otherwise the answer is final and stands in *result, even if no target had the file.
bool QLibStreamMng::WalkMount(const std::string& folder, const std::string& rest, IQStream** out, uint32_t* result,
                              std::string* where) {
    std::vector<std::string> targets = GetMounts(folder.c_str());
    if (targets.empty()) return false;
    // A mounted name hides a disk folder of the same name: the disk is not tried.
    *result = kStreamOpenNothing;
    // Targets are tried in the order they were added, and the first that yields a file wins.
    for (const std::string& t : targets) {
        // The target is the program's own (it may climb with ".."); the rest below it
        // was checked in Open.
        std::string target = t + rest;
        if (IsForeignPath(target)) continue;
        // Mounts are switched off for the target, so a mount cannot lead into another or back to
        // itself.
        uint32_t r = Walk(target, out, false, where);
        if (r & kStreamOpenFile) {
            *result = r;
            break;
        }
    }
    return true;
}

// Called after an entry failed to open. A name the archive does not list is merely missing and
// stays silent; a listed one is reported as damaged.
void QLibStreamMng::ReportDamagedEntry(IQArchive* archive, const std::string& file, const std::string& name) {
    auto* reader = dynamic_cast<QLibArchive*>(archive);
    if (!reader || !reader->FindEntry(name.c_str(), nullptr)) return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // insert tells whether the pair is new, so repeated attempts on one entry log a single
        // line. The block ends before the message is printed, keeping the log call outside the
        // lock.
        if (!m_damagedReported.insert(file + '|' + name).second) return;
    }
    QLibSystemLog().Printf("%sが壊れているため読み込めません。", ArchiveEntryName(file, name).c_str());
}

// disk collects the part already matched and rest holds what is still to come. On failure *out is
// left as it was, so callers set it to null beforehand.
uint32_t QLibStreamMng::Walk(std::string rest, IQStream** out, bool useMounts, std::string* where) {
    std::string disk;
    std::string head;
    bool first = true;
    while (SplitPathHead(rest, head)) {
        // A trail byte is never '/', so this is a separator.
        const bool hadSep = !head.empty() && head.back() == '/';
        if (hadSep) head.pop_back();

        // Only a first component followed by a separator can be a mount; a bare "title.txt" goes
        // straight to the disk.
        if (useMounts && first && hadSep) {
            uint32_t r = kStreamOpenNothing;
            if (WalkMount(head, rest, out, &r, where)) return r;
        }
        first = false;

        if (head.empty()) {  // the root of an absolute path
            disk += '/';
            continue;
        }
        std::string name;
        bool isFolder = false;
        if (!LookupComponent(disk, head, &name, &isFolder)) {
            // A missing component is walked through like a folder; the failure shows
            // only at the end.
            disk += head;
            disk += '/';
            continue;
        }
        if (isFolder && hadSep) {
            disk += name;
            disk += '/';
            continue;
        }
        disk += name;
        if (isFolder) return kStreamOpenNothing;  // a folder cannot be opened as a file

        // The path ends at this file, so it is opened directly. With "data.arc/img/a.png" the test
        // fails at "data.arc", and the code below looks for "img/a.png" inside it.
        if (!hadSep && rest.empty()) {
            // Set before the open, so that a message can name a file that exists but cannot be
            // read.
            if (where) *where = disk;
            ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
            if (!file->Open(disk.c_str(), "rb")) return kStreamOpenNothing;
            if (out) {
                file->AddRef();
                *out = file.Get();
            }
            return kStreamOpenFile;
        }

        // The file is an archive and the rest is one name inside it.
        if (where) *where = ArchiveEntryName(disk, rest);
        IQIfCash1* cache = GetArchiveCache();
        ref_ptr<IQArchive> archive;
        {
            IUnknown* found = nullptr;
            // The key is the path as resolved, so a name matched by folding case is cached under
            // its spelling on disk.
            if (cache->Lookup(disk.c_str(), &found) == QLIB_S_OK && found) {
                archive.Reset(static_cast<IQArchive*>(found));
                // Lookup handed over a reference and archive has taken its own, so this one is
                // given back.
                found->Release();
            }
        }
        if (!archive) {
            ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
            if (!file->Open(disk.c_str(), "rb")) return kStreamOpenNothing;
            ref_ptr<IQArchive> opened = CreateEngineObject<IQArchive, QLibArchive>();
            if (!opened || QLibFailed(opened->Open(file.Get()))) return kStreamOpenNothing;
            archive = opened;
            // Reached only after a successful open, so a file that is not a readable archive is
            // not cached and is tried anew next time.
            cache->Register(disk.c_str(), archive.Get(), 1, 5);
        }
        IQStream* entry = nullptr;
        if (QLibFailed(archive->OpenStream(rest.c_str(), &entry))) {
            ReportDamagedEntry(archive.Get(), disk, rest);
            return kStreamOpenNothing;
        }
        // Without out, as from Probe, the entry is opened only to learn that it can be, and is
        // released at once.
        if (out)
            *out = entry;
        else
            entry->Release();
        return kStreamOpenArchive;
    }
    // The path ran out without meeting a file. Missing names also end here, so this result does
    // not prove that the folder exists.
    return kStreamOpenFolder;
}

// Accepts only names that stay below the folder they are joined to. Single dots are refused along
// with "..", while "..." or "a..b" are ordinary names.
bool IsConfinedDataName(const std::string& name) {
    if (name.empty() || IsSeparator(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::string component;
    // Runs one step past the end so that the last component is checked like the others: "img\.."
    // is refused there.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && sjis::IsLeadByte(name[i])) {
            if (i + 1 >= name.size()) return false;  // cut inside a character
            component += name[i];
            component += name[++i];
            continue;
        }
        if (i == name.size() || IsSeparator(name[i])) {
            if (component == "." || component == "..") return false;
            component.clear();
            continue;
        }
        // OpenFrom drops everything before the last '|', so such a name would lose the folder put
        // in front of it. As a trail byte it was already taken as text above.
        if (name[i] == '|') return false;
        component += name[i];
    }
    return true;
}

// An empty string means the name was refused; "save" and "a.dat" give "save/a.dat".
std::string ConfinedDataPath(const char* folder, const std::string& name) {
    if (!IsConfinedDataName(name)) return std::string();
    return std::string(folder ? folder : "") + "/" + name;
}

// Returns a null pointer when there is no manager or the path does not open.
ref_ptr<IQStream> OpenStream(const char* path) {
    ref_ptr<IQStream> stream;
    IQStreamMng* mng = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    if (!mng) return stream;
    IQStream* raw = nullptr;
    if (QLibSucceeded(mng->OpenStream(path, &raw)) && raw) {
        stream.Reset(raw);
        // stream holds its own reference by now, so the one received from the manager is dropped.
        raw->Release();
    }
    return stream;
}

std::string StreamSourceLine(const char* path) {
    IQStreamMng* mng = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    // DescribeSource is called on the concrete class; with another kind of manager the result is
    // empty.
    auto* own = dynamic_cast<QLibStreamMng*>(mng);
    const std::string where = own ? own->DescribeSource(path) : std::string();
    // The line break comes first so the text can be appended to a message as it is; an unknown
    // source adds nothing, not even an empty line.
    return where.empty() ? where : "\n" + where;
}

void RegisterArchiveFactoryRows() {
    // Static, so the rows stay in place after this function returns.
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibIfCash>(4),
        QLibEngineRow<QLibIfCash2>(5),
        QLibEngineRow<QLibIfCash3>(6),
        QLibEngineRow<QLibArchive>(15),
        QLibEngineRow<QLibArchiveCreator110>(16),
        QLibEngineRow<QLibArchiveCreator120>(17),
        QLibEngineRow<QLibStreamMng>(18),
    };
    QLibAddEngineFactoryRows(rows);
}
