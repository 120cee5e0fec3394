#pragma once
// MIDI ports at the edge of the program, through RtMidi: the MTC output (a virtual port others connect to, or
// a named port), the list of inputs and an input that hands each message to a callback.
//
// Two MIDI systems: the ALSA sequencer, and a JACK server when one runs (JACK also carries MIDI between
// programs in a container or studio machine without a sound card). `automatic` tries the sequencer first.
// RtMidi's own headers stay in the .cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velvane {

enum class MidiSystem { automatic, alsa, jack };

inline constexpr const char* MTC_PORT_NAME = "Velvane MTC";
inline constexpr const char* MIDI_CLIENT_NAME = "Velvane";

class MidiOut {
  public:
    struct Opened {
        std::unique_ptr<MidiOut> port;
        std::string error; // set when no port opened
    };
    // A virtual output others connect to, under the client name.
    static Opened openVirtual(MidiSystem system, const std::string& portName = MTC_PORT_NAME,
                              const std::string& clientName = MIDI_CLIENT_NAME);
    // Connects to the first existing input whose name contains `name`.
    static Opened openNamed(MidiSystem system, const std::string& name,
                            const std::string& clientName = MIDI_CLIENT_NAME);
    ~MidiOut();
    MidiOut(const MidiOut&) = delete;
    MidiOut& operator=(const MidiOut&) = delete;

    // Not thread-safe: one sender at a time. Answers false when the system refused the message.
    bool send(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::string systemName() const;

  private:
    struct Impl;
    explicit MidiOut(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Everything a MIDI input delivers: the bytes and when they arrived (steady clock, seconds).
using MidiHandler = std::function<void(std::span<const std::uint8_t> bytes, double steadySeconds)>;

class MidiIn {
  public:
    struct Opened {
        std::unique_ptr<MidiIn> port;
        std::string error;
    };
    // The outputs of other programs this side can read from (names as the MIDI system gives them).
    [[nodiscard]] static std::vector<std::string> sources(MidiSystem system);
    // Connects to the first source whose name contains `name`. The handler runs on the MIDI system's thread,
    // for every message including SysEx and timing messages, until the port is destroyed.
    static Opened open(MidiSystem system, const std::string& name, MidiHandler handler,
                       const std::string& clientName = MIDI_CLIENT_NAME);
    ~MidiIn();
    MidiIn(const MidiIn&) = delete;
    MidiIn& operator=(const MidiIn&) = delete;

  private:
    struct Impl;
    explicit MidiIn(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether the system (or, automatic, either) can be reached now.
[[nodiscard]] bool midiSystemAnswers(MidiSystem system);
[[nodiscard]] std::optional<MidiSystem> parseMidiSystem(const std::string& text); // "auto", "alsa", "jack"

} // namespace velvane
