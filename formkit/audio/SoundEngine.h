// SoundEngine.h — what WaveOut asks of the sound module. The module is the one shared library that
// links libsndfile and libpulse. Each WaveOut has one engine, made through the module's C entry point.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace formkit {

// Open, IsOpen, Play, Stop, Close and LastError as WaveOut documents them.
class SoundEngine {
public:
    virtual ~SoundEngine() = default;
    virtual QString Open(const QString& path) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Play(bool notify) = 0;
    virtual bool Stop() = 0;
    virtual void Close() = 0;
    virtual QString LastError() const = 0;
};

// Called with a WaveOut::Completion once per playback that asked to notify. It is called from the
// audio service's thread, or inside the engine call that caused it. So it must only hand the value on.
using SoundCompleted = std::function<void(int completion)>;

// Raised whenever SoundEngine, SoundCompleted or SoundModule change. A module built against
// another layout is then refused, not called.
inline constexpr std::uint32_t kSoundModuleVersion = 1;

// What the entry point returns. The version comes first, so that any module's can be read.
struct SoundModule {
    std::uint32_t version;
    SoundEngine* (*create)(SoundCompleted completed);
};

// The name the module exports its entry point under.
inline constexpr char kSoundModuleEntry[] = "formkit_sound_module";

} // namespace formkit

extern "C" const formkit::SoundModule* formkit_sound_module();
