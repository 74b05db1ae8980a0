// Page pictures prepared ahead.
//
// A background or event picture that must be fitted to the screen (a Lanczos resample)
// or blurred for zoom mode costs tens to hundreds of milliseconds: made while the
// planes change, it would hold one frame that long. When the page has been read, the
// director loads the pictures its planes name and hands the fit and the blur to its
// picture worker; the plane change steps frames until they are made (ApplyPlanes then
// takes them) and only blocks when there is no application to step. The worker runs
// the same functions as the direct path, so the pictures are the same bytes.
//
// The letterbox band picture of zoom mode is made the same way when a page is in zoom
// mode, once per screen size, and kept.
//
// The worker is one thread with a queue, started with the first page that needs it and
// joined when the director goes. Work of a page that ended is dropped before it starts.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/if_singleton.h"
#include "core/string_util.h"
#include "image/bg_mng.h"
#include "scenario/tree_paths.h"
#include "stage/director.h"
#include "stage/plane_pictures.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

namespace {

// Pictures (or screens) below this many pixels are not worth a trip to the worker.
constexpr int64_t kWorkerMinPixels = 256 * 256;

// One worker thread running queued tasks in order.
class PictureWorker {
public:
    PictureWorker() : m_thread([this] { Run(); }) {}
    ~PictureWorker() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_tasks.clear();
        }
        m_wake.notify_one();
        m_thread.join();
    }
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    void Post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_stopping) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once the rest is built
};

// What the worker makes of one picture: the fitted picture and, when asked for, its
// blurred background.
struct PreparedPictures {
    ref_ptr<IQBg> fitted;
    ref_ptr<IQBg> blurred;
};

}  // namespace

struct QLibScDirector::PrepState {
    // One picture handed to the worker: its source at the screen size, and whether the
    // blur was asked for.
    struct Entry {
        ref_ptr<IQBg> source;
        int32_t width = 0, height = 0;
        bool blur = false;
        std::shared_future<PreparedPictures> result;
        std::shared_ptr<std::atomic<bool>> dropped;
    };

    // Drops every entry; work not yet started is not done.
    void Clear() {
        for (Entry& entry : entries) entry.dropped->store(true);
        entries.clear();
    }

    const Entry* Find(IQBg* source, int32_t width, int32_t height) const {
        for (const Entry& entry : entries)
            if (entry.source.Get() == source && entry.width == width && entry.height == height) return &entry;
        return nullptr;
    }

    std::vector<Entry> entries;
    // The letterbox band picture of zoom mode, the same for every page at a screen size:
    // made once (on the worker when a page brings zoom mode) and kept.
    int32_t bandWidth = 0, bandHeight = 0;
    std::shared_future<ref_ptr<IQBg>> bands;
    std::unique_ptr<PictureWorker> worker;  // last: joined before the entries go
};

void QLibScDirector::PrepStateDeleter::operator()(PrepState* state) const {
    if (!state) return;
    state->Clear();
    state->worker.reset();
    delete state;
}

QLibScDirector::PrepState& QLibScDirector::Prep() {
    if (!m_prepState) m_prepState.reset(new PrepState);
    return *m_prepState;
}

void QLibScDirector::PrepareScreenPicture(IQBg* picture, bool blur) {
    int32_t w = 0, h = 0;
    GetStageScreenSize(&w, &h);
    if (!picture || (!blur && !NeedsScreenFit(picture, w, h))) return;
    // A small picture is made faster than a worker would hand it back: the plane
    // change makes it.
    int32_t pw = 0, ph = 0;
    picture->GetSize(&pw, &ph);
    if (int64_t(std::max(pw, w)) * std::max(ph, h) < kWorkerMinPixels) return;
    PrepState& prep = Prep();
    if (prep.Find(picture, w, h)) return;
    PrepState::Entry entry;
    entry.source = ref_ptr<IQBg>(picture);
    entry.width = w;
    entry.height = h;
    entry.blur = blur;
    entry.dropped = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<std::promise<PreparedPictures>>();
    entry.result = promise->get_future().share();
    if (!prep.worker) prep.worker = std::make_unique<PictureWorker>();
    prep.worker->Post([source = entry.source, w, h, blur, dropped = entry.dropped, promise] {
        PreparedPictures made;
        if (!dropped->load()) {
            made.fitted = FitPictureToScreen(source.Get(), w, h);
            if (blur) made.blurred = MakeFocusOutBg(made.fitted.Get());
        }
        promise->set_value(std::move(made));
    });
    prep.entries.push_back(std::move(entry));
}

