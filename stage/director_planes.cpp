// Planes of a page: the comparison with the previous page, the update of the stage
// layers and stands, the fade of the text window, the plane pictures and their
// sprites, the zoom transition and the stand manager hookup. The scene fade of a page
// is in director_scene_fade.cpp.
//
// The sprite factories (CreateBgSprite, CreateCgSprite, CreateStandSprite) hand out a
// new sprite that nobody holds yet: the caller takes it into a ref_ptr.
#include <cmath>
#include <cstring>
#include <set>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/string_util.h"
#include "image/bg_mng.h"
#include "image/stx_file.h"
#include "scenario/tree_paths.h"
#include "shell/scene_fader.h"
#include "sprite/box_sprite.h"
#include "sprite/font.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "sprite/stx_sprite.h"
#include "stage/cross_fade.h"
#include "stage/director.h"
#include "stage/plane_pictures.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

// Cache value of the pictures the planes load and of the blurred backgrounds.
constexpr uint32_t kPlanePictureCache = 5;
// The overlay name of zoom-mode pages: the letterbox bands, not a file.
constexpr const char* kZoomBandOverlay = "#obi";

// Kept behind a pointer whose deleter is defined in this file, because the struct is complete only
// here.
struct QLibScDirector::PlaneState {
    // Holds whole message texts. The shown code does not empty it, so a text stays reported as
    // long as this state lives.
    std::set<std::string> reported;  // problems already reported
    // ShowZoomBands compares this with the layer's current sprite to see that the bands are still
    // up. It must be released when zoom mode ends, and replaced whenever another band sprite goes
    // into "ov".
    ref_ptr<QLibSprite> bands;       // the band picture sprite last put into "ov"
};

void QLibScDirector::PlaneStateDeleter::operator()(PlaneState* state) const { delete state; }

QLibScDirector::PlaneState& QLibScDirector::Planes() {
    if (!m_planeState) m_planeState.reset(new PlaneState);
    return *m_planeState;
}

namespace {

// For the current page: GetNode makes a missing node, so reading also fills in the page. A null
// plane gives a default PlaneInfo.
PlaneInfo ReadPlaneNode(IQCDBNode* plane, const char* path) {
    PlaneInfo info;
    if (plane) ReadPlaneInfo(plane->GetNode(path), &info);
    return info;
}

// The reading twin for the previous page. It uses FindNode, because that page may be a saved one
// and must not gain nodes by being compared.
PlaneInfo PeekPlaneNode(IQCDBNode* plane, const char* path) {
    PlaneInfo info;
    if (plane) ReadPlaneInfo(plane->FindNode(path), &info);
    return info;
}

// The "plane" node of a page (created when missing), or null without a page.
IQCDBNode* PlaneOf(IQCDBNode* page) { return page ? page->GetNode("plane") : nullptr; }

// The "plane" nodes of a page and of the previous page and their zoom modes (-1
// without a previous page). A previous page without a "plane" node has Q null but
// still counts as a previous page: its planes read as empty.
struct PagePlanes {
    // The current page goes through the creating readers, the previous one through the plain
    // readers. The -1 for a missing previous page makes the zoom mode differ from 0 or any
    // positive mode, so a first page takes the "zoom changed" branches.
    PagePlanes(IQCDBNode* page, IQCDBNode* previous)
        : P(PlaneOf(page)),
          Q(previous ? previous->FindNode("plane") : nullptr),
          hasPrevious(previous != nullptr),
          zoom(ReadOrCreateCDBLong(page, "plane/zoom/mode")),
          prevZoom(previous ? ReadCDBLong(previous, "plane/zoom/mode") : -1) {}
    IQCDBNode* P;
    IQCDBNode* Q;
    bool hasPrevious;
    int32_t zoom, prevZoom;
};

// An absent slot stays absent and gives null, which lets ApplyPlanes skip a slot that neither page
// has.
IQCDBNode* StandNodeOf(IQCDBNode* plane, int32_t slot) {
    return plane ? plane->FindNode(QLibFormatString("stand/%d", slot).c_str()) : nullptr;
}

// Whether the event picture changed between the "plane" nodes P and Q (Q null: the
// previous page has none, its items read as 0 and empty).
bool CgChanged(IQCDBNode* P, IQCDBNode* Q, bool hasPrevious) {
    const int32_t cg = ReadOrCreateCDBLong(P, treepath::kCgNo);
    // Without a previous page the answer is true even for picture 0, so a first page is treated as
    // a change.
    if (!hasPrevious || cg != ReadCDBLong(Q, treepath::kCgNo)) return true;
    // Both pages are without an event picture here; placement and postfix of no picture cannot
    // make a difference.
    if (cg == 0) return false;
    return ReadPlaneNode(P, "cg/plane_info") != PeekPlaneNode(Q, "cg/plane_info") ||
           ReadOrCreateCDBText(P, "cg/view_postfix") != ReadCDBText(Q, "cg/view_postfix");
}

bool BgChanged(IQCDBNode* P, IQCDBNode* Q, bool hasPrevious) {
    // While an event picture is shown ApplyPlanes empties the "bg" layer, so the background must
    // be put back afterwards even when its number is the same: background 3, then event picture 5,
    // then background 3 counts as changed.
    if (!hasPrevious || ReadCDBLong(Q, treepath::kCgNo) != 0) return true;
    const int32_t bg = ReadOrCreateCDBLong(P, treepath::kBgNo);
    if (bg != ReadCDBLong(Q, treepath::kBgNo)) return true;
    return bg != 0 && ReadPlaneNode(P, "bg/plane_info") != PeekPlaneNode(Q, "bg/plane_info");
}

// The item holds the whole overlay text, which ParseOverlayText splits into file, place and alpha.
// The same file at another place is therefore a change too.
bool OverlapChanged(IQCDBNode* P, IQCDBNode* Q) {
    return ReadOrCreateCDBText(P, treepath::kOverlapName) != ReadCDBText(Q, treepath::kOverlapName);
}

// A null sprite is passed on and stands for a plane without a picture; a missing layer is ignored.
void HandToLayer(IQScLayer* layer, QLibSprite* sprite, uint32_t time) {
    if (layer) layer->SetSprite(sprite, time);
}

// The default zoom of table row path ("cg/%d" or "bg/%d").
float DefZoomOf(IQCDBNode* table, const std::string& row) {
    IQCDBDataString* text = GetCDBString(table, (row + "/defzoom").c_str());
    return ReadDefZoom(text ? text->Get() : nullptr);
}

}  // namespace

