// Reader of the plain-data case files: blocks of "key = value" lines
// separated by blank lines; '#' starts a comment line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framecalc::test {

struct Case {
    int line = 0;  // where the block starts, for failure messages
    std::map<std::string, std::string> fields;

    std::optional<std::string> Get(const std::string& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Throws std::runtime_error naming the line of a malformed entry.
std::vector<Case> ParseCases(std::string_view text);

// Resolves \r, \n, \t, \s and \\ in a value.
std::string Unescape(std::string_view value, int line);

}  // namespace framecalc::test
