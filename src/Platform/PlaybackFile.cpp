#include "Platform/PlaybackFile.h"

#include "Platform/FFmpegLog.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// Demuxers of audio containers. Playlist and reference formats (HLS, concat, DASH...) are not
// among them, so a crafted file cannot make the reader follow a reference to another file.
constexpr const char* formatWhitelist =
    "mp3,flac,ogg,mov,matroska,wav,w64,aiff,aac,ac3,eac3,ape,wv,mpc,mpc8,asf,dts,dtshd,caf,"
    "tta,au,amr,dsf,loas,truehd,mlp,shorten,tak,wsaud,voc,xwma,rso,sox,iff";

// Decoding after a seek starts this much earlier, so that codecs with inter-frame state (the
// MP3 bit reservoir, Opus pre-roll) have settled when the wanted sample comes out.
constexpr double seekPrerollSeconds = 0.2;

// Source samples fed to the resampler ahead of a seek target.
constexpr std::int64_t resamplerMargin = 256;

// Packets that fail to decode are skipped; this many in a row end the file.
constexpr int maxConsecutiveErrors = 100;

int interruptCallback(void* opaque)
{
    const auto* flag = static_cast<const std::atomic<bool>*>(opaque);
    return flag && flag->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

struct PlaybackFile::Decoder
{
    QByteArray url;
    const std::atomic<bool>* abort = nullptr;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    AVRational timeBase{1, 1};

    int sourceRate = 0;
    int outRate = PlaybackFile::defaultOutputRate;
    double duration = 0;
    bool seeksFromStart = false;   // formats whose seeking is unreliable: decode from the start

    // The resampler's current input.
    AVChannelLayout swrLayout{};
    int swrRate = 0;
    int swrFormat = -1;

    // Decoding position, in source samples from the first sample of the file.
    std::int64_t startPts = AV_NOPTS_VALUE;   // timestamp of the first sample
    std::int64_t nextSample = 0;
    std::int64_t dropUntil = 0;                // samples before this are decoded and dropped
    std::int64_t dropOutput = 0;               // then this many output frames as well
    bool positionUnknown = false;              // after a seek: the next frame's timestamp tells
    bool demuxEnded = false;
    bool decoderDrained = false;
    bool swrFlushed = false;
    bool untouched = false;   // at the beginning, nothing read since opening

    std::vector<float> pending;   // converted output not read yet
    size_t pendingPos = 0;

    ~Decoder()
    {
        closeContexts();
        av_channel_layout_uninit(&swrLayout);
        swr_free(&swr);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    void closeContexts()
    {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        streamIndex = -1;
    }

    bool openContexts()
    {
        closeContexts();
        format = avformat_alloc_context();
        if (!format)
            return false;
        format->interrupt_callback.callback = interruptCallback;
        format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(abort);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        av_dict_set(&options, "format_whitelist", formatWhitelist, 0);
        const int opened = avformat_open_input(&format, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) {
            format = nullptr;   // freed by avformat_open_input
            return false;
        }
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;

        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (streamIndex < 0 && format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                streamIndex = static_cast<int>(i);
            else
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        if (streamIndex < 0)
            return false;
        AVStream* stream = format->streams[streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return false;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0)
            return false;
        codec->pkt_timebase = stream->time_base;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        timeBase = stream->time_base;
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return false;
        sourceRate = codec->sample_rate;

        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        const bool isOgg = std::strstr(format->iformat->name, "ogg") != nullptr;
        const AVCodecID id = stream->codecpar->codec_id;
        seeksFromStart = (isOgg && id == AV_CODEC_ID_FLAC) || id == AV_CODEC_ID_MUSEPACK7
            || id == AV_CODEC_ID_MUSEPACK8;

        nextSample = 0;
        positionUnknown = false;
        demuxEnded = false;
        decoderDrained = false;
        swrFlushed = false;
        return true;
    }

    bool configureResampler(const AVFrame* f)
    {
        AVChannelLayout layout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
            const int channels = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels
                                                              : codec->ch_layout.nb_channels;
            av_channel_layout_default(&layout, channels);
        } else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0) {
            return false;
        }
        if (swr && swrRate == f->sample_rate && swrFormat == f->format
            && av_channel_layout_compare(&swrLayout, &layout) == 0) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        swrLayout = layout;
        swrRate = f->sample_rate;
        swrFormat = f->format;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, outRate, &swrLayout,
                                static_cast<AVSampleFormat>(swrFormat), swrRate, 0, nullptr)
            < 0)
            return false;
        if (swrLayout.nb_channels == 1) {
            // Mono plays at full level on both sides rather than 3 dB down.
            const double matrix[2] = {1.0, 1.0};
            swr_set_matrix(swr, matrix, 1);
        }
        if (swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        return true;
    }

    void resetResampler()
    {
        if (swr)
            swr_init(swr);   // clears its history
        swrFlushed = false;
    }

    // Next decoded frame into `frame`; false at the end of the stream or on a fatal error.
    bool decodeFrame()
    {
        if (!format || !codec) {   // a reopen failed (file removed meanwhile)
            decoderDrained = true;
            return false;
        }
        int errors = 0;
        while (true) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0)
                return true;
            if (result != AVERROR(EAGAIN)) {
                if (result != AVERROR_EOF && ++errors < maxConsecutiveErrors)
                    continue;
                decoderDrained = true;
                return false;
            }
            if (demuxEnded) {
                decoderDrained = true;
                return false;
            }
            result = av_read_frame(format, packet);
            if (result < 0) {
                demuxEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                result = avcodec_send_packet(codec, packet);
                if (result < 0 && result != AVERROR(EAGAIN) && ++errors >= maxConsecutiveErrors) {
                    av_packet_unref(packet);
                    decoderDrained = true;
                    return false;
                }
            }
            av_packet_unref(packet);
        }
    }

    // For containers that state no duration: the end of the last packet, or failing that the
    // number of samples decoded. Leaves the file to be reopened.
    double measureDuration()
    {
        if (!format)
            return 0;
        std::int64_t end = AV_NOPTS_VALUE;
        std::int64_t summed = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex) {
                if (packet->pts != AV_NOPTS_VALUE)
                    end = std::max(end == AV_NOPTS_VALUE ? packet->pts : end,
                                   packet->pts + std::max<std::int64_t>(packet->duration, 0));
                summed += std::max<std::int64_t>(packet->duration, 0);
            }
            av_packet_unref(packet);
            if (abort && abort->load(std::memory_order_relaxed))
                return 0;
        }
        const std::int64_t first = startPts != AV_NOPTS_VALUE ? startPts : 0;
        if (end != AV_NOPTS_VALUE && end > first)
            return static_cast<double>(end - first) * av_q2d(timeBase);
        if (summed > 0)
            return static_cast<double>(summed) * av_q2d(timeBase);
        if (!openContexts())
            return 0;
        std::int64_t samples = 0;
        while (decodeFrame()) {
            samples += frame->nb_samples;
            av_frame_unref(frame);
        }
        return static_cast<double>(samples) / sourceRate;
    }

    // Decoding from the very beginning: reopening resets the decoder's start padding as well.
    bool rewind()
    {
        pending.clear();
        pendingPos = 0;
        if (!openContexts())
            return false;
        resetResampler();
        untouched = true;
        return true;
    }

    // Converts the decoded frame (minus samples before dropUntil) into `pending`.
    // False when the frame cannot be placed and decoding restarted.
    bool takeFrame()
    {
        if (positionUnknown) {
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                ? frame->best_effort_timestamp
                : frame->pts;
            std::int64_t sample = 0;
            if (pts != AV_NOPTS_VALUE && startPts != AV_NOPTS_VALUE)
                sample = av_rescale_q(pts - startPts, timeBase, AVRational{1, sourceRate});
            if (pts == AV_NOPTS_VALUE || startPts == AV_NOPTS_VALUE || sample > dropUntil
                || sample < sourceRate) {
                // The seek landed after the target, or the position is unknown, or it landed in
                // the first second, where some demuxers (short Ogg files) label packets unlike
                // a decode from the start: decode from the start and count.
                av_frame_unref(frame);
                rewind();
                return false;
            }
            nextSample = sample;
            positionUnknown = false;
        }

        const std::int64_t first = nextSample;
        const int count = frame->nb_samples;
        nextSample += count;
        if (count <= 0 || first + count <= dropUntil) {
            av_frame_unref(frame);
            return true;
        }
        if (!configureResampler(frame)) {
            av_frame_unref(frame);
            return true;
        }
        const int skip = first < dropUntil ? static_cast<int>(dropUntil - first) : 0;
        const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                              : swrLayout.nb_channels;
        const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
        const int bytes = av_get_bytes_per_sample(sampleFormat);
        const bool planar = av_sample_fmt_is_planar(sampleFormat);
        const uint8_t* input[AV_NUM_DATA_POINTERS] = {};
        const int planes = planar ? std::min(channels, AV_NUM_DATA_POINTERS) : 1;
        if (planar && channels > AV_NUM_DATA_POINTERS) {
            // Many-channel planar audio keeps its planes in extended_data.
            std::vector<const uint8_t*> many(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                many[static_cast<size_t>(c)] = frame->extended_data[c] + static_cast<ptrdiff_t>(skip) * bytes;
            convert(many.data(), count - skip);
        } else {
            for (int p = 0; p < planes; ++p) {
                const ptrdiff_t offset = planar ? static_cast<ptrdiff_t>(skip) * bytes
                                                : static_cast<ptrdiff_t>(skip) * bytes * channels;
                input[p] = frame->extended_data[p] + offset;
            }
            convert(input, count - skip);
        }
        av_frame_unref(frame);
        return true;
    }

    void convert(const uint8_t** input, int count)
    {
        if (!swr)
            return;
        const int capacity = swr_get_out_samples(swr, count);
        if (capacity <= 0)
            return;
        compactPending();
        const size_t base = pending.size();
        pending.resize(base + static_cast<size_t>(capacity) * 2);
        auto* out = reinterpret_cast<uint8_t*>(pending.data() + base);
        const int made = std::max(swr_convert(swr, &out, capacity, input, count), 0);
        pending.resize(base + static_cast<size_t>(made) * 2);
        if (dropOutput > 0 && made > 0) {
            const auto n = static_cast<ptrdiff_t>(std::min<std::int64_t>(dropOutput, made));
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(base),
                          pending.begin() + static_cast<ptrdiff_t>(base) + n * 2);
            dropOutput -= n;
        }
    }

    void compactPending()
    {
        if (pendingPos == 0)
            return;
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(pendingPos));
        pendingPos = 0;
    }

    // Fills `pending` with more output; false at the end of the file.
    bool refill()
    {
        while (pendingPos >= pending.size()) {
            if (abort && abort->load(std::memory_order_relaxed))
                return false;
            if (!decoderDrained && decodeFrame()) {
                takeFrame();
                continue;
            }
            if (swr && !swrFlushed) {
                swrFlushed = true;
                convert(nullptr, 0);
                continue;
            }
            return false;
        }
        return true;
    }
};

