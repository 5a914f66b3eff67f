/*
 * Cuts fed bytes into lines and copies only what must outlive its piece. Feed settles the
 * byte-order mark and sets the piece; Next hands out a line lying whole in that piece as a view
 * into it, while a line begun in an earlier piece is gathered in pending_ through Keep. Complete
 * strips the CR and applies the limit to both kinds, and Finish does the same for what is left at
 * the end.
 */
#include "protocol/line_splitter.h"

namespace framecalc::jsonl {

std::string TooLongMessage(std::size_t maxLineBytes) {
    return "line longer than the limit of " + std::to_string(maxLineBytes) + " bytes";
}

LineSplitter::LineSplitter(std::size_t maxLineBytes) : maxLine_(maxLineBytes) {}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

void LineSplitter::Feed(std::string_view bytes) {
    if (pendingHanded_) {
        pending_.clear();
        pendingHanded_ = false;
    }
    // The mark may arrive split over several pieces.
    while (!bomDecided_ && !bytes.empty()) {
        if (bytes.front() != kByteOrderMark[bomSeen_]) {
            // For EF followed by 41, the EF was held back as a possible mark; it goes into
            // pending_ now, and the 41 is still in `bytes` behind it.
            Keep(kByteOrderMark.substr(0, bomSeen_));  // it was text after all
            bomDecided_ = true;
        } else {
            bytes.remove_prefix(1);
            bomDecided_ = ++bomSeen_ == kByteOrderMark.size();
        }
    }
    piece_ = bytes;
}

std::optional<Line> LineSplitter::Complete(std::string_view text) {
    // The CR goes before the size is checked, so a line of exactly the limit passes with either
    // line break.
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (text.size() > maxLine_) {
        return Line{{}, true};
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return Line{text, false};
}

// Holds the start of an unfinished line, or drops it once it is sure to be
// too long (one byte more than the limit may still be the CR of a CR LF).
void LineSplitter::Keep(std::string_view bytes) {
    if (discarding_) {
        return;
    }
    if (pending_.size() + bytes.size() > maxLine_ + 1) {
        discarding_ = true;
        pending_.clear();
        return;
    }
    pending_.append(bytes);
}

std::optional<Line> LineSplitter::Next() {
    while (!piece_.empty()) {
        if (pendingHanded_) {
            pending_.clear();
            pendingHanded_ = false;
        }
        const std::size_t end = piece_.find('\n');
        if (end == std::string_view::npos) {
            Keep(piece_);
            piece_ = {};
            break;
        }
        const std::string_view head = piece_.substr(0, end);
        piece_.remove_prefix(end + 1);
        // An empty pending_ alone does not mean a fresh line: it is also empty while discarding_,
        // when this head is the tail of a line already dropped.
        if (pending_.empty() && !discarding_) {
            if (auto line = Complete(head)) {
                return line;
            }
            continue;
        }
        Keep(head);
        if (discarding_) {
            discarding_ = false;
            return Line{{}, true};
        }
        // The line returned is a view into pending_, so clearing waits for the next call. The flag
        // is set even when Complete returns nothing, so an empty line leaves nothing behind
        // either.
        pendingHanded_ = true;
        if (auto line = Complete(pending_)) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<Line> LineSplitter::Finish() {
    if (!bomDecided_) {
        Keep(kByteOrderMark.substr(0, bomSeen_));
        bomDecided_ = true;
    }
    if (pendingHanded_) {
        pending_.clear();
        pendingHanded_ = false;
    }
    if (discarding_) {
        discarding_ = false;
        return Line{{}, true};
    }
    pendingHanded_ = true;
    return Complete(pending_);
}

}  // namespace framecalc::jsonl