// ---- reports and pictures ----

void QLibScDirector::ReportPlaneProblemOnce(const std::string& text) {
    // insert() reports false in second when the text was there already. The finished text is the
    // key, so the same problem with another file name is still reported.
    if (!Planes().reported.insert(text).second) return;
    ReportError("%s", text.c_str());
}

// The name comes from table rows or from overlay text, so it is checked before it is joined to
// "pic/". Both failures are reported once and give an empty reference; callers have to test for
// it.
ref_ptr<IQBg> QLibScDirector::LoadPlanePicture(const std::string& file) {
    if (!IsConfinedDataName(file)) {
        ReportPlaneProblemOnce(QLibFormatString("画像ファイル名が正しくありません(%s)", file.c_str()));
        return ref_ptr<IQBg>();
    }
    const std::string name = "pic/" + file;
    ref_ptr<IQBg> picture = LoadBg(name.c_str(), kPlanePictureCache);
    if (!picture) ReportPlaneProblemOnce(QLibFormatString("画像ファイルが読み込めません(%s)", name.c_str()));
    return picture;
}

// Uses the same "pic/" name and cache value as LoadPlanePicture. A prepared picture is found again
// by the pointer of its source, so the worker's result is used only if the later load returns the
// same object; otherwise the plane change makes the fit itself.
ref_ptr<IQBg> QLibScDirector::PeekPlanePicture(const std::string& file) {
    if (file.empty() || !IsConfinedDataName(file)) return ref_ptr<IQBg>();
    // What does not load is reported when the planes load it.
    ref_ptr<IQBg> picture;
    IQBgMng* mng = QLibIfSingleton<IQBgMng>::Get(IQBgMng::IID);
    IQBg* raw = nullptr;
    if (mng && QLibSucceeded(mng->LoadQuietly(("pic/" + file).c_str(), &raw, kPlanePictureCache)) && raw) {
        picture.Reset(raw);
        // The smart pointer has its own reference by now, so the one handed out by LoadQuietly is
        // given back. Without this the picture would stay alive for good.
        raw->Release();
    }
    return picture;
}

