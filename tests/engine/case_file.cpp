/*
 * Turns the text of a case file into a list of cases, one per block of entries. ParseCases takes
 * the text line by line, gathers entries in a current case and closes it at a blank line or at the
 * end, while each value passes through Unescape with its line number. A malformed entry ends the
 * parse with an exception, so the caller never gets a partial list.
 */
#include "case_file.h"

#include <stdexcept>

namespace framecalc::test {

std::string Unescape(std::string_view value, int line) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Steps onto the character after the backslash, so the loop's own increment passes the
        // pair: \\n gives a backslash and an n, not a line feed.
        if (++i == value.size()) {
            throw std::runtime_error("line " + std::to_string(line) + ": lone backslash");
        }
        switch (value[i]) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                throw std::runtime_error("line " + std::to_string(line) + ": unknown escape \\" +
                                         std::string(1, value[i]));
        }
    }
    return out;
}

std::vector<Case> ParseCases(std::string_view text) {
    std::vector<Case> cases;
    Case current;
    int lineNumber = 0;
    const auto flush = [&] {
        if (!current.fields.empty()) {
            cases.push_back(std::move(current));
        }
        // A moved-from case has unspecified contents, so the next block needs a fresh one.
        current = Case{};
    };
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            flush();
            continue;
        }
        if (line.front() == '#') {
            continue;
        }
        // The first " =" splits the line: "a = b = c" has key "a" and value "b = c".
        const auto equals = line.find(" =");
        if (equals == std::string_view::npos || equals == 0) {
            throw std::runtime_error("line " + std::to_string(lineNumber) +
                                     ": expected key = value");
        }
        std::string key(line.substr(0, equals));
        std::string_view value = line.substr(equals + 2);
        if (!value.empty()) {
            if (value.front() != ' ') {
                throw std::runtime_error("line " + std::to_string(lineNumber) +
                                         ": expected a space after =");
            }
            value.remove_prefix(1);
        }
        // Comment lines above the first entry don't count as the block's start.
        if (current.fields.empty()) {
            current.line = lineNumber;
        }
        if (!current.fields.emplace(key, Unescape(value, lineNumber)).second) {
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": duplicate key " +
                                     key);
        }
    }
    // The last block may end without a blank line.
    flush();
    return cases;
}

}  // namespace framecalc::test
