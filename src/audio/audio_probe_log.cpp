/*
 * Gathers messages from ALSA, JACK and the audio output in one process-wide store until the
 * application takes them. The two handlers turn a library's C arguments into a line and hand it to
 * recordAudioProbe(); the record and take functions share one mutex, so they may be called from
 * different threads.
 */
#include "audio/audio_probe_log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace velvane {
namespace {

// The one place the libraries' C callbacks (which carry no user pointer) can reach.
struct ProbeLog {
    std::mutex mutex;
    std::vector<std::string> outcomes;
    std::vector<std::string> lines;
    std::size_t dropped = 0;
};

ProbeLog& probeLog() {
    // Built on first use, under the language's own guard, so a handler can call in at any moment.
    static ProbeLog log;
    return log;
}

void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Cuts a longer message to 511 characters and still terminates it.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string entry = "ALSA " + std::string(file != nullptr ? file : "?") + ":" + std::to_string(line) + " " +
                        (function != nullptr ? function : "?") + ": " + text;
    if (err != 0) entry += std::string(" (") + snd_strerror(err) + ")";
    recordAudioProbe(std::move(entry));
}

void jackError(const char* text) { recordAudioProbe("JACK: " + std::string(text != nullptr ? text : "")); }

} // namespace

void quietAudioLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&alsaError);
        jack_set_error_function(&jackError);
        jack_set_info_function(&jackError);
    });
}

void recordAudioProbe(std::string line) {
    ProbeLog& log = probeLog();
    std::lock_guard lock(log.mutex);
    if (log.lines.size() >= AUDIO_PROBE_KEEP) {
        // The earliest lines stay: of 20, the first 16 are kept and the summary reports 4.
        ++log.dropped;
        return;
    }
    log.lines.push_back(std::move(line));
}

void recordAudioOutcome(std::string line) {
    ProbeLog& log = probeLog();
    std::lock_guard lock(log.mutex);
    if (log.outcomes.size() < AUDIO_PROBE_KEEP) log.outcomes.push_back(std::move(line));
}

std::vector<std::string> takeAudioProbeLog() {
    ProbeLog& log = probeLog();
    std::lock_guard lock(log.mutex);
    std::vector<std::string> out = std::move(log.outcomes);
    out.insert(out.end(), std::make_move_iterator(log.lines.begin()), std::make_move_iterator(log.lines.end()));
    // Moving from a vector does not promise to leave it empty, hence the explicit clear.
    log.outcomes.clear();
    log.lines.clear();
    if (log.dropped > 0) out.push_back(std::to_string(log.dropped) + " more audio probe lines not kept");
    log.dropped = 0;
    return out;
}

} // namespace velvane
