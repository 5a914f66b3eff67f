// Writes the drawings of a table of requests, one SVG file each, into the
// folder it is given, for drawing_svg_test.py to read with an XML parser
// and for a person to look at.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "offer/drawing.h"

namespace {

using namespace framecalc;

// One table holds frames, pockets and flip systems because Request is the variant of all three.
// Name becomes the file's stem, so it must be unique in the table: a repeated name would overwrite
// the earlier drawing.
struct Case {
    std::string_view Name;
    QuoteRequest Request;
};

// Like the two helpers below it, sets the fields that the table varies and leaves the rest of the
// request at its defaults.
FrameRequest Frame(std::string w, std::string h, FrameMaterial m, FrameBase b, bool sheet) {
    FrameRequest r;
    r.WidthText = std::move(w);
    r.HeightText = std::move(h);
    r.FrameMaterial = m;
    r.FrameBase = b;
    r.Steklo = sheet;
    return r;
}
PocketRequest Pocket(std::string w, std::string h, PocketKind k, PocketMounting m, bool applies) {
    PocketRequest r;
    r.WidthText = std::move(w);
    r.HeightText = std::move(h);
    r.PocketKind = k;
    r.PocketMounting = m;
    r.MountingApplies = applies;
    return r;
}
TornRequest Torn(std::string n, TornFormat f, TornOrientation o, std::string colour) {
    TornRequest r;
    r.FramesText = std::move(n);
    r.TornFormat = f;
    r.TornOrientation = o;
    r.ColourWord = std::move(colour);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Each kind comes in its usual options and at extreme proportions. The last case carries
    // markup, a control character and a byte that is not UTF-8 in the colour word, so that the XML
    // parser meets them in a whole file.
    const Case cases[] = {
        {"frame_plastic", Frame("300", "200", FrameMaterial::Plastic, FrameBase::Orgalit, true)},
        {"frame_silver", Frame("400", "600", FrameMaterial::Silver, FrameBase::Plastic4, false)},
        {"frame_gold", Frame("1000", "200", FrameMaterial::Gold, FrameBase::None, true)},
        {"frame_thin", Frame("50", "3000", FrameMaterial::Gold, FrameBase::Orgalit, true)},
        {"frame_huge", Frame("2147483647", "50", FrameMaterial::Plastic, FrameBase::None, false)},
        {"pocket_tape", Pocket("210", "297", PocketKind::Flat, PocketMounting::Tape, true)},
        {"pocket_holders", Pocket("300", "200", PocketKind::Flat, PocketMounting::Holders, true)},
        {"pocket_deep", Pocket("100", "150", PocketKind::Deep, PocketMounting::Tape, false)},
        {"pocket_thin", Pocket("10", "3000", PocketKind::Flat, PocketMounting::Holders, true)},
        {"torn_a4", Torn("5", TornFormat::A4, TornOrientation::Portrait, "синяя")},
        {"torn_a3", Torn("10", TornFormat::A3, TornOrientation::Landscape, "разноцветная")},
        {"torn_a2", Torn("1", TornFormat::A2, TornOrientation::Portrait, "прозрачная")},
        {"torn_50", Torn("50", TornFormat::A4, TornOrientation::Portrait, "черная")},
        {"torn_hostile",
         Torn("3", TornFormat::A4, TornOrientation::Portrait, "<b>&amp;\"'</svg>\x01\xff")},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(argv[1]) + "/" + std::string(c.Name) + ".svg";
        // The stream does not create folders, so the one given must already exist.
        std::ofstream file(path, std::ios::binary);
        file << framecalc::offer::DrawingSvg(framecalc::offer::DrawRequest(c.Request), 60);
        // One check covers both failures: a file that did not open leaves the stream failed, the
        // writing is then skipped, and flush still reports it. The exit code is 1 here and 2 for
        // wrong usage.
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
