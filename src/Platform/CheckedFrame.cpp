/*
 * Stores cached values as zstd frames that carry a checksum of their content, and reads back only
 * frames of that kind. compressor() builds a reusable context with the level, the checksum flag
 * and an optional dictionary. compress() uses that context to fill a buffer the caller owns.
 * decompress() rejects input without the checksum flag and sizes its output from the frame header.
 * It then picks a dictionary by the frame's id and accepts only a result of exactly the announced
 * length. Each thread gets its own decompression context, so concurrent readers never share one.
 */
#include "Platform/CheckedFrame.h"

#include <zstd.h>

#include <cstring>

namespace {

// A zstd frame whose header announces a checksum of its content.
bool isCheckedFrame(QByteArrayView data)
{
    static constexpr unsigned char magic[4] = {0x28, 0xB5, 0x2F, 0xFD};
    constexpr unsigned char checksumFlag = 0x04; // in the frame header descriptor
    // The size test must be greater than 4 so that data[4] exists; input of exactly four bytes is
    // rejected.
    return data.size() > 4 && std::memcmp(data.data(), magic, 4) == 0
        && (static_cast<unsigned char>(data[4]) & checksumFlag);
}

// One decompression context per reading thread.
ZSTD_DCtx* decompressionContext()
{
    // thread_local gives each reading thread one context, kept for the life of the thread and
    // freed when it exits.
    thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    return context.get();
}

} // namespace

CheckedFrame::Compressor CheckedFrame::compressor(const ZSTD_CDict* dictionary)
{
    Compressor context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    // Any failed step yields a null Compressor, so a caller checks a single pointer; a null
    // dictionary leaves the context in no-dictionary mode.
    if (!context || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, compressionLevel))
        || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))
        || ZSTD_isError(ZSTD_CCtx_refCDict(context.get(), dictionary)))
        return Compressor(nullptr, ZSTD_freeCCtx);
    return context;
}

bool CheckedFrame::compress(ZSTD_CCtx* context, QByteArrayView value, QByteArray& frame)
{
    // The buffer is sized to ZSTD_compressBound so that one-shot compression cannot run out of
    // room, even for incompressible input.
    frame.resize(qsizetype(ZSTD_compressBound(size_t(value.size()))));
    const size_t size =
        ZSTD_compress2(context, frame.data(), size_t(frame.size()), value.data(), size_t(value.size()));
    if (ZSTD_isError(size))
        return false;
    frame.resize(qsizetype(size));
    return true;
}

std::optional<QByteArray> CheckedFrame::decompress(QByteArrayView frame, const Dictionaries& dictionaries)
{
    // zstd verifies the content checksum as it decompresses.
    if (!isCheckedFrame(frame))
        return std::nullopt;
    const char* data = frame.data();
    const size_t size = size_t(frame.size());
    const unsigned long long original = ZSTD_getFrameContentSize(data, size);
    // The output buffer comes from the header's size, so frames without one are refused; anything
    // above 2^31 bytes is refused to bound the allocation.
    if (original == ZSTD_CONTENTSIZE_UNKNOWN || original == ZSTD_CONTENTSIZE_ERROR || original > (1ull << 31))
        return std::nullopt;
    QByteArray out(qsizetype(original), Qt::Uninitialized);
    size_t written = 0;
    // Dictionary id 0 means the frame needs no dictionary; a nonzero id the callback cannot
    // resolve reads as a miss.
    if (const unsigned id = ZSTD_getDictID_fromFrame(data, size)) {
        ZSTD_DDict* dict = dictionaries ? dictionaries(id) : nullptr;
        if (!dict)
            return std::nullopt;
        written = ZSTD_decompress_usingDDict(decompressionContext(), out.data(), size_t(out.size()), data, size, dict);
    } else {
        written = ZSTD_decompressDCtx(decompressionContext(), out.data(), size_t(out.size()), data, size);
    }
    // A result shorter than the header announced also counts as a miss.
    if (ZSTD_isError(written) || written != original)
        return std::nullopt;
    return out;
}
