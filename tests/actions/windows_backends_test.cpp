// The Windows backends under Wine: ShellExecuteW with its arguments, a real
// shell open reaching a registered handler, and IDispatch late binding
// against an automation object that Wine provides.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/shell_opener_win.h"
#include "actions/web_links.h"
#include "actions/win_text.h"
#include "actions/word_export.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/actions/windows_test_support.h"

namespace framecalc {
namespace {

struct ShellCall {
    HWND owner;
    std::wstring verb, file;
    bool noParameters, noDirectory;
    INT show;
};

std::vector<ShellCall>& ShellCalls() {
    static std::vector<ShellCall> calls;
    return calls;
}

HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR directory, INT show) {
    ShellCalls().push_back({owner, verb, file, parameters == nullptr, directory == nullptr, show});
    return reinterpret_cast<HINSTANCE>(42);
}

TEST(ShellOpener, PassesTheArgumentsOfLinksAndOrders) {
    ShellCalls().clear();
    const auto opener = MakeShellDesktopOpener(&RecordShellExecute);
    OpenWebLink(WebLink::Katalog, true, *opener, kShopSettings);
    OpenWebLink(WebLink::Katalog, false, *opener, kShopSettings);
    const HWND mainWindow = reinterpret_cast<HWND>(0x5678);
    OpenOrder("Рамка (300х200мм) - 1 шт.", reinterpret_cast<NativeWindow>(mainWindow), *opener,
              kShopSettings);

    ASSERT_EQ(ShellCalls().size(), 2u);
    const ShellCall& link = ShellCalls()[0];
    EXPECT_EQ(link.owner, nullptr);
    EXPECT_EQ(link.verb, L"open");
    EXPECT_EQ(link.file,
              Utf8ToWide(kShopSettings.SiteBaseUrl) + L"/inside/Duverivuzuv/frame_catalog.pdf");
    EXPECT_TRUE(link.noParameters);
    EXPECT_TRUE(link.noDirectory);
    EXPECT_EQ(link.show, SW_SHOW);

    const ShellCall& order = ShellCalls()[1];
    EXPECT_EQ(order.owner, mainWindow);
    EXPECT_EQ(order.verb, L"open");
    // The wide literal is the compiler's own UTF-16 of the text.
    EXPECT_EQ(order.file,
              L"mailto:" + Utf8ToWide(kShopSettings.OrderMailbox) +
                  L"?subject=ЗАКАЗ РАМОК&body=Рамка (300х200мм) - 1 шт.%0d%0dНЕ ЗАБУДЬТЕ "
                  L"ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ "
                  L"ФОТОГРАФИЮ, ЭСКИЗ ИЛИ НАБРОСОК СТЕНДА");
    EXPECT_TRUE(order.noParameters);
    EXPECT_TRUE(order.noDirectory);
    EXPECT_EQ(order.show, SW_SHOWNORMAL);
}

// A URL scheme of the test's own in the prefix's registry, handled by the
// probe program, so that a real ShellExecuteW shows what it handed over.
class RegisteredScheme : public ::testing::Test {
  protected:
    static constexpr const wchar_t* kScheme = L"framecalc-probe";

    void SetUp() override {
        const std::wstring probe = test::ExeDirectory() + L"" FRAMECALC_SHELL_PROBE;
        const std::wstring command = L"\"" + probe + L"\" \"%1\"";
        const std::wstring key = kScheme;
        ASSERT_TRUE(test::SetClassesValue(key, L"URL Protocol", L""));
        ASSERT_TRUE(test::SetClassesValue(key + L"\\shell\\open\\command", nullptr, command));
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        out_ = std::wstring(temp) + L"framecalc-probe.txt";
        ::DeleteFileW(out_.c_str());
        ::SetEnvironmentVariableW(L"FRAMECALC_PROBE_OUT", out_.c_str());
    }

    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kScheme);
        ::DeleteFileW(out_.c_str());
    }

    // What the probe received, or nothing after a generous wait. The file
    // can be seen a moment before it can be opened (the probe's handle and
    // the rename are still settling), so a failed open is waited out too
    // instead of being read as an empty text.
    std::string Received() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (::GetFileAttributesW(out_.c_str()) != INVALID_FILE_ATTRIBUTES) {
                std::ifstream in(out_.c_str(), std::ios::binary);
                if (in.is_open()) {
                    std::ostringstream text;
                    text << in.rdbuf();
                    return text.str();
                }
            }
            if (std::chrono::steady_clock::now() > until) {
                return "<nothing>";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::wstring out_;
};

