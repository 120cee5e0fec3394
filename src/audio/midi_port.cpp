#include "audio/midi_port.h"

#include "audio/audio_probe_log.h"

#include <RtMidi.h>
#include <chrono>
#include <jack/jack.h>
#include <thread>

namespace velvane {
namespace {

constexpr std::chrono::milliseconds JACK_PERIOD_GRACE{50};

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// RtMidi reports through a callback once one is set (before that, by throwing). What it said is kept so the
// caller can tell a port that opened from one that only looked as if it did.
struct ErrorSink {
    std::string text;
    bool failed = false;
    static void take(RtMidiError::Type type, const std::string& message, void* self) {
        auto* sink = static_cast<ErrorSink*>(self);
        // Warnings count too: "JACK server not running?" is one (every call after it would use no client), and
        // so is a message dropped for want of buffer space.
        if (type == RtMidiError::DEBUG_WARNING) return;
        sink->failed = true;
        sink->text = message;
    }
};

std::vector<RtMidi::Api> apisFor(MidiSystem system) {
    switch (system) {
    case MidiSystem::alsa:
        return {RtMidi::LINUX_ALSA};
    case MidiSystem::jack:
        return {RtMidi::UNIX_JACK};
    case MidiSystem::automatic:
        break;
    }
    return {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};
}

const char* nameOf(RtMidi::Api api) { return api == RtMidi::UNIX_JACK ? "JACK" : "ALSA"; }

std::string noSystem(const std::vector<std::string>& tried) {
    std::string text = "no MIDI system answered";
    for (const std::string& t : tried) text += "; " + t;
    return text;
}

// RtMidi prints "JACK server not running?" to the console from its constructor, before any error callback
// can be set; asking JACK first (its own complaint goes to the probe log) keeps the console clean.
bool jackServerRunning() {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("velvane-probe", JackNoStartServer, &status);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

// Constructs an RtMidi port on the first system that works: the sequencer fails in its constructor (no
// /dev/snd/seq), JACK when it first connects (no server), which listing the ports forces.
template <class Port>
std::unique_ptr<Port> firstWorking(MidiSystem system, const std::string& clientName, ErrorSink& sink,
                                   std::vector<std::string>& tried) {
    quietAudioLibraries(); // the libraries' own complaints go to the probe log, not the console
    for (RtMidi::Api api : apisFor(system)) {
        if (api == RtMidi::UNIX_JACK && !jackServerRunning()) {
            tried.emplace_back("JACK: no server running");
            continue;
        }
        try {
            auto port = std::make_unique<Port>(api, clientName);
            sink = {};
            port->setErrorCallback(&ErrorSink::take, &sink);
            (void)port->getPortCount();
            if (!sink.failed) return port;
            tried.push_back(std::string(nameOf(api)) + ": " + sink.text);
        } catch (const RtMidiError& e) {
            tried.push_back(std::string(nameOf(api)) + ": " + e.getMessage());
        }
    }
    return nullptr;
}

template <class Port> std::optional<unsigned> findPort(Port& port, const std::string& name) {
    const unsigned n = port.getPortCount();
    for (unsigned i = 0; i < n; ++i)
        if (port.getPortName(i).find(name) != std::string::npos) return i;
    return std::nullopt;
}

} // namespace

struct MidiOut::Impl {
    ErrorSink sink; // outlives the port that points at it
    std::unique_ptr<RtMidiOut> out;
};

MidiOut::MidiOut(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiOut::~MidiOut() {
    if (!impl_ || !impl_->out) return;
    // RtMidi's JACK output frees its message buffer before it closes its client, while the server may still
    // be running the client's period: closing the port first makes every later period return at once, and
    // waiting out the period already running (at most a few tens of milliseconds) closes the window.
    if (impl_->out->getCurrentApi() == RtMidi::UNIX_JACK) {
        impl_->out->closePort();
        std::this_thread::sleep_for(JACK_PERIOD_GRACE);
    }
}

MidiOut::Opened MidiOut::openVirtual(MidiSystem system, const std::string& portName, const std::string& clientName) {
    auto impl = std::make_unique<Impl>();
    std::vector<std::string> tried;
    impl->out = firstWorking<RtMidiOut>(system, clientName, impl->sink, tried);
    if (!impl->out) return {nullptr, noSystem(tried)};
    impl->out->openVirtualPort(portName);
    if (impl->sink.failed) return {nullptr, "couldn't open the MIDI port \"" + portName + "\": " + impl->sink.text};
    return {std::unique_ptr<MidiOut>(new MidiOut(std::move(impl))), {}};
}

MidiOut::Opened MidiOut::openNamed(MidiSystem system, const std::string& name, const std::string& clientName) {
    auto impl = std::make_unique<Impl>();
    std::vector<std::string> tried;
    impl->out = firstWorking<RtMidiOut>(system, clientName, impl->sink, tried);
    if (!impl->out) return {nullptr, noSystem(tried)};
    const std::optional<unsigned> index = findPort(*impl->out, name);
    if (!index) return {nullptr, "no MIDI port named \"" + name + "\""};
    impl->out->openPort(*index, MTC_PORT_NAME);
    if (impl->sink.failed) return {nullptr, "couldn't connect to \"" + name + "\": " + impl->sink.text};
    return {std::unique_ptr<MidiOut>(new MidiOut(std::move(impl))), {}};
}

bool MidiOut::send(std::span<const std::uint8_t> bytes) {
    impl_->sink.failed = false;
    impl_->out->sendMessage(bytes.data(), bytes.size());
    return !impl_->sink.failed;
}

std::string MidiOut::systemName() const { return nameOf(impl_->out->getCurrentApi()); }

struct MidiIn::Impl {
    ErrorSink sink;
    MidiHandler handler;
    std::unique_ptr<RtMidiIn> in;
    static void deliver(double, std::vector<unsigned char>* message, void* self) {
        if (message == nullptr || message->empty()) return;
        static_cast<Impl*>(self)->handler(*message, steadySeconds());
    }
};

MidiIn::MidiIn(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MidiIn::~MidiIn() {
    if (impl_ && impl_->in) impl_->in->closePort(); // no handler call after this returns
}

std::vector<std::string> MidiIn::sources(MidiSystem system) {
    ErrorSink sink;
    std::vector<std::string> tried;
    const std::unique_ptr<RtMidiIn> in = firstWorking<RtMidiIn>(system, MIDI_CLIENT_NAME, sink, tried);
    std::vector<std::string> names;
    if (!in) return names;
    const unsigned n = in->getPortCount();
    for (unsigned i = 0; i < n; ++i) names.push_back(in->getPortName(i));
    return names;
}

MidiIn::Opened MidiIn::open(MidiSystem system, const std::string& name, MidiHandler handler,
                            const std::string& clientName) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    std::vector<std::string> tried;
    impl->in = firstWorking<RtMidiIn>(system, clientName, impl->sink, tried);
    if (!impl->in) return {nullptr, noSystem(tried)};
    const std::optional<unsigned> index = findPort(*impl->in, name);
    if (!index) return {nullptr, "no MIDI source named \"" + name + "\""};
    // Time code is SysEx (full frames) and timing messages (quarter frames): neither may be filtered out.
    impl->in->ignoreTypes(false, false, true);
    impl->in->setCallback(&Impl::deliver, impl.get());
    impl->in->openPort(*index, "Velvane MTC in");
    if (impl->sink.failed) return {nullptr, "couldn't connect to \"" + name + "\": " + impl->sink.text};
    return {std::unique_ptr<MidiIn>(new MidiIn(std::move(impl))), {}};
}

bool midiSystemAnswers(MidiSystem system) {
    ErrorSink sink;
    std::vector<std::string> tried;
    return firstWorking<RtMidiIn>(system, MIDI_CLIENT_NAME, sink, tried) != nullptr;
}

std::optional<MidiSystem> parseMidiSystem(const std::string& text) {
    if (text == "auto") return MidiSystem::automatic;
    if (text == "alsa") return MidiSystem::alsa;
    if (text == "jack") return MidiSystem::jack;
    return std::nullopt;
}

} // namespace velvane
