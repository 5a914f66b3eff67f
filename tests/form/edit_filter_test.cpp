// The number edits' filter as the window and the browser's fields share it
// (form/edit_filter.h): the worked cases of tests/data/edit_filter_cases.jsonl,
// which the window's test and the browser's test read too, and the edges
// that no keyboard reaches.
//
// The file holds one JSON object a line:
//   name              the case's name
//   before            the edit's text before the action
//   action            "type": types `input` with the caret at `caret`;
//                     "delete": presses Delete with the caret at `caret`
//                     (removes the code unit after it); "pasteAt": pastes
//                     `input` with the caret at `caret`; "pasteAll": selects
//                     the whole text and pastes `input` over it; "eraseAll":
//                     selects the whole text and presses Backspace (`caret`
//                     is 0 and unused for these two)
//   caret             the caret before the action
//   input             what is typed or pasted ("" for delete)
//   afterText, afterCaret
//                     the text and caret right after the action, when the
//                     filter first runs: what FilterEdit is given
//   firstPassText, firstPassRemoved
//                     what the filter's first pass (RunFilterPass) leaves of
//                     afterText, and how many code units it removes
//   changes           every text the edit held, one per change, in the order
//                     of the window's writes (afterText first); a browser,
//                     whose programmatic writes raise no input event, sees
//                     only the first
//   finalText, finalCaret
//                     what the edit holds in the end, and its caret
// Texts are JSON strings; carets and removals count UTF-16 code units. The
// file is compiled in (edit_filter_cases_data.cpp) so that the test runs
// wherever it is copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form/edit_filter.h"
#include "quote/utf8.h"

namespace framecalc::test {

extern const std::string_view kEditFilterCases;

namespace {

// Well-formed UTF-8 (what the JSON reader gives) as UTF-16 code units.
std::u16string Utf16(std::string_view utf8) {
    std::u16string units;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = Utf8SequenceLength(utf8, at);
        if (length == 0) {
            throw std::runtime_error("malformed UTF-8");
        }
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[at + k]); };
        char32_t point = length == 1   ? byte(0)
                         : length == 2 ? byte(0) & 0x1Fu
                         : length == 3 ? byte(0) & 0x0Fu
                                       : byte(0) & 0x07u;
        for (std::size_t k = 1; k < length; ++k) {
            point = (point << 6) | (byte(k) & 0x3Fu);
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (point >> 10));
            units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
        at += length;
    }
    return units;
}

// A text for failure messages: ASCII as it is, other units as \uXXXX.
std::string Shown(const std::u16string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            shown += static_cast<char>(unit);
        } else {
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                shown += kHex[(unit >> shift) & 0xF];
            }
        }
    }
    return shown + "\"";
}

struct Case {
    int line = 0;
    std::string name;
    std::u16string before;
    std::string action;  // type, delete, pasteAt, pasteAll or eraseAll
    int caret = 0;
    std::u16string input;
    std::u16string afterText;
    int afterCaret = 0;
    std::u16string firstPassText;
    int firstPassRemoved = 0;
    std::vector<std::u16string> changes;
    std::u16string finalText;
    int finalCaret = 0;
};

// The test list (and CTest's test names) show a case by its line.
void PrintTo(const Case& c, std::ostream* out) {
    *out << "edit_filter_cases.jsonl line " << c.line;
}

struct CaseFile {
    std::vector<Case> cases;
    std::string error;  // why there are none
};

CaseFile ReadCases(std::string_view text) {
    CaseFile read;
    int line = 0;
    try {
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            const std::string_view row = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            ++line;
            if (row.find_first_not_of(" \t\r") == std::string_view::npos) {
                continue;
            }
            const nlohmann::json o = nlohmann::json::parse(row);
            const auto str = [&](const char* key) {
                return Utf16(o.at(key).get_ref<const std::string&>());
            };
            Case c;
            c.line = line;
            c.name = o.at("name").get<std::string>();
            c.before = str("before");
            c.action = o.at("action").get<std::string>();
            c.caret = o.at("caret").get<int>();
            c.input = str("input");
            c.afterText = str("afterText");
            c.afterCaret = o.at("afterCaret").get<int>();
            c.firstPassText = str("firstPassText");
            c.firstPassRemoved = o.at("firstPassRemoved").get<int>();
            for (const nlohmann::json& change : o.at("changes")) {
                c.changes.push_back(Utf16(change.get_ref<const std::string&>()));
            }
            c.finalText = str("finalText");
            c.finalCaret = o.at("finalCaret").get<int>();
            read.cases.push_back(std::move(c));
        }
    } catch (const std::exception& e) {
        read.cases.clear();
        read.error = "edit_filter_cases.jsonl:" + std::to_string(line) + ": " + e.what();
        return read;
    }
    if (read.cases.empty()) {
        read.error = "edit_filter_cases.jsonl holds no case";
    }
    return read;
}

