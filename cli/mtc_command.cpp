// velvane-cli mtc FILE.velvane --from TC --seconds S [--port NAME] [--midi auto|alsa|jack] [--cue N] [--json]
//
// Sends MIDI Time Code for a stretch of a cue, for checking a studio's wiring: a full frame at TC, quarter
// frames for S seconds at the cue's rate, and a full frame where it stopped. Without --port it offers the
// virtual output "Velvane MTC" for the receiver to connect to; with --port it connects to the first MIDI
// input whose name contains NAME. The command runs no audio output, so the steady clock times the quarter
// frames here (in the application the audio engine's clock does).

#include "args.h"
#include "commands.h"
#include "output.h"
#include "project_io.h"

#include "audio/midi_port.h"
#include "audio/mtc_generator.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

namespace velvane::cli {
namespace {

constexpr const char* USAGE = "usage: velvane-cli mtc FILE.velvane --from TC --seconds S [--port NAME] "
                              "[--midi auto|alsa|jack] [--cue N] [--json]";
// A stretch for checking wiring; an hour is more than any check needs and keeps a typo from running all day.
constexpr double MAX_SECONDS = 3600;
// A receiver connecting to the virtual port needs a moment before the first full frame means anything.
constexpr double CONNECT_GRACE_SECONDS = 1.0;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<double> parseDuration(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v) || v <= 0 || v > MAX_SECONDS) return std::nullopt;
    return v;
}

} // namespace

int runMtc(const std::vector<std::string>& words) {
    bool json = false;
    for (const auto& w : words) json = json || w == "--json";
    const ArgsParse parsed = parseArgs(words, {"from", "seconds", "port", "midi", "cue"}, {"json"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    const Args& a = parsed.args;
    const std::optional<std::string> fromText = a.option("from");
    const std::optional<std::string> secondsText = a.option("seconds");
    if (a.positional.size() != 1 || !fromText || !secondsText) return fail(json, USAGE);
    const std::optional<double> seconds = parseDuration(*secondsText);
    if (!seconds)
        return fail(json,
                    "--seconds must be a number of seconds above 0 and at most 3600, got \"" + *secondsText + "\"");
    const std::optional<MidiSystem> system = parseMidiSystem(a.option("midi").value_or("auto"));
    if (!system) return fail(json, "--midi must be auto, alsa or jack, got \"" + *a.option("midi") + "\"");

    const ProjectCue loaded = loadProjectCue(a.positional[0], a.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);
    const Cue& cue = loaded.cue();
    const TCParse from = parseAndValidateTC(*fromText, cue.rate);
    if (!from.tc) return fail(json, "--from: " + from.reason);

    const std::optional<std::string> portName = a.option("port");
    MidiOut::Opened opened = portName ? MidiOut::openNamed(*system, *portName) : MidiOut::openVirtual(*system);
    if (!opened.port) return fail(json, opened.error);
    if (!portName) std::this_thread::sleep_for(std::chrono::duration<double>(CONNECT_GRACE_SECONDS));

    const MtcTimeline timeline{cue.startTC, cue.rate};
    const double fromSec = mtcPlayheadSeconds(timeline, *from.tc);
    Timecode last;
    std::uint64_t refused = 0;
    {
        MtcGenerator generator(*opened.port, steadyNow);
        const double startedAt = steadyNow();
        generator.roll(timeline, fromSec, startedAt);
        std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
        const double stopSec = fromSec + (steadyNow() - startedAt);
        generator.locate(timeline, stopSec);
        last = mtcLabelAt(timeline, stopSec);
        // The stop's full frame leaves from the generator's thread; give it a moment before closing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        refused = generator.refused();
    }
    const std::string where = portName ? *portName : std::string(MIDI_CLIENT_NAME) + ":" + MTC_PORT_NAME;
    const std::string rate = "MTC " + std::string(rateKeyText(cue.rate)) + " (sent as type " +
                             std::string(mtcTypeText(mtcRateFor(cue.rate))) + ")";
    if (refused > 0) return fail(json, std::to_string(refused) + " MTC messages were refused by " + where);
    if (json) {
        std::cout << nlohmann::ordered_json{{"ok", true},
                                            {"port", where},
                                            {"system", opened.port->systemName()},
                                            {"rate", std::string(rateKeyText(cue.rate))},
                                            {"from", formatTC(*from.tc, cue.rate)},
                                            {"to", formatTC(last, cue.rate)}}
                         .dump()
                  << "\n";
    } else {
        std::cout << "Sent " << rate << " from " << formatTC(*from.tc, cue.rate) << " to " << formatTC(last, cue.rate)
                  << " on " << where << " (" << opened.port->systemName() << ")\n";
    }
    return EXIT_OK;
}

} // namespace velvane::cli
