#pragma once
// Frame rates and timecode.
//
// Label time is not real time: at 23.976 and 29.97 the label counts 24 or 30 frames per labelled second
// while the picture runs at 24000/1001 or 30000/1001 frames per real second. Every label becomes
// seconds only through its frame count divided by the true rate; nothing reads a label as a clock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velvane {

enum class RateKey { R24, R23_976, R25, R29_97nd, R29_97df, R30 };

struct RateInfo {
    int nominal; // frames per labelled second; the frames field runs 0 .. nominal-1
    double fps;  // true frames per real second
    bool drop;   // drop-frame labelling
};

// The selector's display order.
inline constexpr std::array<RateKey, 6> RATE_KEYS{RateKey::R24,      RateKey::R23_976,  RateKey::R25,
                                                  RateKey::R29_97nd, RateKey::R29_97df, RateKey::R30};

inline constexpr int FRAMES_PER_FOOT_35MM = 16;

[[nodiscard]] const RateInfo& rateInfo(RateKey key);
// The key as stored in project files and shown in exports: "24", "23.976", "25", "29.97nd", "29.97df", "30".
[[nodiscard]] std::string_view rateKeyText(RateKey key);
[[nodiscard]] std::optional<RateKey> parseRateKey(std::string_view text);

// Hours, minutes, seconds, frames. Carries neither its rate nor its separator: both follow from the
// cue's one rate. Fields are wide so that any typed digits fit; validation bounds them.
struct Timecode {
    std::int64_t hh = 0;
    std::int64_t mm = 0;
    std::int64_t ss = 0;
    std::int64_t ff = 0;
    friend bool operator==(const Timecode&, const Timecode&) = default;
};

struct TCValidation {
    bool ok = true;
    std::string reason; // set when !ok
};

struct TCParse {
    std::optional<Timecode> tc; // set on success
    std::string reason;         // set on failure
};

struct RateDescription {
    RateKey key;
    std::string label;
    std::string hint;
    bool drop;
};

struct FeetFrames {
    std::int64_t feet;
    std::int64_t frames;
};

[[nodiscard]] std::string_view tcSeparator(RateKey key);
[[nodiscard]] std::int64_t tcToFrames(const Timecode& tc, RateKey key);
// Rounds the (possibly fractional) count to the nearest frame; hours wrap at 24.
[[nodiscard]] Timecode framesToTC(double frames, RateKey key);
[[nodiscard]] double framesToSeconds(double frames, RateKey key);
[[nodiscard]] double secondsToFrames(double seconds, RateKey key); // fractional, never rounded
[[nodiscard]] double tcToSeconds(const Timecode& tc, RateKey key);
// The same stretch of picture counted at another rate: `frames` of `from` as the nearest whole frame of `to`,
// so a shift made in one cue moves every other cue by the same picture time, not the same frame count.
[[nodiscard]] std::int64_t framesAtRate(std::int64_t frames, RateKey from, RateKey to);
[[nodiscard]] Timecode secondsToTC(double seconds, RateKey key); // the nearest frame
[[nodiscard]] std::string formatTC(const Timecode& tc, RateKey key);
[[nodiscard]] std::optional<Timecode> parseTC(std::string_view text);
[[nodiscard]] TCValidation validateTimecode(const Timecode& tc, RateKey key);
[[nodiscard]] TCParse parseAndValidateTC(std::string_view text, RateKey key);
[[nodiscard]] double realSecondsPerLabeledHour(RateKey key);
[[nodiscard]] RateDescription rateDescription(RateKey key);
[[nodiscard]] FeetFrames framesToFeetFrames(double frames, int framesPerFoot = FRAMES_PER_FOOT_35MM);
[[nodiscard]] std::string formatFeetFrames(double frames, int framesPerFoot = FRAMES_PER_FOOT_35MM);

} // namespace velvane