const CaseFile& Cases() {
    static const CaseFile read = ReadCases(kEditFilterCases);
    return read;
}

// A case's name as a test name: letters, digits and underscores.
std::string TestName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) {
            c = '_';
        }
    }
    return name;
}

TEST(EditFilterCaseFile, HoldsTheWorkedCases) {
    const CaseFile& file = Cases();
    ASSERT_TRUE(file.error.empty()) << file.error;
    EXPECT_GE(file.cases.size(), 15u);
}

class EditFilterCase : public testing::TestWithParam<Case> {};

// The shared function from the state after the action to the final state.
TEST_P(EditFilterCase, FilterEditLeavesTheFinalTextAndCaret) {
    const Case& c = GetParam();
    const FilteredEdit filtered = FilterEdit(c.afterText, c.afterCaret);
    EXPECT_EQ(Shown(filtered.text), Shown(c.finalText)) << "line " << c.line;
    EXPECT_EQ(filtered.caret, c.finalCaret) << "line " << c.line;
}

TEST_P(EditFilterCase, FirstPassLeavesACharacterMovedBackForTheNextPass) {
    const Case& c = GetParam();
    const FilterPass pass = RunFilterPass(c.afterText);
    EXPECT_EQ(Shown(pass.text), Shown(c.firstPassText)) << "line " << c.line;
    EXPECT_EQ(pass.removed, c.firstPassRemoved) << "line " << c.line;
}

// What a runner does to the edit gives the text and caret the file names
// for the moment after the action.
TEST_P(EditFilterCase, ActionGivesTheTextAndCaretAfterIt) {
    const Case& c = GetParam();
    std::u16string text = c.before;
    int caret = c.caret;
    ASSERT_GE(caret, 0) << "line " << c.line;
    ASSERT_LE(static_cast<std::size_t>(caret), text.size()) << "line " << c.line;
    const auto at = static_cast<std::size_t>(caret);
    if (c.action == "type" || c.action == "pasteAt") {
        text.insert(at, c.input);
        caret += static_cast<int>(c.input.size());
    } else if (c.action == "delete") {
        ASSERT_LT(at, text.size()) << "line " << c.line;
        ASSERT_TRUE(c.input.empty()) << "line " << c.line;
        text.erase(at, 1);
    } else if (c.action == "pasteAll") {
        ASSERT_EQ(c.caret, 0) << "line " << c.line;
        text = c.input;
        caret = static_cast<int>(c.input.size());
    } else if (c.action == "eraseAll") {
        ASSERT_EQ(c.caret, 0) << "line " << c.line;
        ASSERT_TRUE(c.input.empty()) << "line " << c.line;
        text.clear();
        caret = 0;
    } else {
        FAIL() << "line " << c.line << ": unknown action " << c.action;
    }
    EXPECT_EQ(Shown(text), Shown(c.afterText)) << "line " << c.line;
    EXPECT_EQ(caret, c.afterCaret) << "line " << c.line;
}

// The window writes each pass's text until a pass removes nothing, then "0"
// into an empty edit: the changes the file lists, after the action's own.
TEST_P(EditFilterCase, ChangesAreTheWritesOfTheNestedRuns) {
    const Case& c = GetParam();
    std::vector<std::string> writes = {Shown(c.afterText)};
    FilterPass pass = RunFilterPass(c.afterText);
    while (pass.removed > 0) {
        writes.push_back(Shown(pass.text));
        pass = RunFilterPass(pass.text);
    }
    if (pass.text.empty()) {
        writes.push_back(Shown(u"0"));
    }
    std::vector<std::string> changes;
    for (const std::u16string& change : c.changes) {
        changes.push_back(Shown(change));
    }
    EXPECT_EQ(changes, writes) << "line " << c.line;
    EXPECT_EQ(changes.back(), Shown(c.finalText)) << "line " << c.line;
}

INSTANTIATE_TEST_SUITE_P(File, EditFilterCase, testing::ValuesIn(Cases().cases), TestName);

// Texts and carets that only a program hands over.
struct Edge {
    const char* name;
    std::u16string text;
    int caret;
    std::u16string finalText;
    int finalCaret;
};

const std::u16string kFace = u"\U0001F600";          // two code units
const std::u16string kBoldDigitOne = u"\U0001D7CF";  // a digit, but not 0-9
const std::u16string kThousandX(1000, u'x');