ref_ptr<IQBg> QLibScDirector::LoadBgPicture(int32_t number) {
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    const std::string key = QLibFormatString("bg/%d", number);
    IQCDBNode* row = table ? table->FindNode(key.c_str()) : nullptr;
    if (!row) {
        // Number 0 means "no background" and may lack a row without a report; any other number
        // without a row is a problem in the table.
        if (number != 0) ReportPlaneProblemOnce(QLibFormatString("画像がテーブルにありません(%s)", key.c_str()));
        return ref_ptr<IQBg>();
    }
    return LoadPlanePicture(ReadOrCreateCDBText(row, "filename"));
}

// The view postfix changes only the file name. The seen flag is stored under "cg/<number>" in the
// global tree, so all views of one picture share it. m_player needs no test at that point, since a
// row was found through it.
ref_ptr<IQBg> QLibScDirector::LoadCgPicture(int32_t number, bool markSeen, const char* postfix) {
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    const std::string key = QLibFormatString("cg/%d", number);
    IQCDBNode* row = table ? table->FindNode(key.c_str()) : nullptr;
    if (!row) {
        if (number != 0) ReportPlaneProblemOnce(QLibFormatString("画像がテーブルにありません(%s)", key.c_str()));
        return ref_ptr<IQBg>();
    }
    ref_ptr<IQBg> picture = LoadPlanePicture(InsertViewPostfix(ReadOrCreateCDBText(row, "filename"), postfix));
    // Only a picture that was shown counts as seen.
    if (markSeen && picture)
        if (IQCDBNode* global = m_player->GetGlobalCDB()) global->GetRoot()->CreateLong(key.c_str())->Set(1);
    return picture;
}

// Returns a sprite even when the picture cannot be loaded; it is then empty, and ApplyPlanes still
// hands it to the layer in place of the old picture.
QLibSprite* QLibScDirector::CreateCgSprite(int32_t number, bool markSeen, const char* postfix) {
    auto* sprite = new QLibSpriteBg;
    ref_ptr<IQBg> picture = LoadCgPicture(number, markSeen, postfix);
    if (picture) {
        int32_t w = 0, h = 0;
        GetStageScreenSize(&w, &h);
        // Waits for the worker if this picture is queued but not finished, which holds the frame.
        // Running AwaitPagePictures first keeps frames going during that time.
        sprite->SetBg(ScreenFittedPicture(picture.Get(), w, h).Get());
    }
    return sprite;
}

// A blur of 0 gives the fitted picture. Any other value gives the blurred one, and that value only
// enters the cache key, not the blur itself. As in CreateCgSprite, a picture that does not load
// gives an empty sprite.
QLibSprite* QLibScDirector::CreateBgSprite(int32_t number, int32_t blur) {
    auto* sprite = new QLibSpriteBg;
    ref_ptr<IQBg> picture = LoadBgPicture(number);
    if (!picture) return sprite;
    int32_t w = 0, h = 0;
    GetStageScreenSize(&w, &h);
    picture = ScreenFittedPicture(picture.Get(), w, h);
    if (blur == 0) {
        sprite->SetBg(picture.Get());
        return sprite;
    }
    // Background 12 in zoom mode 1 gives "boke_bg:12:1". PreparePagePictures builds the same key
    // to find out whether the blur can be skipped, so the two formats must stay alike.
    const std::string key = QLibFormatString("boke_bg:%d:%d", number, blur);
    IQBgMng* mng = QLibIfSingleton<IQBgMng>::Get(IQBgMng::IID);
    IQBg* raw = nullptr;
    if (mng && mng->Lookup(key.c_str(), &raw) == QLIB_S_OK && raw) {
        // AdoptRef takes over the reference that Lookup handed out, so there is no Release here,
        // unlike in PeekPlanePicture.
        ref_ptr<IQBg> cached = AdoptRef(raw);
        sprite->SetBg(cached.Get());
        return sprite;
    }
    // FocusOutPicture finds the worker's blur by the pointer of the fitted picture. It must get
    // the very object ScreenFittedPicture returned, or the blur is computed again here.
    ref_ptr<IQBg> blurred = FocusOutPicture(picture.Get());
    // If no blur could be made, the sharp picture is shown and not registered, so the next call
    // tries again instead of finding the sharp one under the blur key.
    if (!blurred)
        blurred = picture;
    else if (mng)
        mng->Register(key.c_str(), blurred.Get(), kPlanePictureCache);
    sprite->SetBg(blurred.Get());
    return sprite;
}

