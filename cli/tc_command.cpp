// velvane-cli tc TEXT --rate KEY [--json]
// velvane-cli tc --frames N --rate KEY [--json]

#include "args.h"
#include "commands.h"
#include "output.h"

#include "timing-core/rates.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

constexpr const char* USAGE = "usage: velvane-cli tc TEXT --rate KEY [--json] | tc --frames N --rate KEY [--json]";

// Shared ending of both forms of tc. The timecode and the frame count arrive separately and are
// not checked against each other, so the caller must pass two values for the same position at the
// same rate.
int report(bool json, const Timecode& tc, std::int64_t frames, RateKey rate) {
    const std::string label = formatTC(tc, rate);
    const double seconds = framesToSeconds(static_cast<double>(frames), rate);
    const std::string feet = formatFeetFrames(static_cast<double>(frames));
    if (json) {
        nlohmann::ordered_json out{
            {"ok", true}, {"tc", label}, {"frames", frames}, {"seconds", seconds}, {"feetFrames", feet}};
        std::cout << out.dump() << "\n";
    } else {
        char secs[64];
        // Twelve significant digits keep the text form short: 25/6 prints as 4.16666666667. The
        // JSON form carries the double itself, so scripts should read that one.
        std::snprintf(secs, sizeof secs, "%.12g", seconds);
        std::cout << "timecode  " << label << "\n"
                  << "frames    " << frames << "\n"
                  << "seconds   " << secs << "\n"
                  << "feet      " << feet << "\n";
    }
    return EXIT_OK;
}

} // namespace

// Converts in either direction: --frames turns a count into a timecode, TEXT is parsed and turned
// into a count. The rate is settled first because both directions depend on it.
int runTc(const std::vector<std::string>& words) {
    const ArgsParse parsed = parseArgs(words, {"rate", "frames"}, {"json"});
    const bool json = wantsJson(words);
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    const Args& a = parsed.args;
    const auto rateText = a.option("rate");
    if (!rateText) return fail(json, std::string("missing --rate KEY\n") + USAGE);
    const auto rate = parseRateKey(*rateText);
    if (!rate)
        return fail(json, "unknown rate key \"" + *rateText + "\" (one of 24, 23.976, 25, 29.97nd, 29.97df, 30)");

    if (const auto framesText = a.option("frames")) {
        // A stray TEXT is refused rather than ignored, so the user is not left guessing which
        // input was converted.
        if (!a.positional.empty()) return fail(json, std::string("give either TEXT or --frames N, not both\n") + USAGE);
        const auto frames = parseCount(*framesText);
        if (!frames) return fail(json, "--frames needs a whole, non-negative frame count, got \"" + *framesText + "\"");
        return report(json, framesToTC(static_cast<double>(*frames), *rate), static_cast<std::int64_t>(*frames), *rate);
    }
    if (a.positional.size() != 1) return fail(json, std::string("give exactly one timecode TEXT\n") + USAGE);
    const TCParse tc = parseAndValidateTC(a.positional.front(), *rate);
    // The parser's own reason is passed on, so the user learns why the timecode was rejected at
    // this rate.
    if (!tc.tc) return fail(json, tc.reason);
    return report(json, *tc.tc, tcToFrames(*tc.tc, *rate), *rate);
}

// In text form each rate is printed as the loop reaches it, with tabs between key, label and hint.
// In JSON form the rows are collected and written once after the loop, so the output is a single
// array. The drop flag appears in JSON alone.
int runRates(const std::vector<std::string>& words) {
    const ArgsParse parsed = parseArgs(words, {}, {"json"});
    const bool json = wantsJson(words);
    if (!parsed.error.empty()) return fail(json, parsed.error + "\nusage: velvane-cli rates [--json]");
    if (!parsed.args.positional.empty())
        return fail(json, "rates takes no arguments\nusage: velvane-cli rates [--json]");
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (RateKey key : RATE_KEYS) {
        const RateDescription d = rateDescription(key);
        if (json)
            list.push_back({{"key", rateKeyText(key)}, {"label", d.label}, {"hint", d.hint}, {"drop", d.drop}});
        else
            std::cout << rateKeyText(key) << "\t" << d.label << "\t" << d.hint << "\n";
    }
    if (json) std::cout << list.dump() << "\n";
    return EXIT_OK;
}

} // namespace velvane::cli
