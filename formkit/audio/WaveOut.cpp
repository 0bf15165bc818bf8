// WaveOut.cpp — hands each call to the sound module's engine, loaded at the first Open. A program
// that never plays a sound so never maps libsndfile, libpulse and their codecs.
#include "WaveOut.h"

#include "Language.h"
#include "SoundEngine.h"

#include <QMetaObject>

#include <dlfcn.h>
#include <link.h>

namespace formkit {
namespace {

// The loaded module's entry, kept to the end of the process: its engines may live until then, and
// libpulse is not made to be unloaded.
const SoundModule* loaded = nullptr;

QString NotLoaded(const char* why)
{
    // The loader's own words name the file and what it lacks; they stay as it gives them.
    return InUserLanguage(QStringLiteral("The sound module cannot be loaded: %1"),
                          QStringLiteral("ｻｳﾝﾄﾞﾓｼﾞｭｰﾙを読み込めません: %1"))
        .arg(QString::fromLocal8Bit(why));
}

QString Refused(void* handle, std::uint32_t version)
{
    link_map* map = nullptr;
    const char* path = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : FORMKIT_SOUND_MODULE;
    return InUserLanguage(QStringLiteral("The sound module %1 is of version %2, but this program needs version %3"),
                          QStringLiteral("ｻｳﾝﾄﾞﾓｼﾞｭｰﾙ %1 のﾊﾞｰｼﾞｮﾝは %2 ですが、このﾌﾟﾛｸﾞﾗﾑにはﾊﾞｰｼﾞｮﾝ %3 が必要です"))
        .arg(QString::fromLocal8Bit(path))
        .arg(version)
        .arg(kSoundModuleVersion);
}

// dlopen called from here, the executable's own code, searches the executable's RUNPATH, where
// the build puts the module's folder. A module that cannot be used is unloaded again.
QString LoadModule()
{
    if (loaded)
        return {};
    void* handle = ::dlopen(FORMKIT_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return NotLoaded(::dlerror());
    QString error;
    const auto entry = reinterpret_cast<decltype(&formkit_sound_module)>(::dlsym(handle, kSoundModuleEntry));
    if (!entry) {
        error = NotLoaded(::dlerror());
    } else if (const SoundModule* module = entry(); module->version != kSoundModuleVersion) {
        error = Refused(handle, module->version);
    } else {
        loaded = module;
        return {};
    }
    ::dlclose(handle);
    return error;
}

} // namespace

WaveOut::WaveOut(QObject* parent) : QObject(parent) {}

WaveOut::~WaveOut() = default;

QString WaveOut::Open(const QString& path)
{
    if (!engine_) {
        if (QString error = LoadModule(); !error.isEmpty())
            return error;
        engine_.reset(loaded->create([this](int completion) {
            // Queued with this as context: dropped if this is gone before the loop runs.
            QMetaObject::invokeMethod(
                this, [this, completion] { emit Completed(completion); }, Qt::QueuedConnection);
        }));
    }
    return engine_->Open(path);
}

bool WaveOut::IsOpen() const
{
    return engine_ && engine_->IsOpen();
}

bool WaveOut::Play(bool notify)
{
    return engine_ && engine_->Play(notify);
}

bool WaveOut::Stop()
{
    return engine_ && engine_->Stop();
}

void WaveOut::Close()
{
    if (engine_)
        engine_->Close();
}

QString WaveOut::LastError() const
{
    return engine_ ? engine_->LastError() : QString();
}

} // namespace formkit
