// The "Описание" click against a recording stand-in for the word processor:
// what is asked of it, in which order, and what WordAutomation holds after.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/word_export.h"
#include "fake_automation.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"

namespace framecalc {
namespace {

using testing::FakeAutomation;
using testing::FakeWord;
using Log = std::vector<std::string>;

Log ExportLog(int app, const std::string& text) {
    const std::string a = "app" + std::to_string(app);
    return {"create Word.Application", a + " put Visible=true",
            a + " get Documents",      a + ".Documents call Add()",
            a + " get Selection",      a + ".Selection call TypeText(\"" + text + "\")"};
}

// The answer text of a real frame quote: eight lines joined by CR LF.
std::string AnswerText() {
    const auto outcome = CalcFrame(FrameRequest{}, {",", kShopSettings});
    return std::get<QuoteResult>(outcome).DescriptionText;
}

class WordExport : public ::testing::Test {
  protected:
    FakeWord word;
    FakeAutomation automation{word};
    AutomationRef wordAutomation;  // the window's WordAutomation

    bool Click(const std::string& memo) {
        return ExportDescription([&] { return memo; }, automation, wordAutomation);
    }
};

TEST_F(WordExport, EmptyMemoStartsNothing) {
    EXPECT_FALSE(Click(""));
    EXPECT_TRUE(word.log.empty());
    EXPECT_EQ(wordAutomation, nullptr);
}

TEST_F(WordExport, TypesTheWholeAnswerTextOnceInANewVisibleDocument) {
    const std::string memo = AnswerText();
    ASSERT_NE(memo.find("\r\n"), std::string::npos);
    EXPECT_TRUE(Click(memo));
    EXPECT_EQ(word.log, ExportLog(1, memo));
    EXPECT_EQ(wordAutomation, word.applications.at(0).lock());
}

TEST_F(WordExport, ReadsTheMemoAgainForTheTypingStep) {
    std::vector<std::string> reads{"first read", "second read"};
    int read = 0;
    EXPECT_TRUE(ExportDescription([&] { return reads.at(read++); }, automation, wordAutomation));
    EXPECT_EQ(read, 2);
    EXPECT_EQ(word.log.back(), "app1.Selection call TypeText(\"second read\")");
}

TEST_F(WordExport, EachClickCreatesANewObjectAndHoldsTheLatest) {
    const std::string memo = AnswerText();
    ASSERT_TRUE(Click(memo));
    ASSERT_TRUE(Click(memo));
    Log expected = ExportLog(1, memo);
    const Log second = ExportLog(2, memo);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(word.log, expected);
    EXPECT_EQ(wordAutomation, word.applications.at(1).lock());
    EXPECT_TRUE(word.applications.at(0).expired()) << "the first object is still referenced";
}

TEST_F(WordExport, FailedCreationIsSilentAndKeepsTheEarlierObject) {
    ASSERT_TRUE(Click("текст"));
    const AutomationRef earlier = wordAutomation;
    word.failing.insert("create");
    word.log.clear();
    EXPECT_NO_THROW(EXPECT_FALSE(Click("текст")));
    EXPECT_EQ(word.log, Log{"create Word.Application"});
    EXPECT_EQ(wordAutomation, earlier);
}

TEST_F(WordExport, FailedCreationBeforeAnyExportLeavesNothingHeld) {
    word.failing.insert("create");
    EXPECT_FALSE(Click("текст"));
    EXPECT_EQ(wordAutomation, nullptr);
}

// A failure after creation ends the click silently before any typing; the
// new object is held and the earlier one is let go.
class WordExportStartFailure : public WordExport,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(WordExportStartFailure, IsSilentAndHoldsTheNewObject) {
    ASSERT_TRUE(Click("текст"));
    word.failing.insert(GetParam());
    word.log.clear();
    bool typed = true;
    EXPECT_NO_THROW(typed = Click("текст"));
    EXPECT_FALSE(typed);
    EXPECT_EQ(wordAutomation, word.applications.at(1).lock());
    EXPECT_TRUE(word.applications.at(0).expired());
    for (const auto& entry : word.log) {
        EXPECT_EQ(entry.find("Selection"), std::string::npos) << entry;
    }
    const Log full = ExportLog(2, "текст");
    const auto stop = std::find_if(full.begin(), full.end(), [&](const std::string& e) {
        return e.find(GetParam()) != std::string::npos;
    });
    ASSERT_NE(stop, full.end());
    EXPECT_EQ(word.log, Log(full.begin(), stop + 1));
}

INSTANTIATE_TEST_SUITE_P(Steps, WordExportStartFailure,
                         ::testing::Values("Visible", "Documents", "Add"));

class WordExportTypingFailure : public WordExport,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(WordExportTypingFailure, PropagatesTheAutomationErrorText) {
    word.failing.insert(GetParam());
    try {
        Click("текст");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(GetParam()) + " refused by the fake");
    }
    EXPECT_EQ(wordAutomation, word.applications.at(0).lock());
}

INSTANTIATE_TEST_SUITE_P(Steps, WordExportTypingFailure,
                         ::testing::Values("Selection", "TypeText"));

// The click shows none of the start's failures, but the value says which
// step failed and with the automation's own text.
TEST_F(WordExport, StartWordDocumentSaysWhichStepFailed) {
    for (const char* step : {"create", "Visible", "Documents", "Add"}) {
        SCOPED_TRACE(step);
        word.failing = {step};
        const AutomationStatus status = StartWordDocument(automation, wordAutomation);
        EXPECT_FALSE(status);
        ASSERT_TRUE(status.Fault().has_value());
        EXPECT_EQ(status.Fault()->kind, AutomationFailure::Refused);
        EXPECT_EQ(status.Fault()->message, std::string(step) + " refused by the fake");
    }
}

TEST_F(WordExport, StartWordDocumentAddsADocumentWithoutTyping) {
    EXPECT_TRUE(StartWordDocument(automation, wordAutomation));
    Log expected = ExportLog(1, "");
    expected.resize(4);
    EXPECT_EQ(word.log, expected);
}

}  // namespace
}  // namespace framecalc