const Edge kEdges[] = {
    {"EmptyText", u"", 0, u"0", 1},
    {"EmptyTextCaretPastTheEnd", u"", 5, u"0", 1},
    {"CaretPastTheEnd", u"300a", 10, u"300", 3},
    {"CaretAtIntMax", u"12", INT_MAX, u"12", 2},
    {"CaretBelowZero", u"12", -1, u"12", 0},
    {"CaretAtIntMinWithARemoval", u"a5", INT_MIN, u"5", 0},
    // A "0" the filter writes into an edit left without digits has the
    // caret after it, wherever the caret was, so that the next digit
    // typed replaces it; a zero of the text's own keeps the caret's rule.
    {"CaretZeroEverythingRemoved", u"a-b,c", 0, u"0", 1},
    {"CaretAtIntMinEverythingRemoved", u"a-b,c", INT_MIN, u"0", 1},
    {"CaretAtTheEndEverythingRemoved", u"a-b,c", 5, u"0", 1},
    {"OwnZeroAfterALetterCaretZero", u"a0", 0, u"0", 0},
    {"OwnZeroAfterALetterCaretOne", u"a0", 1, u"0", 0},
    // Here the leading zero goes while the letter is still there.
    {"ZeroBeforeALetterCaretZero", u"0a", 0, u"0", 1},
    // The first pass removes the high surrogate, the second the low one;
    // the caret after the pair moves back by the first pass's one unit.
    {"NonBmpBetweenDigits", u"1" + kFace + u"2", 3, u"12", 2},
    {"NonBmpAlone", kFace, 2, u"0", 1},
    {"NonBmpDigitOfAnotherScript", u"7" + kBoldDigitOne, 3, u"7", 1},
    {"NonBmpBeforeTheDigits", kFace + kFace + u"09", 0, u"9", 0},
    // The first pass removes every other x: 500 of them.
    {"ThousandNonDigits", kThousandX, 1000, u"0", 1},
    {"ThousandNonDigitsCaretZero", kThousandX, 0, u"0", 1},
    {"ThousandNonDigitsThen7", kThousandX + u"7", 1001, u"7", 1},
    {"ThousandLeadingZeros", std::u16string(999, u'0') + u"7", 1000, u"7", 1},
};

void PrintTo(const Edge& e, std::ostream* out) {
    *out << e.text.size() << " units, caret " << e.caret;
}

class EditFilterEdge : public testing::TestWithParam<Edge> {};

TEST_P(EditFilterEdge, FilterEditLeavesTheFinalTextAndCaret) {
    const Edge& e = GetParam();
    const FilteredEdit filtered = FilterEdit(e.text, e.caret);
    EXPECT_EQ(Shown(filtered.text), Shown(e.finalText));
    EXPECT_EQ(filtered.caret, e.finalCaret);
}

INSTANTIATE_TEST_SUITE_P(Edges, EditFilterEdge, testing::ValuesIn(kEdges),
                         [](const testing::TestParamInfo<Edge>& info) {
                             return std::string(info.param.name);
                         });

TEST(EditFilterPass, SurrogatePairIsTwoUnitsAndEachIsRemovedByItself) {
    const FilterPass first = RunFilterPass(u"1" + kFace + u"2");
    EXPECT_EQ(Shown(first.text), Shown(u"1\xDE00"
                                       u"2"));
    EXPECT_EQ(first.removed, 1);
    const FilterPass second = RunFilterPass(first.text);
    EXPECT_EQ(Shown(second.text), Shown(u"12"));
    EXPECT_EQ(second.removed, 1);
}

TEST(EditFilterPass, ThousandNonDigitsLoseEveryOtherOne) {
    const FilterPass pass = RunFilterPass(kThousandX);
    EXPECT_EQ(pass.text, std::u16string(500, u'x'));
    EXPECT_EQ(pass.removed, 500);
}

// The pass as the window defines it, erasing in place position by position:
// the one-sweep pass must leave the same text and count the same removals.
FilterPass PassErasingInPlace(std::u16string text) {
    FilterPass pass;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text.size() > i && !(text[i] >= u'0' && text[i] <= u'9')) {
            text.erase(i, 1);
            ++pass.removed;
        }
        if (text.size() > 1 && text[0] == u'0') {
            text.erase(0, 1);
            ++pass.removed;
        }
    }
    pass.text = std::move(text);
    return pass;
}