// Two kinds of failure must be kept apart. No table row, no "stx" item or a refused file name
// gives an empty sprite, which replaces the stand; a file that does not open gives null, and
// ApplyPlanes then leaves the old stand in place.
QLibSprite* QLibScDirector::CreateStandSprite(const char* name, const char* cloth, int32_t face, int32_t zoom,
                                              uint32_t tint) {
    auto* sprite = new QLibStxSprite;
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    const std::string standName = name ? name : "";
    IQCDBNode* row = table ? table->FindNode(("stand/" + standName).c_str()) : nullptr;
    IQCDBDataString* stx = row ? GetCDBString(row, "stx") : nullptr;
    if (!stx) return sprite;
    if (!IsConfinedDataName(stx->Get())) {
        ReportPlaneProblemOnce(QLibFormatString("画像ファイル名が正しくありません(%s)", stx->Get()));
        return sprite;
    }
    const std::string path = std::string("pic/") + stx->Get();
    ref_ptr<QLibStxFile> file(new QLibStxFile);
    // Starts as a failure so that one test covers both cases: without zoom the normal file is
    // opened directly, and with zoom it is the fallback when the close-up file does not open.
    HRESULT opened = QLIB_E_FAIL;
    if (zoom != 0) opened = file->Open(CloseUpStandPath(path).c_str());
    if (QLibFailed(opened)) opened = file->Open(path.c_str());
    if (QLibFailed(opened)) {
        // A plain delete is right here because no ref_ptr has taken the new sprite yet.
        delete sprite;
        ReportPlaneProblemOnce(QLibFormatString("STXファイルがオープンできません(%s)", path.c_str()));
        return nullptr;
    }
    sprite->SetFile(file.Get());
    std::string clothName = cloth ? cloth : "";
    // The cloth name "default" is replaced by the row's own default_cloth; if the row has none,
    // the word itself goes into the face key.
    if (clothName == "default")
        if (IQCDBDataString* fallback = GetCDBString(row, "default_cloth")) clothName = fallback->Get();
    const std::string faceKey = QLibFormatString("stand/%s/face_map/%s/%d", standName.c_str(), clothName.c_str(), face);
    // The face number is not used directly but mapped: cloth "b" and face 3 of stand "a" are
    // looked up at "stand/a/face_map/b/3". Without an entry the sprite has its file but no stand
    // set.
    if (IQCDBDataLong* index = GetCDBLong(table, faceKey.c_str()))
        sprite->SetStand(clothName.c_str(), index->Get(), 0, tint);
    return sprite;
}

// Must run before the stand manager is created: SetStandMng adds the manager to the stage only if
// there is one, and does not try again later.
void QLibScDirector::CreateStageSprite() { m_stage.Reset(new QLibSprite); }

bool QLibScDirector::IsAnyLayerChanging() {
    for (auto& entry : m_layers)
        if (entry.second && entry.second->IsChanging()) return true;
    return false;
}

void QLibScDirector::FinishLayerChanges() {
    for (auto& entry : m_layers)
        if (entry.second && entry.second->IsChanging()) entry.second->FinishChange();
}

// ---- stand manager ----

HRESULT QLibScDirector::SetStandMng(QLibStandMng* standMng) {
    // m_standJob keeps the object alive, while m_standMng gives access to it as a stand manager.
    // The two must always be changed together.
    ref_ptr<QLibJob> hold(standMng);
    m_standJob = hold;
    m_standMng = standMng;
    if (standMng && m_stage) m_stage->AddChild(standMng, 0);
    return QLIB_S_OK;
}

void QLibScDirector::CreateStandMng() {
    ref_ptr<QLibStandMng> standMng(new QLibStandMng(m_player.Get()));
    SetStandMng(standMng.Get());
    standMng->Reset();
}

void QLibScDirector::DropStandMng() {
    // The manager is cleared while it is still held. Then the access pointer goes, so
    // GetStandLayer gives null, and last the job is closed and let go.
    if (m_standMng) m_standMng->Clear();
    m_standMng = nullptr;
    if (m_standJob) m_standJob->Close();
    m_standJob.Release();
}

