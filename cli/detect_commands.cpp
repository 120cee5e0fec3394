// velvane-cli detect-cuts VIDEO [--rate KEY] [--json]
// velvane-cli detect-onsets MEDIA [--rate KEY] [--json]
//
// Candidate sync points: each with its frame (counted from the picture's first frame), its timecode (the
// picture's start timecode plus the frame, at the picture's rate or --rate) and its confidence.

#include "args.h"
#include "commands.h"
#include "output.h"

#include "audio/onset_detect.h"
#include "media/audio_mono.h"
#include "media/audio_pcm.h"
#include "media/cut_scan.h"
#include "media/picture_decoder.h"
#include "timing-core/exact_rate.h"
#include "timing-core/rates.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

// How frames are counted and labelled: an exact rate, and when the rate has a key, the timecode of frame 0.
struct FrameLabels {
    FrameRate rate;
    std::optional<RateKey> key;
    std::int64_t startFrames = 0;

    [[nodiscard]] std::optional<std::string> timecode(std::int64_t frame) const {
        if (!key) return std::nullopt;
        return formatTC(framesToTC(static_cast<double>(startFrames + frame), *key), *key);
    }
};

// The key of a picture's rate; drop-frame when the picture's own timecode says so.
std::optional<RateKey> keyOfRate(FrameRate rate, const std::optional<std::string>& startTimecode) {
    return rateKeyOf(ExactRate{rate.num, rate.den}, startTimecode && startTimecode->find(';') != std::string::npos);
}

// Labels from the picture (when there is one) and --rate (which wins for the key, and is needed without a
// picture). Answers the failure text otherwise.
std::variant<FrameLabels, std::string> frameLabels(const PictureInfo* picture,
                                                   const std::optional<std::string>& rateText) {
    FrameLabels labels;
    if (rateText) {
        const auto key = parseRateKey(*rateText);
        if (!key) return "unknown rate key \"" + *rateText + "\" (one of 24, 23.976, 25, 29.97nd, 29.97df, 30)";
        labels.key = key;
    }
    if (picture != nullptr) {
        labels.rate = picture->frameRate;
        if (!labels.key) labels.key = keyOfRate(picture->frameRate, picture->startTimecode);
    } else if (labels.key) {
        const ExactRate exact = exactRate(*labels.key);
        labels.rate = FrameRate{exact.num, exact.den};
    } else {
        return std::string("the file holds no picture: give --rate KEY to count frames");
    }
    if (labels.key && picture != nullptr && picture->startTimecode)
        if (const auto tc = parseTC(*picture->startTimecode)) labels.startFrames = tcToFrames(*tc, *labels.key);
    return labels;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Candidate {
    std::int64_t frame;
    double seconds;
    double confidence;
};

void printCandidates(bool json, const char* listName, const FrameLabels& labels, const std::vector<Candidate>& found,
                     nlohmann::ordered_json header) {
    if (json) {
        header["frameRate"] = std::to_string(labels.rate.num) + "/" + std::to_string(labels.rate.den);
        header["rate"] = labels.key ? nlohmann::ordered_json(std::string(rateKeyText(*labels.key))) : nullptr;
        auto& list = header[listName] = nlohmann::ordered_json::array();
        for (const Candidate& c : found) {
            const auto tc = labels.timecode(c.frame);
            list.push_back({{"frame", c.frame},
                            {"timecode", tc ? nlohmann::ordered_json(*tc) : nlohmann::ordered_json(nullptr)},
                            {"seconds", std::stod(fixed(c.seconds, 6))},
                            {"confidence", std::stod(fixed(c.confidence, 3))}});
        }
        std::cout << header.dump() << "\n";
        return;
    }
    for (const Candidate& c : found)
        std::cout << c.frame << "  " << labels.timecode(c.frame).value_or("-") << "  " << fixed(c.confidence, 2)
                  << "\n";
}

} // namespace

int runDetectCuts(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    constexpr const char* USAGE = "usage: velvane-cli detect-cuts VIDEO [--rate KEY] [--json]";
    const ArgsParse parsed = parseArgs(words, {"rate"}, {"json"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    if (parsed.args.positional.size() != 1) return fail(json, std::string("give exactly one VIDEO\n") + USAGE);
    auto scanned = scanPictureCuts(parsed.args.positional[0]);
    if (auto* failure = std::get_if<PictureOpenFailure>(&scanned))
        return fail(json, std::string(pictureOpenErrorName(failure->kind)) + ": " + failure->message);
    const CutScan& scan = std::get<CutScan>(scanned);
    const auto labelled = frameLabels(&scan.info, parsed.args.option("rate"));
    if (const auto* error = std::get_if<std::string>(&labelled)) return fail(json, *error);
    const FrameLabels& labels = std::get<FrameLabels>(labelled);
    if (scan.decodeFailed)
        std::cerr << "velvane-cli: frame " << scan.framesScanned
                  << " did not decode; the cuts before it are listed, none after\n";
    std::vector<Candidate> found;
    for (const CutCandidate& c : scan.cuts)
        found.push_back({c.frame, frameStartSeconds(c.frame, labels.rate), c.confidence});
    printCandidates(json, "cuts", labels, found,
                    {{"ok", true}, {"frames", scan.info.frameCount}, {"framesScanned", scan.framesScanned}});
    return EXIT_OK;
}

int runDetectOnsets(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    constexpr const char* USAGE = "usage: velvane-cli detect-onsets MEDIA [--rate KEY] [--json]";
    const ArgsParse parsed = parseArgs(words, {"rate"}, {"json"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    if (parsed.args.positional.size() != 1) return fail(json, std::string("give exactly one MEDIA\n") + USAGE);
    const std::string& path = parsed.args.positional[0];
    auto decoded = decodeMonoSound(path);
    if (!decoded) return fail(json, decoded.error);
    const MonoSound& sound = decoded.value->sound;
    auto opened = PictureDecoder::open(path);
    const auto* picture = std::get_if<std::unique_ptr<PictureDecoder>>(&opened);
    const auto labelled = frameLabels(picture ? &(*picture)->info() : nullptr, parsed.args.option("rate"));
    if (const auto* error = std::get_if<std::string>(&labelled)) return fail(json, *error);
    const FrameLabels& labels = std::get<FrameLabels>(labelled);
    if (decoded.value->truncated)
        std::cerr << "velvane-cli: only the first " << PCM_LIMIT_SECONDS << " seconds of sound were analysed\n";
    // Samples counted from the picture's first frame: the sound track may start later or earlier.
    const std::int64_t offset = soundOffsetSamples(*decoded.value, picture ? (*picture)->info().startSeconds : 0.0);
    std::vector<Candidate> found;
    for (const Onset& o : detectOnsets(sound.samples, sound.sampleRate)) {
        const std::int64_t sample = o.sample + offset;
        if (sample < 0) continue; // sound before the picture's first frame: on no frame
        // The frame whose interval holds the onset, in exact integers: sample x num / (sampleRate x den).
        const std::int64_t frame =
            sample * labels.rate.num / (static_cast<std::int64_t>(sound.sampleRate) * labels.rate.den);
        found.push_back({frame, static_cast<double>(sample) / sound.sampleRate, o.confidence});
    }
    printCandidates(json, "onsets", labels, found, {{"ok", true}, {"sampleRate", sound.sampleRate}});
    return EXIT_OK;
}

} // namespace velvane::cli
