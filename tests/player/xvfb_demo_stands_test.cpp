// Where the demo's characters stand, played in a real X server (Xvfb) through each answer
// of its choice (tools/player_check logs each page's stands with the left edges of their
// pictures once the page rests): every character stands where the story places it, on
// every page, whatever the order in which the characters came on and whether a picture
// changed on that page. The stands of a page are spread across the screen in slot order
// and each picture sits at its row's position within its stand's place, so the story's
// rows give the leftmost character the first slot. The stands are drawn in the order their
// characters came on, and a page restored from a save makes them in slot order: on every
// page they are drawn in slot order, so that a load shows who covers whom as played.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

using Places = std::map<std::string, int>;

// "mitsuki 20 shiori 420" as a map from name to left edge.
Places ParsePlaces(const std::string& text) {
    Places places;
    std::istringstream in(text);
    std::string name;
    int x = 0;
    while (in >> name >> x) places[name] = x;
    return places;
}

// Log lines "<page> <rest>" as a map from page to the rest.
std::map<int, std::string> ByPage(const std::vector<std::string>& lines) {
    std::map<int, std::string> out;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        out[std::stoi(line.substr(0, space))] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return out;
}

// The names of "mitsuki 20 shiori 420", in their order: "mitsuki shiori".
std::string Names(const std::string& places) {
    std::istringstream in(places);
    std::string name, out;
    int x = 0;
    while (in >> name >> x) out += (out.empty() ? "" : " ") + name;
    return out;
}

std::string Describe(const Places& places) {
    std::string out;
    for (const auto& [name, x] : places) out += (out.empty() ? "" : ", ") + name + " at " + std::to_string(x);
    return out.empty() ? "no stands" : out;
}

// The story's places on the 800 x 600 screen, each character who comes on standing right
// of those already there: 栞 on the left while others are on the stage, 美月 right of her
// (in the middle once 海斗 has come), 海斗 on the right; 栞 alone first on the right and
// later in the middle, 海斗 alone in the middle. A page whose text starts with none of these shows no
// stands (an event picture hides them: 海斗's first line comes with one).
const struct {
    const char* textStart;  // the page's text starts with this (CP932)
    Places places;
} kExpected[] = {
    {"「傘、忘れたの？」", {{"shiori", 420}}},
    {"「あっ、", {{"shiori", 20}, {"mitsuki", 420}}},
    {"「わたしは海斗の傘に", {{"shiori", 20}, {"mitsuki", 220}, {"kaito", 420}}},
    {"どうする？", {{"shiori", 20}, {"mitsuki", 220}, {"kaito", 420}}},
    {"栞は少し驚いて", {{"shiori", 420}}},
    {"「……びっくりした。", {{"shiori", 220}}},
    {"「また明日ね」", {{"shiori", 220}}},
    {"「……ったく。", {{"kaito", 220}}},
};

TEST(XvfbDemoStands, EachCharacterStandsWhereTheStoryPlacesItOnEveryPageOfBothRoutes) {
    std::set<std::string> matched;
    for (const int choice : {1, 2}) {
        SCOPED_TRACE("choice " + std::to_string(choice));
        const std::string prefix = "qlib_xvfb_demo_stands" + std::to_string(choice) + "_";
        const fs::path out = playerrun::DemoRunFolder(prefix.c_str(), playerrun::XNeeds::kServer);
        ASSERT_FALSE(out.empty());
        const playerrun::Run run = playerrun::RunCheck(
            out, out / "game", "--pages 0 --choice " + std::to_string(choice) + " --route story,quit", "",
            playerrun::kStartNewGame);
        ASSERT_EQ(run.code, 0) << run.output;

        std::map<int, std::string> stands = ByPage(playerrun::LogLines(run.log, "stands "));
        std::map<int, std::string> drawn = ByPage(playerrun::LogLines(run.log, "stand order "));
        const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
        ASSERT_GE(pages.size(), 10u) << run.log;
        for (const std::string& line : pages) {
            const size_t space = line.find(' ');
            const int page = std::stoi(line.substr(0, space));
            const std::string text = line.substr(space + 1);
            Places expected;
            for (const auto& e : kExpected) {
                if (text.rfind(e.textStart, 0) != 0) continue;
                expected = e.places;
                matched.insert(e.textStart);
                break;
            }
            ASSERT_TRUE(stands.count(page)) << "no stands logged for page " << page << "\n" << run.log;
            const Places shown = ParsePlaces(stands[page]);
            EXPECT_EQ(shown, expected) << "page " << page << " " << text << ": shows " << Describe(shown)
                                       << ", the story places " << Describe(expected);
            // Drawn in slot order: the order in which a load makes them.
            EXPECT_EQ(drawn[page], Names(stands[page])) << "page " << page << " " << text << ": drawn in the order "
                                                        << drawn[page] << ", slots " << stands[page];
        }
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
    // Every page of the table was played on one of the routes.
    for (const auto& e : kExpected) EXPECT_TRUE(matched.count(e.textStart)) << e.textStart << " was not played";
}

}  // namespace
