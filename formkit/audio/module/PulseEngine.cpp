// PulseEngine.cpp — the sound module's engine. libsndfile decodes in the stream's write callback.
// libpulse's threaded main loop is the only extra thread. Every member of PulseEngine is touched
// only with its lock held.
#include "Language.h"
#include "SoundEngine.h"
#include "WaveOut.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <pulse/pulseaudio.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace formkit {
namespace {

QString UnknownError()
{
    return QStringLiteral("原因不明のｴﾗｰ");
}

// The texts of failures are the libraries' own in English. In Japanese they are ours, by the kind
// of failure: libsndfile has no translations, and libpulse's follow the C library's locale, which
// need not be the one the toolkit reads.

// The audio service's text for an error. japanese says what failed.
QString PulseText(int error, const QString& japanese)
{
    const char* text = error != PA_OK ? pa_strerror(error) : nullptr;
    return text && *text ? InUserLanguage(QString::fromUtf8(text), japanese) : UnknownError();
}

// file may be null: then the text of the last failed sf_open_fd.
QString SndfileText(SNDFILE* file)
{
    const int error = sf_error(file);
    const char* text = error != SF_ERR_NO_ERROR ? sf_strerror(file) : nullptr;
    if (!text || !*text)
        return UnknownError();
    if (!InJapanese())
        return QString::fromUtf8(text);
    // libsndfile's header names four kinds; its other numbers are finer ones, of damage or of
    // what it cannot decode.
    switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return QStringLiteral("ﾌｧｲﾙの形式を認識できません");
    case SF_ERR_SYSTEM:
        return QStringLiteral("ﾌｧｲﾙを読み込めません");
    case SF_ERR_UNSUPPORTED_ENCODING:
        return QStringLiteral("このﾌｧｲﾙの符号化方式は再生できません");
    default:
        return QStringLiteral("ﾌｧｲﾙが壊れているか、再生できない形式です");
    }
}

// Why a file cannot be opened, from the system's error number.
QString OpenText(int error)
{
    if (!InJapanese())
        return QStringLiteral("The file cannot be opened: %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("ﾌｧｲﾙが見つかりません");
    case EACCES:
    case EPERM:
        return QStringLiteral("ﾌｧｲﾙを読む権限がありません");
    default:
        return QStringLiteral("ﾌｧｲﾙを開けません");
    }
}

QString NotPlayableKindText()
{
    return InUserLanguage(QStringLiteral("Not a sound file: a device, pipe or socket cannot be played."),
                          QStringLiteral("ﾃﾞﾊﾞｲｽ、ﾊﾟｲﾌﾟ、ｿｹｯﾄはｻｳﾝﾄﾞﾌｧｲﾙとして再生できません"));
}

// Pipes and devices would block the open or never end; directories are left to libsndfile.
bool IsPlayableKind(const struct stat& status)
{
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

struct PulseEngine final : SoundEngine {
    explicit PulseEngine(SoundCompleted done);
    // Ends any sound at once; no completion follows.
    ~PulseEngine() override;

    QString Open(const QString& path) override;
    bool IsOpen() const override;
    bool Play(bool notify) override;
    bool Stop() override;
    void Close() override;
    QString LastError() const override;

    SoundCompleted completed;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    SNDFILE* file = nullptr;
    int descriptor = -1; // the open file's, which libsndfile reads and leaves to us to close
    QByteArray streamName;
    pa_sample_spec sampleSpec{};
    pa_channel_map map{};
    bool shorts = false; // decoded as 16-bit integers (bit-exact), else as floats

    // The stream of the current or the next playback; one stream serves one playback.
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr; // draining, then asking how far the sink has played
    pa_time_event* tail = nullptr; // waiting for the sink to play what it still holds
    bool started = false;          // uncorked: the stream made by Open waits corked for Play
    bool endOfData = false;        // every frame of the file has been handed to the stream
    QString readError;             // why the data ended early, if it did

    bool playing = false; // a playback runs and its completion is still due
    bool notify = false;
    QString lastError;

    QString Connect();
    void DropContext();
    QString Describe(const SF_INFO& info);
    QString CreateStream(bool corked);
    void RetireStream(bool wait);
    void Fill(size_t bytes);
    void StartDrain();
    void Ended();
    void Finish(WaveOut::Completion completion);
    void Fail(const QString& text);
    QString ContextText() const
    {
        return PulseText(context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED,
                         QStringLiteral("ｻｳﾝﾄﾞｻｰﾊﾞｰとの通信に失敗しました"));
    }
    void CloseFile();

    static void ContextState(pa_context*, void* self);
    static void StreamState(pa_stream* s, void* self);
    static void RetiredState(pa_stream* s, void* self);
    static void StreamWrite(pa_stream* s, size_t bytes, void* self);
    static void Drained(pa_stream*, int success, void* self);
    static void PlayedKnown(pa_stream* s, int success, void* self);
    static void TailPlayed(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self);
};

// Reuses a connection that still works, else connects anew and waits for the outcome.
QString PulseEngine::Connect()
{
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
        return {};
    DropContext();
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (name.isEmpty())
        name = "formkit";
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), name.constData());
    if (!context)
        return UnknownError();
    pa_context_set_state_callback(context, &ContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                return {};
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(loop);
        }
    }
    const QString text = PulseText(pa_context_errno(context), QStringLiteral("ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません"));
    DropContext();
    return text;
}