IQScLayer* QLibScDirector::GetStandLayer(int32_t slot) { return m_standMng ? m_standMng->GetLayer(slot) : nullptr; }

// ---- planes of a page ----

uint32_t QLibScDirector::ComparePlanes(IQCDBNode* page, IQCDBNode* previous) {
    uint32_t mask = 0;
    // Works out the change mask without touching a layer. The page itself may gain missing items,
    // because the readers for the current page create them.
    const PagePlanes planes(page, previous);
    IQCDBNode *P = planes.P, *Q = planes.Q;
    const int32_t zoom = planes.zoom, prevZoom = planes.prevZoom;
    if (!P) return 0;
    IQCDBNode* local = m_player ? m_player->GetLocalCDB() : nullptr;
    IQCDBDataLong* history = local ? GetCDBLong(local, treepath::kSystemHistoryActive) : nullptr;
    // The window is left out of the comparison while the history is active.
    if (m_textWindow && !(history && history->Get() == 1)) {
        const bool hide = ReadOrCreateCDBLong(page, treepath::kPageSettingWindowHide) != 0;
        const bool visible = m_textWindow->IsVisible() != 0;
        // Equal values mean a mismatch: hide and visible both true means it must go, both false
        // means it must appear.
        if (hide == visible) mask |= kPlaneChangeWindow;
    }
    const bool cgChanged = CgChanged(P, Q, planes.hasPrevious);
    if (cgChanged) mask |= kPlaneChangeCg;
    // Under an event picture neither background nor stands are shown, so neither is compared.
    if (ReadOrCreateCDBLong(P, treepath::kCgNo) == 0) {
        if (BgChanged(P, Q, planes.hasPrevious) || zoom != prevZoom) mask |= kPlaneChangeBg;
        bool anyNamed = false;
        if (m_standMng) m_standMng->BeginCompare();
        for (int32_t i = 0; i < 10; ++i) {
            IQCDBNode* node = StandNodeOf(P, i);
            // Empty slots are passed too, as null, so the manager sees all ten between
            // BeginCompare and EndCompare.
            if (m_standMng) m_standMng->CompareStand(i, node);
            if (node) {
                IQCDBDataString* name = GetCDBString(node, "name");
                if (name && name->Get()[0]) anyNamed = true;
            }
        }
        // EndCompare stands first in the condition so that the short circuit cannot skip it and
        // BeginCompare always gets its end. Named stands also count as changed when the event
        // picture did, since they were hidden behind it.
        if ((m_standMng && m_standMng->EndCompare()) || (cgChanged && anyNamed) || zoom != prevZoom)
            mask |= kPlaneChangeStand;
    }
    if (OverlapChanged(P, Q)) mask |= kPlaneChangeOverlap;
    return mask;
}