TEST_F(RegisteredScheme, ShellExecuteWHandsTheAddressToItsProgram) {
    const std::string address = "framecalc-probe:ЗАКАЗ РАМОК&body=Рамка (300х200мм)%0d%0d";
    MakeSystemDesktopOpener()->Open(address, 0, ShowCommand::ShowNormal);
    EXPECT_EQ(Received(), address);
}

// COM on this thread for the test's lifetime, as the program has it.
class Com : public ::testing::Test {
  protected:
    ComponentObjectSupport com_;
    std::unique_ptr<Automation> automation_ = MakeSystemAutomation();
};

TEST_F(Com, WordIsNotRegisteredSoTheExportFailsSilently) {
    EXPECT_THROW(automation_->CreateObject(kWordProgId), AutomationError);
    AutomationRef held;
    bool typed = true;
    EXPECT_NO_THROW(typed =
                        ExportDescription([] { return std::string("текст"); }, *automation_, held));
    EXPECT_FALSE(typed);
    EXPECT_EQ(held, nullptr);
}

TEST_F(Com, CreationErrorCarriesTheSystemText) {
    try {
        automation_->CreateObject("Framecalc.NoSuchProgram");
        FAIL() << "created";
    } catch (const AutomationError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
}

AutomationValue Text(const char* text) {
    return std::string(text);
}

TEST_F(Com, LateBindingOnScriptingDictionary) {
    const AutomationRef dict = automation_->CreateObject("Scripting.Dictionary");
    ASSERT_NE(dict, nullptr);

    // A property written without arguments (before any item, as the
    // dictionary requires) reads back.
    dict->PutProperty("CompareMode", std::int32_t{1});
    EXPECT_EQ(dict->GetProperty("CompareMode"), AutomationValue(std::int32_t{1}));

    // A method with two Cyrillic strings; the text comes back whole.
    const std::array<AutomationValue, 2> add{Text("Ключ"),
                                             Text("Значение с пробелом\r\nи строкой")};
    dict->CallMethod("Add", add);
    EXPECT_EQ(dict->GetProperty("Count"), AutomationValue(std::int32_t{1}));
    const std::array<AutomationValue, 1> key{Text("Ключ")};
    EXPECT_EQ(dict->CallMethod("Exists", key), AutomationValue(true));
    EXPECT_EQ(dict->CallMethod("Exists", std::array<AutomationValue, 1>{Text("Другой")}),
              AutomationValue(false));
    EXPECT_EQ(dict->GetProperty("Item", key), add[1]);

    // A parameterised property written and read.
    dict->PutProperty("Item", Text("Новое"), key);
    EXPECT_EQ(dict->GetProperty("Item", key), AutomationValue(Text("Новое")));

    // An object goes in as an argument and comes back as one.
    const AutomationRef inner = automation_->CreateObject("Scripting.Dictionary");
    inner->CallMethod("Add", std::array<AutomationValue, 2>{Text("а"), std::int32_t{7}});
    dict->CallMethod("Add", std::array<AutomationValue, 2>{Text("вложенный"), inner});
    const AutomationRef back = AsObject(
        dict->GetProperty("Item", std::array<AutomationValue, 1>{Text("вложенный")}), "Item");
    EXPECT_EQ(back->GetProperty("Item", std::array<AutomationValue, 1>{Text("а")}),
              AutomationValue(std::int32_t{7}));
    EXPECT_EQ(dict->GetProperty("Count"), AutomationValue(std::int32_t{2}));
}

TEST_F(Com, ErrorsRaisedByTheObjectBecomeAutomationErrors) {
    const AutomationRef dict = automation_->CreateObject("Scripting.Dictionary");
    const std::array<AutomationValue, 2> add{Text("к"), Text("з")};
    dict->CallMethod("Add", add);
    EXPECT_THROW(dict->CallMethod("Add", add), AutomationError);  // the key exists
    EXPECT_THROW(dict->GetProperty("NoSuchMember"), AutomationError);
    EXPECT_EQ(dict->GetProperty("Count"), AutomationValue(std::int32_t{1}));
}

}  // namespace
}  // namespace framecalc
