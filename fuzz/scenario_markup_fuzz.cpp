// Feeds the input as scenario text to the markup expansion (ruby, emphasis, name
// wordings, escapes, emotion marks). The first byte chooses the target's user value
// (ruby on or off) and whether name substitution is active; with it, the input's
// first lines after that byte are the chosen and default names (an empty default name
// included). The groups must be non-empty and carry no ruby when ruby is off; the same
// text then goes through a text sprite and is laid out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sprite/text_sprite.h"
#include "stage/text_markup.h"
#include "storage/cdb_node.h"
#include "tests/sprite/text_fake_font.h"

namespace {

struct Setup : FakeTextEnvironment {
    MessageBoxLog* boxes = new MessageBoxLog;
};

class CheckingTarget : public TextMarkupTarget {
public:
    void AddText(const char* text, const char* ruby) override {
        if (!text || !*text) std::abort();
        if (ruby && userValue >= 3) std::abort();
        ++groups;
    }
    uint32_t GetUserValue() const override { return userValue; }
    uint32_t userValue = 0;
    size_t groups = 0;
};

// Takes the text up to the next line feed off the front of rest.
std::string TakeLine(std::string& rest) {
    const size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1 || size > 8192) return 0;
    setup.boxes->texts.clear();
    const uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    rest = rest.c_str();  // the expansion reads NUL-terminated text

    ref_ptr<IQCDBNode> local(MakeRef<QLibCDBNode>());
    if (flags & 1) {
        const char* keys[] = {"namemod/current/first", "namemod/current/last", "namemod/default/first",
                              "namemod/default/last"};
        std::vector<std::string> names;
        for (const char* key : keys) {
            names.push_back(TakeLine(rest));
            local->CreateString(key)->Set(names.back().c_str());
        }
        local->CreateLong("namemod/enable")->Set(1);
        ReplaceNamePlaceholders(rest, names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str());
    }

    CheckingTarget target;
    target.userValue = (flags >> 1) & 3 ? 3 : 0;
    ExpandTextMarkup(&target, rest.c_str(), local.Get());

    std::string marks = rest;
    ReplaceGaijiMarks(marks);
    if (marks.size() > rest.size()) std::abort();

    ref_ptr<QLibTextSprite> sprite(new QLibTextSprite);
    sprite->SetSize(200, 100);
    sprite->SetUserValue(target.userValue);
    ExpandTextMarkup(sprite.Get(), rest.c_str(), nullptr);
    sprite->Layout();
    for (const TextCharEntry& e : sprite->GetEntries())
        if ((e.kind & TextChar::Ruby) && target.userValue >= 3) std::abort();
    sprite->Clear();
    return 0;
}