PlaybackFile::PlaybackFile() = default;
PlaybackFile::~PlaybackFile() = default;

std::unique_ptr<PlaybackFile> PlaybackFile::open(const QString& path)
{
    quietFFmpegLog();   // failures give null, no log
    if (path.isEmpty())
        return nullptr;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return nullptr;   // also keeps FIFOs and devices, which could block, away

    std::unique_ptr<PlaybackFile> file(new PlaybackFile);
    file->m_path = path;
    file->m_decoder = std::make_unique<Decoder>();
    Decoder& d = *file->m_decoder;
    // Always a plain file: the "file:" protocol with the path as it is, never a URL.
    d.url = QByteArrayLiteral("file:") + QFile::encodeName(info.absoluteFilePath());
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame || !d.openContexts())
        return nullptr;

    // Something must actually decode; the first frame also fixes the timestamp of sample 0.
    if (!d.decodeFrame())
        return nullptr;
    d.startPts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp
                                                                  : d.frame->pts;
    d.takeFrame();
    if (d.pending.empty() && !d.refill())
        return nullptr;
    if (d.duration <= 0) {
        const double measured = d.measureDuration();
        if (!d.rewind())
            return nullptr;
        d.duration = measured;
    }
    d.untouched = true;
    return file;
}

double PlaybackFile::duration() const
{
    return m_decoder->duration;
}