void PulseEngine::DropContext()
{
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context); // also ends the streams still on it
    pa_context_unref(context);
    context = nullptr;
}

// Chooses how the file is handed to the audio service, or says why it cannot be.
QString PulseEngine::Describe(const SF_INFO& info)
{
    if (info.channels < 1 || info.channels > int(PA_CHANNELS_MAX))
        return InUserLanguage(QStringLiteral("The audio service cannot play %1 channels (1 to %2 can be played)."),
                              QStringLiteral("再生できるのは 1 から %2 ﾁｬﾝﾈﾙまでで、%1 ﾁｬﾝﾈﾙの音は再生できません"))
            .arg(info.channels)
            .arg(PA_CHANNELS_MAX);
    if (info.samplerate < 1 || unsigned(info.samplerate) > PA_RATE_MAX)
        return InUserLanguage(
                   QStringLiteral("The audio service cannot play a sample rate of %1 Hz (up to %2 Hz can be played)."),
                   QStringLiteral("再生できるｻﾝﾌﾟﾘﾝｸﾞ周波数は %2 Hz までで、%1 Hz の音は再生できません"))
            .arg(info.samplerate)
            .arg(PA_RATE_MAX);
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    shorts = encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8;
    sampleSpec.format = shorts ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    sampleSpec.rate = uint32_t(info.samplerate);
    sampleSpec.channels = uint8_t(info.channels);
    pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_WAVEEX);
    return {};
}

// A new stream playing the file from its first frame; corked, it waits for Play.
QString PulseEngine::CreateStream(bool corked)
{
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
        return ContextText();
    if (sf_seek(file, 0, SEEK_SET) < 0)
        return SndfileText(file);
    endOfData = false;
    readError.clear();
    started = !corked;
    stream = pa_stream_new(context, streamName.constData(), &sampleSpec, &map);
    if (!stream)
        return ContextText();
    pa_stream_set_state_callback(stream, &StreamState, this);
    pa_stream_set_write_callback(stream, &StreamWrite, this);
    const auto flags = corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
    if (pa_stream_connect_playback(stream, nullptr, nullptr, flags, nullptr, nullptr) < 0) {
        const QString text = ContextText();
        RetireStream(false);
        return text;
    }
    return {};
}

// Detaches the stream from the engine and ends it on the server; with wait, returns once the
// server has removed it. A stream still being created is ended as soon as it exists.
void PulseEngine::RetireStream(bool wait)
{
    if (drain) {
        pa_operation_cancel(drain);
        pa_operation_unref(drain);
        drain = nullptr;
    }
    if (tail) {
        pa_threaded_mainloop_get_api(loop)->time_free(tail);
        tail = nullptr;
    }
    pa_stream* s = stream;
    if (!s)
        return;
    stream = nullptr;
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, &RetiredState, this);
    const pa_stream_state_t state = pa_stream_get_state(s);
    const bool ending = state == PA_STREAM_CREATING || (state == PA_STREAM_READY && pa_stream_disconnect(s) >= 0);
    if (!ending) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
        return;
    }
    // RetiredState drops the engine's reference when the stream has ended.
    if (wait) {
        pa_stream_ref(s);
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            pa_threaded_mainloop_wait(loop);
        pa_stream_unref(s);
    }
}

