// Prints the Writer documents of a running office, for the export tests:
//     framecalc_office_reader PIPE
// reaches the office through the pipe and writes one line
//     document visible=0|1
// per Writer document, then one line "paragraph TEXT" per paragraph (UTF-8),
// and "end" last. It runs as a process of its own: UNO gives every bridge of
// a process the same proxies for the same office objects, so a reader inside
// the test would share its connection's fate with the program's.
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

std::string ToUtf8(const OUString& text) {
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

void PrintDocuments(const Reference<css::frame::XDesktop2>& desktop) {
    const auto components = desktop->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        const Reference<css::text::XTextDocument> text(components->nextElement(), UNO_QUERY);
        if (!text.is()) {
            continue;
        }
        const Reference<css::frame::XModel> model(text, UNO_QUERY_THROW);
        const Reference<css::awt::XWindow2> window(
            model->getCurrentController()->getFrame()->getContainerWindow(), UNO_QUERY_THROW);
        std::printf("document visible=%d\n", window->isVisible() ? 1 : 0);
        const Reference<css::container::XEnumerationAccess> access(text->getText(),
                                                                   UNO_QUERY_THROW);
        const auto paragraphs = access->createEnumeration();
        while (paragraphs->hasMoreElements()) {
            const Reference<css::text::XTextRange> paragraph(paragraphs->nextElement(),
                                                             UNO_QUERY_THROW);
            std::printf("paragraph %s\n", ToUtf8(paragraph->getString()).c_str());
        }
    }
    std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PIPE\n", argv[0]);
        return 2;
    }
    try {
        const OUString program = OUString::createFromAscii(FRAMECALC_OFFICE_PROGRAM_DIR);
        rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" + program + "/fundamentalrc");
        const auto local =
            cppu::defaultBootstrap_InitialComponentContext("file://" + program + "/unorc");
        const auto connection = css::connection::Connector::create(local)->connect(
            "pipe,name=" + OUString::createFromAscii(argv[1]));
        const Reference<css::bridge::XBridge> bridge =
            css::bridge::BridgeFactory::create(local)->createBridge("", "urp", connection, nullptr);
        const Reference<css::uno::XComponentContext> remote(
            bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        PrintDocuments(css::frame::Desktop::create(remote));
        std::fflush(stdout);
        Reference<css::lang::XComponent>(bridge, UNO_QUERY_THROW)->dispose();
    } catch (const css::uno::Exception& e) {
        std::fprintf(stderr, "%s\n", ToUtf8(e.Message).c_str());
        return 1;
    }
    // Leaves at once: the UNO runtime's own shutdown is of no interest here.
    std::_Exit(0);
}