void QLibScDirector::PrepareZoomBands() {
    int32_t w = 0, h = 0;
    GetStageScreenSize(&w, &h);
    if (w <= 0 || h <= 0 || int64_t(w) * h < kWorkerMinPixels) return;
    PrepState& prep = Prep();
    if (prep.bands.valid() && prep.bandWidth == w && prep.bandHeight == h) return;
    auto promise = std::make_shared<std::promise<ref_ptr<IQBg>>>();
    prep.bands = promise->get_future().share();
    prep.bandWidth = w;
    prep.bandHeight = h;
    if (!prep.worker) prep.worker = std::make_unique<PictureWorker>();
    prep.worker->Post([w, h, promise] { promise->set_value(MakeZoomBandPicture(w, h)); });
}

ref_ptr<IQBg> QLibScDirector::ZoomBandPicture(int32_t width, int32_t height) {
    if (m_prepState && m_prepState->bands.valid() && m_prepState->bandWidth == width &&
        m_prepState->bandHeight == height)
        if (ref_ptr<IQBg> bands = m_prepState->bands.get()) return bands;
    return MakeZoomBandPicture(width, height);
}

void QLibScDirector::PreparePagePictures(IQCDBNode* page, IQCDBNode* previous) {
    if (m_prepState) m_prepState->Clear();
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    IQCDBNode* plane = page ? page->FindNode("plane") : nullptr;
    if (!table || !plane) return;
    IQCDBNode* before = previous ? previous->FindNode("plane") : nullptr;
    const int32_t cg = ReadCDBLong(plane, treepath::kCgNo);
    const int32_t bg = ReadCDBLong(plane, treepath::kBgNo);
    const int32_t zoom = ReadCDBLong(plane, "zoom/mode");
    if (zoom != 0) PrepareZoomBands();
    // Only pictures that are likely to change: what the plane change does not use is
    // dropped unused, and what it uses unprepared it makes itself.
    if (cg != 0) {
        const std::string postfix = ReadCDBText(plane, "cg/view_postfix");
        if (!before || cg != ReadCDBLong(before, treepath::kCgNo) ||
            postfix != ReadCDBText(before, "cg/view_postfix")) {
            const std::string file = ReadCDBText(table, QLibFormatString("cg/%d/filename", cg).c_str());
            PrepareScreenPicture(PeekPlanePicture(InsertViewPostfix(file, postfix.c_str())).Get(), false);
        }
    } else if (bg != 0) {
        if (!before || bg != ReadCDBLong(before, treepath::kBgNo) || zoom != ReadCDBLong(before, "zoom/mode") ||
            ReadCDBLong(before, treepath::kCgNo) != 0) {
            const std::string file = ReadCDBText(table, QLibFormatString("bg/%d/filename", bg).c_str());
            // A blurred background made earlier is in the picture manager already.
            bool blur = zoom != 0;
            if (blur) {
                IQBgMng* mng = QLibIfSingleton<IQBgMng>::Get(IQBgMng::IID);
                IQBg* raw = nullptr;
                const std::string key = QLibFormatString("boke_bg:%d:%d", bg, zoom);
                if (mng && mng->Lookup(key.c_str(), &raw) == QLIB_S_OK && raw) {
                    raw->Release();
                    blur = false;
                }
            }
            PrepareScreenPicture(PeekPlanePicture(file).Get(), blur);
        }
    }
}

void QLibScDirector::AwaitPagePictures() {
    if (!m_prepState) return;
    // The results are held apart: a frame may run code that prepares again.
    std::vector<std::shared_future<PreparedPictures>> results;
    for (const PrepState::Entry& entry : m_prepState->entries) results.push_back(entry.result);
    const std::shared_future<ref_ptr<IQBg>> bands = m_prepState->bands;
    // Frames go on while the worker makes the pictures; without an application there
    // are no frames to step.
    auto await = [](const auto& result) {
        if (!result.valid()) return;
        while (HasCurrentApp() && result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) WaitFrame();
        result.wait();
    };
    for (const std::shared_future<PreparedPictures>& result : results) await(result);
    await(bands);
}

void QLibScDirector::DropPagePictures() {
    if (m_prepState) m_prepState->Clear();
}

ref_ptr<IQBg> QLibScDirector::ScreenFittedPicture(IQBg* picture, int32_t width, int32_t height) {
    if (m_prepState)
        if (const PrepState::Entry* entry = m_prepState->Find(picture, width, height)) {
            const PreparedPictures& made = entry->result.get();
            if (made.fitted) return made.fitted;
        }
    return FitPictureToScreen(picture, width, height);
}

ref_ptr<IQBg> QLibScDirector::FocusOutPicture(IQBg* fitted) {
    if (m_prepState)
        for (const PrepState::Entry& entry : m_prepState->entries) {
            if (!entry.blur) continue;
            const PreparedPictures& made = entry.result.get();
            if (made.fitted && made.fitted.Get() == fitted) return made.blurred;
        }
    return MakeFocusOutBg(fitted);
}
