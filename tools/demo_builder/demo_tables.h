// The picture names the demo's scenario tables give: backgrounds (_bg.csv
// "%filename%"), event pictures and their thumbnails (_cg.csv "%filename%",
// "%thumbnail%") and stand files with their cloths and faces (_stand.csv). The
// director loads "pic/" + the name as it stands, and the image manager picks the
// reader by the extension, so every picture name must carry one (".png"; stands
// ".stx"): a name without is an error here rather than a missing picture in the game.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo_builder {

struct DemoTables {
    struct Event {
        std::string file, thumbnail;
    };
    struct Stand {
        std::string id, file;
        std::vector<std::string> cloths;
        std::vector<int32_t> faces;  // every face number a cloth row maps to
    };
    std::vector<std::string> backgrounds;
    std::vector<Event> events;
    std::vector<Stand> stands;
};

// Splits one CSV line into cells ("..." quoting with "" for a quote).
std::vector<std::string> SplitCsvLine(const std::string& line);

// Reads the three tables of a scenario folder; false with messages in errors.
bool ReadDemoTables(const std::filesystem::path& scenario, DemoTables* out, std::vector<std::string>* errors);

}  // namespace demo_builder
