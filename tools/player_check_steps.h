// The steps a player check's route is made of, by name. A route (player_check --route) is
// a comma list of steps, each "name" or "name:argument"; each becomes one of the driver's
// steps, run once per frame until it says it is done. player_check's own steps (opening,
// title, story, title_again, quit) and each screen's steps (tools/player_check_<screen>.h,
// added with one line in player_check.cpp) are registered here.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/player_check_driver.h"

namespace playercheck {

// Makes a step from its argument (the text after "name:", or "").
using StepMaker = std::function<Driver::Step(Driver* driver, const std::string& arg)>;

class StepRegistry {
public:
    void Add(const std::string& name, StepMaker maker) { m_makers[name] = std::move(maker); }
    const StepMaker* Find(const std::string& name) const {
        auto it = m_makers.find(name);
        return it == m_makers.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, StepMaker> m_makers;
};

// The steps of a route: "a,b:1,c" -> {a, ""}, {b, "1"}, {c, ""}.
inline std::vector<std::pair<std::string, std::string>> ParseRoute(const std::string& route) {
    std::vector<std::pair<std::string, std::string>> steps;
    for (size_t at = 0; at <= route.size();) {
        size_t comma = route.find(',', at);
        if (comma == std::string::npos) comma = route.size();
        const std::string step = route.substr(at, comma - at);
        if (!step.empty()) {
            const size_t colon = step.find(':');
            if (colon == std::string::npos)
                steps.emplace_back(step, "");
            else
                steps.emplace_back(step.substr(0, colon), step.substr(colon + 1));
        }
        at = comma + 1;
    }
    return steps;
}

}  // namespace playercheck
