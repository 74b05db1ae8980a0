// Feeds arbitrary page texts to the planes of the stage: the bytes up to the first NUL
// are an overlay text (and a default zoom), the next part the points of a
// stand move and the rest its time. The overlay's numbers must stay within the cut
// the planes apply, the move must keep every point, and running the move to its end
// must leave the stand on its last point.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/string_util.h"
#include "scenario_fuzz_setup.h"
#include "sprite/sprite.h"
#include "stage/plane_pictures.h"
#include "stage/stand_mng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScenarioFuzzSetup setup;
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\0');
    const std::string overlay = input.substr(0, a);
    const std::string rest = a == std::string::npos ? std::string() : input.substr(a + 1);
    const size_t b = rest.find('\0');
    const std::string points = rest.substr(0, b);
    const std::string time = b == std::string::npos ? std::string() : rest.substr(b + 1);

    const OverlayPlace place = ParseOverlayText(overlay.c_str());
    const int32_t limit = 1 << 24;
    for (int32_t v : {place.x, place.y, place.alpha})
        if (v < -limit || v > limit) std::abort();
    const float zoom = ReadDefZoom(overlay.c_str());
    if (!(zoom > 0.0f && zoom <= 64.0f)) std::abort();

    ref_ptr<QLibStandMng> stands(new QLibStandMng(nullptr));
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    node->CreateString("name")->Set("A");
    ref_ptr<QLibSprite> sprite(new QLibSprite);
    stands->Set(sprite.Get(), 0, 0, node.Get());
    stands->AddMove("A", points.c_str(), time.c_str(), 2, 0);
    ref_ptr<IQCDBNode> path = stands->GetMoves().at("A").path;  // the move goes at its end
    const int32_t num = GetCDBLong(path.Get(), "move/num")->Get();
    int32_t bars = 1;
    for (char c : points) bars += c == '|';
    if (num != bars) std::abort();
    for (int i = 0; i < 4; ++i) stands->Update();
    stands->FinishMoves(5);
    stands->Update();
    if (stands->HasMoves()) std::abort();
    IQCDBData* last = path->GetData(QLibFormatString("move/%d/pos", num - 1).c_str());
    int32_t x = 0, y = 0;
    if (last) {
        auto* pos = static_cast<IQCDBDataLongArray*>(last);
        x = pos->Get(0);
        y = pos->Get(1);
    }
    int32_t lx = 0, ly = 0;
    stands->GetLayer(0)->GetPosition(&lx, &ly);
    if (lx != x || ly != y) std::abort();
    return 0;
}
