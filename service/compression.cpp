/*
 * Compresses a whole byte string in one call, by brotli or gzip as the coding's name says. Both
 * paths size the output for the worst case first, compress into it and cut it to the length
 * written; a failure gives nullopt, never partial output.
 */
#include "service/compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <cstdint>
#include <limits>

namespace framecalc::serve {

namespace {

std::optional<std::string> Brotli(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    // The size bound is 0 when the input is too large for brotli to state one, hence the empty
    // check. The call takes size as the room available and leaves the bytes written in it.
    if (out.empty() ||
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                              bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              &size, reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::optional<std::string> Gzip(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        return std::nullopt;
    }
    z_stream stream{};
    // 16 over the window's bits: a gzip header (no name, no time), as
    // "gzip -9n" writes the files beside the widget's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::nullopt;
    }
    const uLong bound = deflateBound(&stream, static_cast<uLong>(bytes.size()));
    // zlib counts available bytes in uInt, so an input that fits may still have a bound that does
    // not.
    if (bound > std::numeric_limits<uInt>::max()) {
        deflateEnd(&stream);
        return std::nullopt;
    }
    std::string out(bound, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With room for the full bound, one Z_FINISH call completes the stream; any result but
    // Z_STREAM_END is a failure.
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (done != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> Compressed(std::string_view bytes, std::string_view coding) {
    if (coding == "br") {
        return Brotli(bytes);
    }
    if (coding == "gzip") {
        return Gzip(bytes);
    }
    return std::nullopt;
}

}  // namespace framecalc::serve
