// Two small parsers of option texts.
//
// ParseCommandString reads a sequence of tags such as
//     <jpeg quality=50 baseline=enable method=fast>
// (picture readers and writers, font descriptions, effect cells). Values may be bare,
// or quoted with " or ' (a backslash takes the next character literally). A key
// without '=' gets the value "true". Any syntax error gives an empty list, the same as
// a text without options. The text is CP932: the second byte of a two-byte character
// never ends a tag, a key or a value, and never escapes.
//
// CommandLineOptions turns the process's arguments into named switches:
//     /no3d  -Mode=full  x=1    ->  no3d = "", Mode = "full", x = "1"
// looked up without regard to ASCII case; a switch given twice keeps its last value.
#pragma once
#include <map>
#include <string>
#include <vector>

// One parsed tag: its name and its attributes (keys compared byte-wise, case-sensitive;
// a key given twice keeps its last value).
struct NamedStringMap {
    std::string name;
    std::map<std::string, std::string> attributes;

    bool Has(const std::string& key) const { return attributes.count(key) != 0; }
    // The value of key, or fallback when the key is absent.
    std::string Get(const std::string& key, const std::string& fallback = {}) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? fallback : it->second;
    }
};

// The tags of text in their order; empty when the text is empty, white space only, or
// has any syntax error. A null text is an empty text.
std::vector<NamedStringMap> ParseCommandString(const char* text);
inline std::vector<NamedStringMap> ParseCommandString(const std::string& text) {
    return ParseCommandString(text.c_str());
}

class CommandLineOptions {
public:
    // From the process's arguments: those the program entry kept with
    // QLibSetCommandLineArguments, else the ones the process was started with.
    CommandLineOptions();
    // From an argument vector of engine text (CP932); argv[0] (the program path) is skipped.
    CommandLineOptions(int argc, const char* const* argv);

    // Whether a switch of that name (ASCII case ignored) was given.
    bool HasOption(const std::string& name) const;
    // Its value; empty for an absent switch and for a switch without value.
    std::string GetOption(const std::string& name) const;

    // The switches, ordered by their bytes.
    const std::map<std::string, std::string>& GetOptions() const { return m_options; }

private:
    void Add(const std::string& argument);
    const std::string* Find(const std::string& name) const;

    std::map<std::string, std::string> m_options;
};

// Keeps a copy of the process's arguments for CommandLineOptions (called by main with
// its own argc and argv, which are UTF-8: they are kept as CP932 engine text).
void QLibSetCommandLineArguments(int argc, const char* const* argv);