// Does the comparison again on its own and returns the changes as a mask, without the text window,
// which ShowTextWindow handles. With previous null the background and event picture count as
// changed.
uint32_t QLibScDirector::ApplyPlanes(IQCDBNode* page, IQCDBNode* previous, int32_t time) {
    uint32_t mask = 0;
    const PagePlanes planes(page, previous);
    IQCDBNode *P = planes.P, *Q = planes.Q;
    const int32_t zoom = planes.zoom, prevZoom = planes.prevZoom;
    if (!P) return 0;
    // A negative time would turn into a huge unsigned one, so it becomes 0.
    const uint32_t ms = uint32_t(time < 0 ? 0 : time);
    int32_t W = 0, H = 0;
    GetStageScreenSize(&W, &H);
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    // Zoom-mode pages carry the band overlay. The previous page is left as it was:
    // it may be a saved page that the player keeps.
    if (zoom != 0) P->CreateString(treepath::kOverlapName)->Set(kZoomBandOverlay);

    const int32_t cg = ReadOrCreateCDBLong(P, treepath::kCgNo);
    const bool cgChanged = CgChanged(P, Q, planes.hasPrevious);
    if (cgChanged && cg != 0) {
        const std::string postfix = ReadOrCreateCDBText(P, "cg/view_postfix");
        ref_ptr<QLibSprite> sprite(CreateCgSprite(cg, true, postfix.empty() ? nullptr : postfix.c_str()));
        if (sprite) {
            const PlaneInfo info = ReadPlaneNode(P, "cg/plane_info");
            sprite->SetAlpha(uint8_t(info.alpha));
            FitPlaneSprite(sprite.Get(), info, DefZoomOf(table, QLibFormatString("cg/%d", cg)), true, W, H);
            HandToLayer(GetLayer("cg"), sprite.Get(), ms);
        }
    }
    if (cgChanged) mask |= kPlaneChangeCg;

    // The stands are hidden and their marks cleared, and none is marked on this path, so
    // RemoveUnmarked below finds none to keep.
    if (cg != 0) {
        HandToLayer(GetLayer("bg"), nullptr, ms);
        if (m_standMng) {
            m_standMng->SetHidden(true);
            m_standMng->ClearMarks();
        }
    } else {
        HandToLayer(GetLayer("cg"), nullptr, ms);
        if (BgChanged(P, Q, planes.hasPrevious) || zoom != prevZoom) {
            const int32_t bg = ReadOrCreateCDBLong(P, treepath::kBgNo);
            if (bg == 0) {
                HandToLayer(GetLayer("bg"), nullptr, ms);
            } else {
                ref_ptr<QLibSprite> sprite(CreateBgSprite(bg, zoom));
                if (sprite) {
                    const PlaneInfo info = ReadPlaneNode(P, "bg/plane_info");
                    sprite->SetAlpha(uint8_t(info.alpha));
                    FitPlaneSprite(sprite.Get(), info, DefZoomOf(table, QLibFormatString("bg/%d", bg)), false, W, H);
                    HandToLayer(GetLayer("bg"), sprite.Get(), ms);
                }
            }
            mask |= kPlaneChangeBg;
        }
        if (m_standMng) {
            m_standMng->SetHidden(false);
            m_standMng->ClearMarks();
        }
        bool anyNamed = false;
        for (int32_t i = 0; i < 10; ++i) {
            IQCDBNode* N = StandNodeOf(P, i);
            IQCDBNode* O = StandNodeOf(Q, i);
            if (!N && !O) continue;
            // Stays true when only one of the two pages has the slot. If only the previous page
            // had it, the name is empty: nothing is set, and the stand goes because it is not
            // marked.
            bool changed = true;
            std::string name, cloth;
            int32_t face = 0;
            if (N) {
                // Zoom mode shows slot 0 alone. The other slots keep an empty name here, so their
                // stands are neither set nor marked, and RemoveUnmarked takes them away.
                if (zoom == 0 || i == 0) {
                    name = ReadOrCreateCDBText(N, "name");
                    cloth = ReadOrCreateCDBText(N, "cloth");
                    face = ReadOrCreateCDBLong(N, "face");
                    if (!name.empty()) anyNamed = true;
                }
                if (O) {
                    changed = ReadCDBText(O, "name") != name || ReadCDBText(O, "cloth") != cloth ||
                              ReadCDBLong(O, "face") != face;
                    if (!changed && !name.empty())
                        changed = PeekPlaneNode(O, "plane_info") != ReadPlaneNode(N, "plane_info");
                    // The page comes back from an event picture with the same stands as before.
                    // They were dropped meanwhile, so they must be set again although nothing in
                    // their nodes differs.
                    if (!changed && cgChanged && anyNamed) {
                        changed = true;
                        if (m_standMng) m_standMng->SetMode("scene");
                    }
                }
            }
            if (changed || zoom != prevZoom) {
                if (!name.empty() && m_standMng) {
                    // A stand whose file does not open keeps what it showed.
                    ref_ptr<QLibSprite> sprite(CreateStandSprite(name.c_str(), cloth.c_str(), face, zoom, 0));
                    if (sprite) m_standMng->Set(sprite.Get(), i, ms, N);
                }
                mask |= kPlaneChangeStand;
            }
            // Unchanged stands are marked as well, or RemoveUnmarked would remove them. Marks go
            // by name, not by slot.
            if (!name.empty() && m_standMng) m_standMng->Mark(name.c_str());
        }
    }
    if (m_standMng) m_standMng->RemoveUnmarked();

    // A zoom page got the band name further up, so entering zoom mode shows up here as an overlap
    // change.
    if (OverlapChanged(P, Q)) mask |= kPlaneChangeOverlap;
    const std::string overlay = ReadOrCreateCDBText(P, treepath::kOverlapName);
    IQScLayer* ov = GetLayer("ov");
    if (overlay.empty()) {
        if (zoom == 0) HandToLayer(ov, nullptr, ms);
    } else if (overlay == kZoomBandOverlay) {
        // The bands stay in "ov" from page to page; the zoom transition brings them
        // when zoom mode begins after a page, otherwise (a first page, a page after
        // a load) they are put there now.
        if (zoom != 0 && (!previous || prevZoom == zoom)) ShowZoomBands(0);
    } else if (ov) {
        const OverlayPlace place = ParseOverlayText(overlay.c_str());
        ref_ptr<QLibSpriteBg> sprite(new QLibSpriteBg);
        ref_ptr<IQBg> picture = LoadPlanePicture(place.file);
        if (picture) sprite->SetBg(picture.Get());
        int32_t w = 0, h = 0;
        sprite->GetSize(&w, &h);
        sprite->SetPivot(w / 2, h / 2, 0);
        const float* pivot = sprite->GetPivotPoint();
        // The offsets count from the middle of the screen to the middle of the picture. On an 800
        // x 600 screen a 200 x 100 picture with offset 10, -20 has its pivot at 100, 50 and lands
        // at 310, 230.
        sprite->SetPosition(int32_t(float(W / 2 + place.x) - pivot[0]), int32_t(float(H / 2 + place.y) - pivot[1]), 0);
        sprite->SetAlpha(uint8_t(place.alpha));
        ov->SetSprite(sprite.Get(), ms);
    }
    return mask;
}

