// Feeds the input as tagged text to a text sprite (markup, escapes, ruby and colour
// tags), then lays it out at a width taken from the first byte; the same text also
// goes to the tag parser whole. Glyphs come from a font maker with fixed metrics.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sprite/text_sprite.h"
#include "tests/sprite/text_fake_font.h"

namespace {
struct Setup : FakeTextEnvironment {
    MessageBoxLog* boxes = new MessageBoxLog;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 2 || size > 8192) return 0;
    setup.boxes->texts.clear();
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    ref_ptr<QLibTextSprite> sprite(new QLibTextSprite);
    sprite->SetSize(data[0] % 128, 100);
    sprite->SetJustify(data[1] & 1);
    sprite->SetLayoutMode(data[1] & 2, data[1] & 4);
    if (data[1] & 8) sprite->SetTextSpeed(50);
    sprite->AddTaggedText(text.c_str());
    ParseTag(sprite.Get(), text.c_str());
    sprite->Layout();
    sprite->Update();
    for (const TextCharEntry& e : sprite->GetEntries()) {
        if ((e.kind & TextChar::LineBreak) && e.sprite) std::abort();
        if (e.sprite && e.sprite->GetEntry() != &e) std::abort();
    }
    for (const TextLineRecord& line : sprite->GetLines())
        if (line.first > line.last || line.last >= sprite->GetEntries().size()) std::abort();
    sprite->Clear();
    return 0;
}