// Decodes straight into the stream's buffers, as much as the server asks for.
void PulseEngine::Fill(size_t bytes)
{
    const size_t frameSize = pa_frame_size(&sampleSpec);
    while (bytes >= frameSize && !endOfData) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
            readError = ContextText();
            endOfData = true;
            break;
        }
        const auto frames = sf_count_t(std::min(size, bytes) / frameSize);
        if (frames == 0) { // a buffer smaller than a frame: wait for the next request
            pa_stream_cancel_write(stream);
            break;
        }
        sf_count_t got = shorts ? sf_readf_short(file, static_cast<short*>(data), frames)
                                : sf_readf_float(file, static_cast<float*>(data), frames);
        got = std::max<sf_count_t>(got, 0);
        if (got < frames) {
            endOfData = true;
            if (sf_error(file) != SF_ERR_NO_ERROR)
                readError = SndfileText(file);
        }
        const size_t written = size_t(got) * frameSize;
        if (written == 0) {
            pa_stream_cancel_write(stream);
        } else if (pa_stream_write(stream, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            readError = ContextText();
            endOfData = true;
        }
        bytes -= std::min(bytes, written);
    }
    StartDrain();
}

// Once all data is written, the server tells us when the sink has taken the last of it. The sink
// may still hold some of it in its device buffer. So the end comes when the stream's playback
// time, by the sink's clock, reaches the end of what was written.
void PulseEngine::StartDrain()
{
    if (!endOfData || !started || !playing || drain || tail || !stream)
        return;
    drain = pa_stream_drain(stream, &Drained, this);
    if (!drain)
        Fail(ContextText());
}

void PulseEngine::Ended()
{
    Finish(WaveOut::Successful);
    RetireStream(false); // frees the server's stream now; a replay makes a new one
}

void PulseEngine::Finish(WaveOut::Completion completion)
{
    if (!playing)
        return;
    playing = false;
    if (!notify)
        return;
    notify = false;
    completed(completion);
}

void PulseEngine::Fail(const QString& text)
{
    if (!playing)
        return;
    lastError = text;
    Finish(WaveOut::Failure);
}

void PulseEngine::ContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseEngine*>(self)->loop, 0);
}

void PulseEngine::StreamState(pa_stream* s, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    pa_threaded_mainloop_signal(engine->loop, 0);
    if (s == engine->stream && pa_stream_get_state(s) == PA_STREAM_FAILED)
        engine->Fail(engine->ContextText());
}

void PulseEngine::RetiredState(pa_stream* s, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(s);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
    }
    pa_threaded_mainloop_signal(engine->loop, 0);
}

void PulseEngine::StreamWrite(pa_stream* s, size_t bytes, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    if (s == engine->stream)
        engine->Fill(bytes);
}

void PulseEngine::Drained(pa_stream* s, int success, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    pa_operation_unref(engine->drain);
    engine->drain = nullptr;
    if (!success)
        engine->Fail(engine->ContextText());
    else if (!engine->readError.isEmpty())
        engine->Fail(engine->readError);
    else if (!(engine->drain = pa_stream_update_timing_info(s, &PlayedKnown, engine)))
        engine->Fail(engine->ContextText());
    if (!engine->drain)
        engine->RetireStream(false);
}

// After the drain the stream plays no more, and the time the server reports is the written length
// less all the sink holds. Of that, what was handed to the sink since the stream ran dry is
// silence after the end: only the rest is the file's tail, still to be played.
void PulseEngine::PlayedKnown(pa_stream* s, int success, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    pa_operation_unref(engine->drain);
    engine->drain = nullptr;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(s) : nullptr;
    pa_usec_t played = 0;
    if (timing && timing->write_index > 0 && pa_stream_get_time(s, &played) == 0) {
        const pa_usec_t written = pa_bytes_to_usec(uint64_t(timing->write_index), &engine->sampleSpec);
        const int64_t silent = timing->playing ? 0 : std::max<int64_t>(timing->since_underrun, 0);
        const pa_usec_t silence = pa_bytes_to_usec(uint64_t(silent), &engine->sampleSpec);
        if (written > played + silence)
            engine->tail = pa_context_rttime_new(engine->context, pa_rtclock_now() + (written - played - silence),
                                                 &TailPlayed, engine);
    }
    if (!engine->tail)
        engine->Ended();
}