// Without a previous page and with time 0 the planes are put up afresh, with no fade.
HRESULT QLibScDirector::UpdatePlanes(IQCDBNode* page) {
    ApplyPlanes(page, nullptr, 0);
    return QLIB_S_OK;
}

void QLibScDirector::ShowTextWindow(bool hide, int32_t time) {
    QLibScTextWindow* window = m_textWindow.Get();
    if (!window) return;
    const bool visible = window->IsVisible() != 0;
    // Already in the wanted state, so no frames are spent.
    if (hide == !visible) return;
    // Fast at first, then slowing: with time 400, t = 100 gives 1 - 300² / 400² = 0.4375, an alpha
    // of 111 when showing and 143 when hiding. It divides by time, so it may only be called when
    // time is above 0.
    auto eased = [time](int32_t t) {
        const float T = float(time);
        const float tc = float(t < 0 ? 0 : t > time ? time : t);
        return 1.0f - (1.0f / (T * T)) * (tc - T) * (tc - T);
    };
    if (time > 0) {
        WaitFrame();
        QLibTimeCounter clock;
        clock.Start(0, 0);
        for (int32_t t = clock.GetTime(); t < time; t = clock.GetTime()) {
            window->SetVisible(true);
            const float f = eased(t);
            window->SetAlpha(uint8_t(int32_t(255.0f * (hide ? 1.0f - f : f))));
            WaitFrame();
            // Leaves the fade early when the application is gone; the final state is still set
            // below.
            if (!HasCurrentApp()) break;
        }
        // The last step of the loop may stop short of 0, so one frame is drawn fully clear before
        // the window is switched off.
        if (hide) window->SetAlpha(0);
        WaitFrame();
    }
    if (hide) {
        window->SetVisible(false);
    } else {
        window->SetVisible(true);
        window->SetAlpha(255);
    }
}

// ---- zoom transition ----

void QLibScDirector::ShowZoomBands(uint32_t time) {
    IQScLayer* ov = GetLayer("ov");
    if (!ov) return;
    PlaneState& planes = Planes();
    auto* layer = dynamic_cast<QLibScLayer*>(ov);
    // The bands are already up, so they stay without a new fade. A layer that is not a QLibScLayer
    // cannot be asked and gets a new sprite.
    if (planes.bands && layer && layer->GetCurrent() == planes.bands.Get()) return;
    int32_t W = 0, H = 0;
    GetStageScreenSize(&W, &H);
    ref_ptr<QLibSpriteBg> sprite(new QLibSpriteBg);
    if (W > 0 && H > 0) sprite->SetBg(ZoomBandPicture(W, H).Get());
    planes.bands = ref_ptr<QLibSprite>(sprite);
    ov->SetSprite(sprite.Get(), time);
}

