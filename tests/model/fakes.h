#pragma once
// Platform fakes for store tests: preference storage in a map (or refusing everything), a timer the test
// fires by hand, and ids counted from 1.

#include "model/cue_store.h"

#include <cmath>
#include <map>
#include <string>

namespace velvane::testing {

class FakePreferences : public Preferences {
  public:
    std::map<std::string, std::string> values;
    bool broken = false; // storage that can neither read nor write

    std::optional<std::string> read(const std::string& key) override {
        if (broken) return std::nullopt;
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const std::string& key, const std::string& value) override {
        if (!broken) values[key] = value;
    }
    void remove(const std::string& key) override {
        if (!broken) values.erase(key);
    }
};

class FakeTimer : public OneShotTimer {
  public:
    int delayMs = -1;
    std::function<void()> pending;
    int starts = 0;

    void start(int delay, std::function<void()> onFire) override {
        delayMs = delay;
        pending = std::move(onFire);
        ++starts;
    }
    void cancel() override { pending = nullptr; }
    void fire() {
        auto f = std::move(pending);
        pending = nullptr;
        if (f) f();
    }
};

struct Counter {
    int n = 0;
    std::string operator()() { return "id-" + std::to_string(++n); }
};

struct StoreFixture {
    FakePreferences prefs;
    FakeTimer timer;
    CueStore store{StorePlatform{&prefs, &timer, Counter{}}};
};

inline Timecode tcAt(const Cue& cue, double seconds) {
    return framesToTC(static_cast<double>(cueStartFrames(cue)) + std::round(seconds * rateInfo(cue.rate).fps),
                      cue.rate);
}

} // namespace velvane::testing
