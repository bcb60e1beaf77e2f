#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <optional>

struct ZSTD_CCtx_s;
struct ZSTD_CDict_s;
struct ZSTD_DDict_s;

// Cached values as zstd frames that carry a checksum of their content, so that a read tells
// damage from data. Anything else (plain bytes, frames without a checksum as older caches hold,
// a frame that fails its checksum) reads as no value.
class CheckedFrame
{
public:
    using Compressor = std::unique_ptr<ZSTD_CCtx_s, size_t (*)(ZSTD_CCtx_s*)>;
    // The decompression dictionary with that id; null when there is none.
    using Dictionaries = std::function<ZSTD_DDict_s*(unsigned id)>;

    static constexpr int compressionLevel = 3;

    // A context whose frames carry the checksum, compressing with the dictionary when one is
    // given; null when it cannot be made.
    static Compressor compressor(const ZSTD_CDict_s* dictionary = nullptr);
    // The frame of the value, in `frame` (whose capacity is reused); false when compression fails.
    static bool compress(ZSTD_CCtx_s* context, QByteArrayView value, QByteArray& frame);
    // The content of a checked frame; none when the bytes are no such frame, fail its checksum or
    // need a dictionary that `dictionaries` does not give.
    static std::optional<QByteArray> decompress(QByteArrayView frame, const Dictionaries& dictionaries = {});
};
