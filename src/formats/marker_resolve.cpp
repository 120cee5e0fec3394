/*
 * Reads markers from an EDL by pairing each marker comment with the event line above it: the event
 * gives the time, the comment the name. The text is split into lines once, the rate of the labels
 * is settled before a timecode is parsed, and each record-in is then relabelled to the cue's rate.
 * Lines and words are views into the caller's text, while names are copied into the result.
 */
#include "formats/marker_resolve.h"

#include "timing-core/exact_rate.h"

#include <algorithm>

namespace velvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Blank lines are kept, so an index plus one is the line number in the file. A '\r' before the
// line break stays in the view; trimmed and words treat it as a blank.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

bool isMarkerComment(std::string_view line) {
    const std::string_view t = trimmed(line);
    return t.starts_with("|C:") || t.starts_with("|M:") || t.find(" |M:") != std::string_view::npos;
}

// An event line starts with its number.
bool isEventLine(std::string_view line) {
    const std::string_view t = trimmed(line);
    return !t.empty() && t.front() >= '0' && t.front() <= '9';
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The event's record-in: the third of its four timecodes (source in, source out, record in, record out).
std::optional<Timecode> recordIn(std::string_view eventLine, RateKey rate) {
    // A word counts as a timecode by its separators alone, so 01:00:00;00 qualifies with two
    // colons and a semicolon. With any number of them but four, the third could not be relied on
    // to be the record-in, and the event is given up.
    std::vector<std::string_view> timecodes;
    for (const std::string_view w : words(eventLine))
        if (std::count(w.begin(), w.end(), ':') + std::count(w.begin(), w.end(), ';') >= 3) timecodes.push_back(w);
    if (timecodes.size() != 4) return std::nullopt;
    const TCParse parsed = parseAndValidateTC(timecodes[2], rate);
    if (!parsed.tc) return std::nullopt;
    return parsed.tc;
}

// The text after "|M:" up to the next " |X:" field, or the end.
std::string markerName(std::string_view comment) {
    const auto at = comment.find("|M:");
    if (at == std::string_view::npos) return {};
    std::string_view rest = comment.substr(at + 3);
    // In "Door slam |D:1" the scan stops at the space before "|D:", leaving "Door slam". A bare
    // '|' inside a name does not end it, because the letter and colon pattern must follow.
    for (std::size_t i = 0; i + 3 < rest.size(); ++i)
        if (rest[i] == ' ' && rest[i + 1] == '|' && rest[i + 3] == ':') {
            rest = rest.substr(0, i);
            break;
        }
    return std::string(trimmed(rest));
}

// The rate the labels count in: the one the caller knows, else the cue's, with the drop-frame labelling the
// header's frame-code mode states when the cue runs at 29.97 or 30 (those files are 29.97 either way).
RateKey labelRate(const std::vector<std::string_view>& all, MarkerRates rates) {
    if (rates.file) return *rates.file;
    const bool thirty = rates.cue == RateKey::R29_97nd || rates.cue == RateKey::R29_97df || rates.cue == RateKey::R30;
    for (std::size_t i = 0; i < std::min<std::size_t>(all.size(), 8); ++i) {
        const std::string_view t = trimmed(all[i]);
        if (!t.starts_with("FCM:") || !thirty) continue;
        // "NON-DROP" contains "DROP" as well, so only the "NON" tells the two modes apart.
        const bool nonDrop = t.find("NON") != std::string_view::npos;
        return nonDrop ? (rates.cue == RateKey::R30 ? RateKey::R30 : RateKey::R29_97nd) : RateKey::R29_97df;
    }
    return rates.cue;
}

} // namespace

bool looksLikeResolveMarkerEdl(std::string_view text) {
    for (const std::string_view line : lines(text.substr(0, 64 * 1024)))
        if (isMarkerComment(line)) return true;
    return false;
}

MarkerFileRead readResolveMarkerEdl(std::string_view text, MarkerRates rates) {
    MarkerFileRead read;
    read.format = MarkerFileFormat::resolveEdl;
    const std::vector<std::string_view> all = lines(text);
    const RateKey rate = rates.cue;
    const RateKey labels = labelRate(all, rates);
    // Left unset when the labels are merely assumed to count at the cue's rate, since the file's
    // own rate is then unknown.
    if (rates.file || labels != rate) read.fileRate = exactRate(labels);
    std::optional<std::size_t> lastEvent;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Events are tested before comments, so a line starting with a digit is an event even if
        // it holds " |M:". A newer event replaces one that had no marker comment, and that one is
        // dropped without a report.
        if (isEventLine(all[i])) {
            lastEvent = i;
            continue;
        }
        if (!isMarkerComment(all[i])) continue;
        const std::string name = markerName(all[i]);
        // A second comment under the same event finds lastEvent already cleared and is reported as
        // unread under its own line.
        const auto tc = lastEvent ? recordIn(all[*lastEvent], labels) : std::nullopt;
        if (tc)
            read.hits.push_back({relabelTimecode(*tc, labels, rate), name});
        else
            read.unread.push_back({static_cast<int>(lastEvent.value_or(i)) + 1,
                                   std::string(trimmed(lastEvent ? all[*lastEvent] : all[i])),
                                   "no event with a readable record-in timecode above it"});
        lastEvent.reset(); // one marker an event
    }
    // Sorted after relabelling, by the cue's frame count; markers on the same frame keep their
    // order in the file.
    std::stable_sort(read.hits.begin(), read.hits.end(), [rate](const SpottedHit& a, const SpottedHit& b) {
        return tcToFrames(a.tc, rate) < tcToFrames(b.tc, rate);
    });
    return read;
}

} // namespace velvane
