// The wording of a refused line as the programs gave it before they had a
// syntax check of their own: nlohmann/json's SAX parser reads the line and
// its exception's text is cut down to the reason. Kept, as it was, for the
// tests that hold the new check to every byte of it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace framecalc::jsonl::reference {

namespace detail {

// A number as it stood in the line, cut short if it is very long.
inline std::string NumberLiteral(std::string_view text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

class FailureFinder final : public nlohmann::json_sax<nlohmann::json> {
  public:
    std::string failure;
    // The first whole number too large for 64 bits: valid JSON that
    // simdjson refuses and nlohmann reads as a double.
    std::string bigInteger;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t& text) override {
        if (bigInteger.empty() && text.find_first_of(".eE") == string_t::npos) {
            bigInteger = text;
        }
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        const std::string at = " at byte " + std::to_string(position) + ": ";
        if (e.id == kNumberOverflow) {
            failure = "number out of range" + at + NumberLiteral(Overflowed(e.what()));
        } else {
            failure = "not valid JSON" + at + Reason(e.what());
        }
        return false;
    }

  private:
    // nlohmann's out_of_range error for a number beyond every double.
    static constexpr int kNumberOverflow = 406;

    // The number in "number overflow parsing '1e999'".
    static std::string Overflowed(const std::string& message) {
        const auto open = message.find('\'');
        const auto close = message.rfind('\'');
        if (open == std::string::npos || close <= open) {
            return Reason(message);
        }
        return message.substr(open + 1, close - open - 1);
    }

    // nlohmann's messages carry a prefix and, at the end, the bytes last
    // read, which need not be valid text; keep only the reason.
    static std::string Reason(std::string reason) {
        if (const auto bracket = reason.find("] ");
            reason.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) {
            reason.erase(0, bracket + 2);
        }
        if (reason.rfind("parse error at ", 0) == 0) {
            if (const auto colon = reason.find(": "); colon != std::string::npos) {
                reason.erase(0, colon + 2);
            }
        }
        if (const auto lastRead = reason.find("; last read:"); lastRead != std::string::npos) {
            reason.erase(lastRead);
        }
        return reason;
    }
};

}  // namespace detail

inline std::string SyntaxFailure(std::string_view line, std::string_view simdjsonReason) {
    detail::FailureFinder finder;
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &finder) && !finder.failure.empty()) {
        return finder.failure;
    }
    if (!finder.bigInteger.empty()) {
        return "number out of range: " + detail::NumberLiteral(finder.bigInteger) +
               " (whole numbers must fit in 64 bits)";
    }
    return "not valid JSON: " + std::string(simdjsonReason);
}

}  // namespace framecalc::jsonl::reference
