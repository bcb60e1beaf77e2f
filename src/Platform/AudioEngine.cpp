#include "Platform/AudioEngine.h"

#include "Platform/Mixer.h"

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SDL's audio start connects to the session bus, and so does Qt's menu bar. Where none runs
// (no address set, no bus socket in the runtime folder, as under Xvfb or in CI), libdbus
// launches one: it forks this multithreaded process, runs dbus-launch and waits for it, and the
// copy can hang on a lock that another thread held. An address that fails at once rules that
// out and launches nothing. Set as the library loads, before main and before any other thread
// can read the environment; a bus that runs stays in use.
[[gnu::constructor]] void neverLaunchASessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info{};
        if (::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
            return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

constexpr Uint16 bufferFrames = 512;   // about 12 ms at 44.1 kHz

// SDL's audio subsystem, started once on first use (main thread).
bool ensureAudio(QString* error)
{
    static bool initialized = false;
    if (initialized)
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Bramlow");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = QString::fromUtf8(SDL_GetError());
        return false;
    }
    initialized = true;
    return true;
}

OutputDevice makeDevice(bool isCapture, const QString& name, std::optional<int> channels)
{
    OutputDevice device;
    device.name = name;
    if (isCapture) {
        device.inputChannels = channels;
        device.outputChannels = 0;
    } else {
        device.inputChannels = 0;
        device.outputChannels = channels;
    }
    device.id = OutputDevice::idFor(isCapture, name);
    return device;
}

std::optional<OutputDevice> defaultOutput()
{
    if (!ensureAudio(nullptr))
        return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        const QString text = QString::fromUtf8(name);
        SDL_free(name);
        return makeDevice(false, text, spec.channels);
    }
    // Drivers that cannot tell the default device: the first listed output stands for it.
    const QList<OutputDevice> outputs = AudioEngine::outputDevices();
    if (!outputs.isEmpty())
        return outputs.first();
    return std::nullopt;
}

} // namespace

struct AudioEngine::Device
{
    std::shared_ptr<Mixer> mixer;
    Mixer* rendering = nullptr;   // what the callback renders; changed under SDL's device lock
    SDL_AudioDeviceID handle = 0;
    std::optional<OutputDevice> chosen;
    std::optional<OutputDevice> opened;

    static void callback(void* userdata, Uint8* stream, int length)
    {
        auto* self = static_cast<Device*>(userdata);
        const int frames = length / static_cast<int>(2 * sizeof(float));
        if (self->rendering)
            self->rendering->renderRealtime(reinterpret_cast<float*>(stream), frames);
        else
            std::memset(stream, 0, static_cast<size_t>(length));
    }

    SDL_AudioDeviceID open(const char* name)
    {
        SDL_AudioSpec want{};
        want.freq = mixer->sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = bufferFrames;
        want.callback = &Device::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device needs.
        return SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    }
};

AudioEngine::AudioEngine()
    : m_device(std::make_unique<Device>())
{
}

AudioEngine::~AudioEngine()
{
    stop();
}

void AudioEngine::setOutput(std::shared_ptr<Mixer> mixer)
{
    Device& d = *m_device;
    if (d.handle)
        SDL_LockAudioDevice(d.handle);
    d.rendering = mixer.get();
    if (d.handle)
        SDL_UnlockAudioDevice(d.handle);
    d.mixer = std::move(mixer);
}

bool AudioEngine::start(QString* error)
{
    Device& d = *m_device;
    if (d.handle)
        return true;
    if (!d.mixer) {
        if (error)
            *error = QStringLiteral("The engine has no output");
        return false;
    }
    if (!ensureAudio(error))
        return false;
    d.rendering = d.mixer.get();
    d.opened.reset();
    if (d.chosen) {
        const QByteArray name = d.chosen->name.toUtf8();
        d.handle = d.open(name.constData());
        if (d.handle)
            d.opened = d.chosen;
    }
    if (!d.handle) {
        // The chosen device is gone (or none was chosen): the system's default output.
        d.handle = d.open(nullptr);
        if (d.handle)
            d.opened = defaultOutput();
    }
    if (!d.handle) {
        if (error)
            *error = QString::fromUtf8(SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(d.handle, 0);
    return true;
}

void AudioEngine::stop()
{
    Device& d = *m_device;
    if (!d.handle)
        return;
    SDL_CloseAudioDevice(d.handle);   // returns once the callback has finished for good
    d.handle = 0;
    d.opened.reset();
}

bool AudioEngine::isRunning() const
{
    return m_device->handle != 0;
}

void AudioEngine::setOutputDevice(const OutputDevice& device)
{
    Device& d = *m_device;
    d.chosen = device;
    if (d.handle) {
        stop();
        start();
    }
}

std::optional<OutputDevice> AudioEngine::currentOutputDevice() const
{
    const Device& d = *m_device;
    if (d.handle)
        return d.opened;
    if (d.chosen)
        return d.chosen;
    return defaultOutput();
}

QList<OutputDevice> AudioEngine::allDevices()
{
    QList<OutputDevice> devices;
    if (!ensureAudio(nullptr))
        return devices;
    for (const bool capture : {false, true}) {
        const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
            if (!name)
                continue;
            std::optional<int> channels;
            SDL_AudioSpec spec{};
            if (SDL_GetAudioDeviceSpec(i, capture ? 1 : 0, &spec) == 0 && spec.channels > 0)
                channels = spec.channels;
            devices.append(makeDevice(capture, QString::fromUtf8(name), channels));
        }
    }
    return devices;
}

QList<OutputDevice> AudioEngine::outputDevices()
{
    QList<OutputDevice> outputs;
    for (const OutputDevice& device : allDevices()) {
        if (device.outputChannels.value_or(1) > 0)   // unknown counts stay listed
            outputs.append(device);
    }
    return outputs;
}