TEST(EditFilterPass, OneSweepEqualsErasingInPlaceOnEveryTextOfUpToNineUnits) {
    const std::u16string alphabet = u"07a";
    int checked = 0;
    for (std::size_t length = 0; length <= 9; ++length) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i) {
            count *= alphabet.size();
        }
        for (std::size_t number = 0; number < count; ++number) {
            std::u16string text;
            for (std::size_t rest = number, i = 0; i < length; ++i, rest /= alphabet.size()) {
                text += alphabet[rest % alphabet.size()];
            }
            const FilterPass want = PassErasingInPlace(text);
            const FilterPass got = RunFilterPass(text);
            if (got.text != want.text || got.removed != want.removed) {
                ADD_FAILURE() << Shown(text) << ": " << Shown(got.text) << ", " << got.removed
                              << " removed; expected " << Shown(want.text) << ", " << want.removed;
                return;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, (59049 - 1) / 2);  // 3^0 + ... + 3^9
}

// A pasted text of any length is filtered in time proportional to it
// (erasing in place takes time that grows with the square of the length).
TEST(EditFilterPass, AHundredThousandUnitsPasted) {
    std::u16string text(100000, u'x');
    text += u"0012";
    const FilteredEdit filtered = FilterEdit(text, static_cast<int>(text.size()));
    EXPECT_EQ(filtered.text, u"12");
    EXPECT_EQ(filtered.caret, 2);
}

// What the text ends as, by the rule the filter keeps: the ASCII digits in
// their order without leading zeros, or "0" when none remains.
std::u16string DigitsWithoutLeadingZeros(const std::u16string& text) {
    std::u16string digits;
    for (const char16_t unit : text) {
        if (unit >= u'0' && unit <= u'9' && !(digits == u"0")) {
            digits += unit;
        } else if (unit >= u'0' && unit <= u'9') {
            digits = unit;
        }
    }
    return digits.empty() ? u"0" : digits;
}

// Whether the passes, erasing in place, leave nothing, so that the "0" the
// text ends as is the filter's own ("0a" loses its zero first, "a0" keeps
// it).
bool PassesLeaveNothing(std::u16string text) {
    FilterPass pass = PassErasingInPlace(std::move(text));
    while (pass.removed > 0) {
        pass = PassErasingInPlace(std::move(pass.text));
    }
    return pass.text.empty();
}

// Every text of up to six units from a zero, a digit, a letter, a digit
// of another script and a lone surrogate, with every caret from -1 to one
// past the end; a text the passes leave empty ends as "0" with the caret
// after it.
TEST(EditFilterEveryShortText, EndsAsItsDigitsWithTheCaretOfTheFirstPass) {
    const std::u16string alphabet = u"07a\u0663\xD83D";
    int checked = 0;
    std::vector<std::size_t> digits;  // the text as indices into the alphabet
    for (std::size_t length = 0; length <= 6; ++length) {
        digits.assign(length, 0);
        for (bool more = true; more;) {
            std::u16string text;
            for (const std::size_t d : digits) {
                text += alphabet[d];
            }
            const std::u16string expected = DigitsWithoutLeadingZeros(text);
            const bool filled = PassesLeaveNothing(text);
            const int removed = RunFilterPass(text).removed;
            for (int caret = -1; caret <= static_cast<int>(length) + 1; ++caret) {
                const FilteredEdit filtered = FilterEdit(text, caret);
                const int expectedCaret =
                    filled ? 1 : std::clamp(caret - removed, 0, static_cast<int>(expected.size()));
                if (filtered.text != expected || filtered.caret != expectedCaret) {
                    ADD_FAILURE() << Shown(text) << ", caret " << caret << ": "
                                  << Shown(filtered.text) << ", " << filtered.caret << "; expected "
                                  << Shown(expected) << ", " << expectedCaret;
                    return;
                }
                // Filtering what the filter left changes nothing.
                const FilteredEdit again = FilterEdit(filtered.text, filtered.caret);
                if (again.text != filtered.text || again.caret != filtered.caret) {
                    ADD_FAILURE() << Shown(text) << ", caret " << caret << ": not stable";
                    return;
                }
                ++checked;
            }
            // The next text of this length.
            more = false;
            for (std::size_t i = 0; i < length && !more; ++i) {
                if (++digits[i] < alphabet.size()) {
                    more = true;
                } else {
                    digits[i] = 0;
                }
            }
        }
    }
    // 5^n texts of each length n, each with n + 3 carets.
    EXPECT_EQ(checked, 3 + 5 * 4 + 25 * 5 + 125 * 6 + 625 * 7 + 3125 * 8 + 15625 * 9);
}

}  // namespace

}  // namespace framecalc::test
