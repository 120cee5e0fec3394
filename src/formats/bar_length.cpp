#include "formats/bar_length.h"

#include "formats/text_scan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velvane {

namespace {

// What the timing core can write as one meter (it clamps anything larger).
constexpr long long MAX_NUMERATOR = 99;
constexpr long long MAX_DENOMINATOR = 64;
// Score lengths are sums of note values written in integer divisions; this absorbs float noise only.
constexpr double LENGTH_EPSILON = 1e-9;

// "3+2" reads 5, "3" reads 3; a group without digits adds nothing ("3+" reads 3).
std::optional<long long> summedBeats(std::string_view text) {
    long long sum = 0;
    bool any = false;
    while (true) {
        const std::size_t plus = text.find('+');
        if (const auto v = scan::leadingInt(text.substr(0, plus)); v && *v > 0) {
            sum += *v;
            any = true;
            if (sum > MAX_NUMERATOR * MAX_DENOMINATOR) return std::nullopt;
        }
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    if (!any) return std::nullopt;
    return sum;
}

} // namespace

std::optional<Meter> summedMeter(const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    long long numerator = 0;
    long long denominator = 0;
    for (const auto& [beatsText, typeText] : pairs) {
        const auto beats = summedBeats(beatsText);
        const auto type = scan::leadingInt(typeText);
        if (!beats || !type || *type <= 0 || *type > MAX_DENOMINATOR * MAX_DENOMINATOR) continue;
        if (denominator == 0) {
            numerator = *beats;
            denominator = *type;
            continue;
        }
        const long long common = std::lcm(denominator, *type);
        if (common > MAX_DENOMINATOR) return std::nullopt; // no writable bar holds this sum
        numerator = numerator * (common / denominator) + *beats * (common / *type);
        denominator = common;
    }
    if (denominator == 0) return std::nullopt;
    return Meter{int(std::min<long long>(numerator, 1'000'000)), int(denominator)};
}

double meterQuarters(const TimeSignature& meter) { return meter.numerator * 4 / meter.denominator; }

namespace {

// A length in quarters written as a meter, starting from the meter's own denominator so a quarter pickup in
// 4/4 stays 1/4 and five quarters stay 5/4, then going finer.
std::optional<Meter> writtenLength(double lengthQuarters, const TimeSignature& meter) {
    const long long base = std::llround(std::clamp(meter.denominator, 1.0, double(MAX_DENOMINATOR)));
    for (long long d = base; d <= std::max(base, MAX_DENOMINATOR); d *= 2) {
        const double n = lengthQuarters * double(d) / 4;
        if (n > double(MAX_NUMERATOR) + 0.5) break;
        if (std::abs(n - std::round(n)) <= LENGTH_EPSILON * std::max(1.0, n) && std::round(n) >= 1)
            return Meter{int(std::round(n)), int(d)};
    }
    // No denominator holds it exactly (a triplet pickup): round in the finest denominator whose numerator
    // stays writable.
    long long d = base;
    while (d * 2 <= MAX_DENOMINATOR && scan::roundHalfUp(lengthQuarters * double(d * 2) / 4) <= double(MAX_NUMERATOR))
        d *= 2;
    const double n = scan::roundHalfUp(lengthQuarters * double(d) / 4);
    if (n < 1 || n > double(MAX_NUMERATOR)) return std::nullopt;
    return Meter{int(n), int(d)};
}

bool meterIsReadable(const TimeSignature& meter) { return meter.denominator > 0 && meter.numerator > 0; }

} // namespace

std::optional<Meter> shortBarMeter(double lengthQuarters, const TimeSignature& meter) {
    if (!std::isfinite(lengthQuarters) || lengthQuarters <= 0 || !meterIsReadable(meter)) return std::nullopt;
    if (lengthQuarters >= meterQuarters(meter) - LENGTH_EPSILON) return std::nullopt;
    const auto written = writtenLength(lengthQuarters, meter);
    // Rounding may reach the meter's own length, which is then no short bar.
    if (!written || written->numerator * 4.0 / written->denominator >= meterQuarters(meter) - LENGTH_EPSILON)
        return std::nullopt;
    return written;
}

std::optional<Meter> longBarMeter(double lengthQuarters, const TimeSignature& meter) {
    if (!std::isfinite(lengthQuarters) || !meterIsReadable(meter)) return std::nullopt;
    if (lengthQuarters <= meterQuarters(meter) + LENGTH_EPSILON) return std::nullopt;
    const auto written = writtenLength(lengthQuarters, meter);
    if (!written || written->numerator * 4.0 / written->denominator <= meterQuarters(meter) + LENGTH_EPSILON)
        return std::nullopt;
    return written;
}

std::string overfullBarText(int bar, const Meter& held, const TimeSignature& meter) {
    const auto whole = [](double v) { return std::to_string(std::llround(v)); };
    return "bar " + std::to_string(bar) + " holds " + std::to_string(held.numerator) + "/" +
           std::to_string(held.denominator) + " under a " + whole(meter.numerator) + "/" + whole(meter.denominator) +
           " meter";
}

} // namespace velvane