void PulseEngine::TailPlayed(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self)
{
    auto* engine = static_cast<PulseEngine*>(self);
    api->time_free(e);
    engine->tail = nullptr;
    engine->Ended();
}

PulseEngine::PulseEngine(SoundCompleted done) : completed(std::move(done))
{
    loop = pa_threaded_mainloop_new();
    if (loop && pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

PulseEngine::~PulseEngine()
{
    if (loop) {
        {
            Locked lock(loop);
            RetireStream(false);
            DropContext(); // closing the connection ends our stream on the server at once
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
    CloseFile();
}

void PulseEngine::CloseFile()
{
    if (file)
        sf_close(file);
    file = nullptr;
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

QString PulseEngine::Open(const QString& path)
{
    Close();
    if (!loop)
        return UnknownError();
    const QByteArray localPath = QFile::encodeName(path);
    // Devices are not opened at all. A pipe put in its place after the look opens without
    // blocking, and the kind of what was opened is what counts.
    struct stat status {};
    if (::stat(localPath.constData(), &status) == 0 && !IsPlayableKind(status))
        return NotPlayableKindText();
    // Opened here, not by libsndfile, so that a failure to open says why in the user's language.
    descriptor = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return OpenText(errno);
    if (::fstat(descriptor, &status) != 0 || !IsPlayableKind(status)) {
        CloseFile();
        return NotPlayableKindText();
    }

    Locked lock(loop);
    SF_INFO info{};
    file = sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
    if (!file) {
        const QString error = SndfileText(nullptr);
        CloseFile();
        return error;
    }
    streamName = QFileInfo(path).fileName().toUtf8();
    if (streamName.isEmpty())
        streamName = "sound";
    QString error = Describe(info);
    if (error.isEmpty())
        error = Connect();
    if (error.isEmpty())
        error = CreateStream(true);
    while (error.isEmpty() && pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            error = ContextText();
        else
            pa_threaded_mainloop_wait(loop);
    }
    if (!error.isEmpty()) {
        RetireStream(true);
        CloseFile();
    }
    return error;
}

bool PulseEngine::IsOpen() const
{
    return file != nullptr;
}

bool PulseEngine::Play(bool notifyAtEnd)
{
    if (!IsOpen())
        return false;
    Locked lock(loop);
    Finish(WaveOut::Superseded);
    notify = notifyAtEnd;
    playing = true;
    if (stream && !started && pa_stream_get_state(stream) == PA_STREAM_READY) {
        // The stream Open made already holds the start of the file.
        started = true;
        if (pa_operation* uncork = pa_stream_cork(stream, 0, nullptr, nullptr))
            pa_operation_unref(uncork);
        else
            Fail(ContextText());
        StartDrain();
        return true;
    }
    RetireStream(false);
    const QString error = CreateStream(false);
    if (!error.isEmpty())
        Fail(error);
    return true;
}

bool PulseEngine::Stop()
{
    if (!IsOpen())
        return false;
    Locked lock(loop);
    Finish(WaveOut::Aborted);
    if (started) // an unplayed stream from Open stays ready for Play
        RetireStream(true);
    return true;
}

void PulseEngine::Close()
{
    if (!IsOpen())
        return;
    Locked lock(loop);
    Finish(WaveOut::Aborted);
    RetireStream(true);
    CloseFile();
}

QString PulseEngine::LastError() const
{
    if (!loop)
        return lastError;
    Locked lock(loop);
    return lastError;
}

} // namespace
} // namespace formkit

// The module's entry point, the one symbol it exports.
extern "C" [[gnu::visibility("default")]] const formkit::SoundModule* formkit_sound_module()
{
    static const formkit::SoundModule module{
        formkit::kSoundModuleVersion,
        [](formkit::SoundCompleted completed) -> formkit::SoundEngine* {
            return new formkit::PulseEngine(std::move(completed));
        },
    };
    return &module;
}