// Slides two black bars in or out for as long as the scene fade runs, then puts the finished band
// picture into "ov" in their place. It steps frames itself and returns after the transition. A
// change between two nonzero modes runs as an entry into zoom mode.
void QLibScDirector::ZoomTransition(IQCDBNode* page, IQCDBNode* previousPage) {
    // Without a previous page there is nothing to move from: the plane update shows
    // the bands of a first zoom page at once.
    if (!page || !previousPage) return;
    const int32_t mode = ReadOrCreateCDBLong(page, "plane/zoom/mode");
    const int32_t prevMode = ReadCDBLong(previousPage, "plane/zoom/mode");
    int32_t T = ReadOrCreateCDBLong(page, "plane/zoom/time");
    if (mode == prevMode) return;
    int32_t W = 0, H = 0;
    GetStageScreenSize(&W, &H);
    QLibRootJob* root = QLibGetRootJob();
    QLibScTextWindow* window = m_textWindow.Get();
    if (window && root) root->AddChild(window, 10002);

    ref_ptr<QLibSpriteBox> bands[2] = {ref_ptr<QLibSpriteBox>(new QLibSpriteBox),
                                       ref_ptr<QLibSpriteBox>(new QLibSpriteBox)};
    for (auto& band : bands) {
        band->SetSize(W, kZoomBandHeight);
        band->SetColor(0, 0, 0, 255);
        // Just below the screen, so neither bar is seen before the loop places it.
        band->SetPosition(0, H, 0);
        if (root) root->AddChild(band.Get(), 10001);
    }
    ref_ptr<QLibSpriteBg> picture(new QLibSpriteBg);
    IQScLayer* ov = GetLayer("ov");
    if (mode == 0) {
        if (ov) ov->SetSprite(nullptr, 0);
        page->GetRoot()->CreateString("plane/overlap/name")->Set("");
        // Forgets the old bands, so the next zoom page builds new ones.
        Planes().bands.Release();
    } else {
        if (W > 0 && H > 0) picture->SetBg(ZoomBandPicture(W, H).Get());
        if (root) root->AddChild(picture.Get(), 82);
    }
    if (T == 0) T = 1800;
    QLibTimeCounter clock;
    clock.Start(0, 0);
    // A quarter sine wave, quick at first and slow at the end: with T = 1800, t = 600 gives
    // sin(30°) = 0.5. After T it stays at 1.
    auto progress = [&]() {
        const int32_t t = clock.GetTime();
        if (t <= 0) return 0.0f;
        if (t >= T) return 1.0f;
        const float ratio = float(t) / float(T);
        return float(std::sin(double(float(double(ratio) * 3.141592 * 0.5))));
    };
    // The scene fade sets the length, not T: a longer fade holds the bars at their end position, a
    // shorter one cuts the slide off. The fader is fetched anew on each pass because a frame may
    // end it.
    while (IQSceneFader* fader = GetStageSceneFader()) {
        if (!fader->IsFading() || !HasCurrentApp()) break;
        float s = progress();
        // Entering, the top bar moves from just above the screen down to 0; at s = 0.5 half of it
        // shows. Leaving runs the same way back, and the bottom bar mirrors it at the lower edge.
        const float topY = mode != 0 ? -(1.0f - s) * kZoomBandHeight : -s * kZoomBandHeight;
        bands[0]->SetPosition(0, int32_t(topY), 0);
        s = progress();
        const float bottomY = mode != 0 ? (1.0f - s) * float(H) + s * float(H - kZoomBandHeight)
                                        : (1.0f - s) * float(H - kZoomBandHeight) + s * float(H);
        bands[1]->SetPosition(0, int32_t(bottomY), 0);
        WaitFrame();
    }
    WaitFrame();
    if (IQSceneFader* fader = GetStageSceneFader()) fader->Prepare();
    WaitFrame();
    for (auto& band : bands) band->Close();
    if (ov) {
        ov->SetSprite(picture.Get(), 0);
        // Remembered so that ShowZoomBands leaves these bands alone on the following zoom pages.
        if (mode != 0) Planes().bands = ref_ptr<QLibSprite>(picture);
    } else {
        // Without the layer nobody takes the picture over, so it is closed here rather than left
        // under the root job.
        picture->Close();
    }
    RunTransition(new SfCrossFade(4), 0);
    // Ends the window's stay under the root job, where it was kept above the bars.
    if (window && m_stage) m_stage->AddChild(window, 100);
}
