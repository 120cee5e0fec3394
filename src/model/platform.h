#pragma once
// What the cue store needs from the platform, as narrow interfaces the application installs: the
// machine-local preference storage, a one-shot timer for clearing notices, and a source of hit ids.
// The desktop application adapts its settings store and event-loop timers; tests install fakes.

#include <functional>
#include <optional>
#include <string>

namespace velvane {

// Machine-local string values by "vl:" key. Storage that cannot be read answers nothing (the store then
// keeps its defaults); storage that cannot be written drops the write silently.
class Preferences {
  public:
    virtual ~Preferences() = default;
    [[nodiscard]] virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// One pending call at a time: starting again replaces the pending call. The call comes on the thread
// the store lives on.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    virtual void start(int delayMs, std::function<void()> onFire) = 0;
    virtual void cancel() = 0;
};

// A fresh id for each hit the store creates: random UUID text in the application, a counter in tests.
using IdMaker = std::function<std::string()>;

// Everything optional: without storage the defaults stay in force, without a timer notices stay until
// replaced, without an id maker ids count up from "hit-1".
struct StorePlatform {
    Preferences* preferences = nullptr;
    OneShotTimer* noticeTimer = nullptr;
    IdMaker newId;
};

} // namespace velvane