int PlaybackFile::sourceSampleRate() const
{
    return m_decoder->sourceRate;
}

int PlaybackFile::outputRate() const
{
    return m_decoder->outRate;
}

void PlaybackFile::setOutputRate(int rate)
{
    if (rate <= 0 || rate == m_decoder->outRate)
        return;
    m_decoder->outRate = rate;
    swr_free(&m_decoder->swr);
    m_decoder->swrRate = 0;
    m_decoder->untouched = false;
    seek(0);
}

bool PlaybackFile::seek(std::int64_t outputFrame)
{
    Decoder& d = *m_decoder;
    if (outputFrame <= 0 && d.untouched && d.dropUntil == 0)
        return true;
    d.untouched = false;
    d.pending.clear();
    d.pendingPos = 0;
    // The source position to decode from. When resampling, decoding starts a little earlier, at
    // a sample that falls exactly on an output frame, so that the resampler has settled and the
    // output frames line up with those of a decode from the start; the rest is dropped after
    // conversion.
    std::int64_t target = std::max<std::int64_t>(outputFrame, 0);
    d.dropOutput = 0;
    if (d.sourceRate != d.outRate && target > 0) {
        const std::int64_t g = std::gcd(d.sourceRate, d.outRate);
        const std::int64_t sourceStep = d.sourceRate / g;
        const std::int64_t outputStep = d.outRate / g;
        const std::int64_t wanted = av_rescale(target, d.sourceRate, d.outRate) - resamplerMargin;
        const std::int64_t blocks = std::max<std::int64_t>(wanted, 0) / sourceStep;
        d.dropOutput = target - blocks * outputStep;
        target = blocks * sourceStep;
    }
    d.dropUntil = target;
    if (target == 0 || d.seeksFromStart)
        return d.rewind();

    const std::int64_t preroll = static_cast<std::int64_t>(seekPrerollSeconds * d.sourceRate);
    const std::int64_t from = std::max<std::int64_t>(0, target - preroll);
    const std::int64_t ts = (d.startPts != AV_NOPTS_VALUE ? d.startPts : 0)
        + av_rescale_q(from, AVRational{1, d.sourceRate}, d.timeBase);
    if (!d.format || av_seek_frame(d.format, d.streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return d.rewind();
    avcodec_flush_buffers(d.codec);
    d.resetResampler();
    d.positionUnknown = true;
    d.demuxEnded = false;
    d.decoderDrained = false;
    return true;
}

int PlaybackFile::read(float* out, int maxFrames)
{
    Decoder& d = *m_decoder;
    d.untouched = false;
    int done = 0;
    while (done < maxFrames) {
        if (d.pendingPos >= d.pending.size() && !d.refill())
            break;
        const size_t available = (d.pending.size() - d.pendingPos) / 2;
        const size_t n = std::min(available, static_cast<size_t>(maxFrames - done));
        std::memcpy(out + static_cast<size_t>(done) * 2, d.pending.data() + d.pendingPos,
                    n * 2 * sizeof(float));
        d.pendingPos += n * 2;
        done += static_cast<int>(n);
    }
    if (d.pendingPos >= d.pending.size()) {
        d.pending.clear();
        d.pendingPos = 0;
    }
    return done;
}

bool PlaybackFile::atEnd() const
{
    const Decoder& d = *m_decoder;
    return d.pendingPos >= d.pending.size() && d.decoderDrained && (!d.swr || d.swrFlushed);
}

void PlaybackFile::setAbortFlag(const std::atomic<bool>* flag)
{
    m_decoder->abort = flag;
    if (m_decoder->format)
        m_decoder->format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(flag);
}
