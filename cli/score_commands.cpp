// velvane-cli read-score FILE [--json]
// velvane-cli read-midi FILE [--meter 4/4] [--beat-unit 4] [--json]
// velvane-cli spotting FILE --rate KEY [--json]

#include "args.h"
#include "commands.h"
#include "files.h"
#include "output.h"

#include "formats/marker_files.h"
#include "formats/midi_reader.h"
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "formats/spotting.h"
#include "timing-core/numbers.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

// Keeps the dot: "Score.MSCZ" gives ".mscz", and a path without an extension gives an empty
// string. The cast to unsigned char is needed because tolower is undefined for most negative
// values, and a byte of UTF-8 text can be a negative char.
std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A view, not a copy: the string must stay alive and unchanged for as long as the span is used.
// Both callers pass the text of a file they hold until they return.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string num(double v) { return formatJsNumber(v); }

struct StaffCount {
    std::string name;
    int notes = 0;
};

// The map is keyed by staff number, so staves come out in rising order, and a staff without notes
// has no entry. When notes of one staff carry different names, the last one stays.
std::map<int, StaffCount> countByStaff(const std::vector<ScoreNote>& notes) {
    std::map<int, StaffCount> staves;
    for (const ScoreNote& n : notes) {
        StaffCount& s = staves[n.staff];
        if (n.staffName) s.name = *n.staffName;
        ++s.notes;
    }
    return staves;
}

// Prints a score that has already been parsed. It has no failure of its own, so the caller can
// return its result as the exit status.
int printStructure(bool json, const ImportedStructure& s) {
    const auto staves = countByStaff(s.notes);
    if (json) {
        nlohmann::ordered_json out{{"ok", true}, {"measureCount", s.measureCount}, {"beatUnit", s.beatUnit}};
        // Each list is set to an empty array before it is filled, so a score without meters gives
        // [] and not null. ordered_json keeps its members in a vector, and adding a key can move
        // them: fill a list through its reference before the next key is added, as is done here,
        // or the reference dangles.
        auto& sigs = out["timeSignatures"] = nlohmann::json::array();
        // Bars and meters are held as doubles; the casts make the JSON say 4 and not 4.0. The
        // tempo stays a double because it may have a fraction.
        for (const TimeSignature& t : s.timeSignatures)
            sigs.push_back(
                {{"bar", int(t.startBar)}, {"numerator", int(t.numerator)}, {"denominator", int(t.denominator)}});
        auto& tempos = out["tempoEvents"] = nlohmann::json::array();
        for (const TempoEvent& e : s.tempoEvents)
            tempos.push_back({{"bar", int(e.startBar)}, {"tempo", e.tempo}, {"ramp", e.ramp}});
        auto& marks = out["marks"] = nlohmann::json::array();
        for (const ScoreMark& m : s.marks) marks.push_back({{"bar", m.bar}, {"text", m.text}});
        out["fermataBars"] = s.fermataBars;
        out["warnings"] = s.warnings;
        auto& st = out["staves"] = nlohmann::json::array();
        for (const auto& [index, c] : staves)
            st.push_back(nlohmann::ordered_json{{"staff", index}, {"name", c.name}, {"notes", c.notes}});
        std::cout << out.dump() << "\n";
        return EXIT_OK;
    }
    // The headings for meters, tempos, marks and fermatas are printed even when their lists are
    // empty, so the layout stays the same. Warnings and staves get a line each and leave no
    // heading when there are none.
    std::cout << "measures    " << s.measureCount << "\nbeat unit   " << s.beatUnit << "\nmeters     ";
    for (const TimeSignature& t : s.timeSignatures)
        std::cout << " bar " << num(t.startBar) << " " << num(t.numerator) << "/" << num(t.denominator) << ";";
    std::cout << "\ntempos     ";
    for (const TempoEvent& e : s.tempoEvents)
        std::cout << " bar " << num(e.startBar) << " " << formatRounded(e.tempo, 3) << (e.ramp ? " (ramp)" : "") << ";";
    std::cout << "\nmarks      ";
    for (const ScoreMark& m : s.marks) std::cout << " bar " << m.bar << " \"" << m.text << "\";";
    std::cout << "\nfermatas   ";
    for (int b : s.fermataBars) std::cout << " " << b;
    std::cout << "\n";
    for (const std::string& w : s.warnings) std::cout << "warning     " << w << "\n";
    for (const auto& [index, c] : staves)
        std::cout << "staff " << index << (c.name.empty() ? "" : " " + c.name) << ": " << c.notes << " notes\n";
    return EXIT_OK;
}

// Splits at the first slash: "6/8" gives a numerator of 6 and a denominator of 8. Text without a
// slash gives nothing, and so does a part that parseCount does not read.
std::optional<TimeSignature> parseMeter(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto n = parseCount(text.substr(0, slash));
    const auto d = parseCount(text.substr(slash + 1));
    // The numerator may be 1 to 99 and the denominator 1 to 64. The lower bound on the denominator
    // matters most, since a meter over 0 would have no beat length.
    if (!n || !d || *n < 1 || *d < 1 || *n > 99 || *d > 64) return std::nullopt;
    // The leading 1 is the bar the meter starts at, so it holds from the beginning of the piece.
    return TimeSignature{1, double(*n), double(*d)};
}

} // namespace

// Picks the parser by the file's extension, not by its content, and refuses other extensions
// before reading anything. The parsed structure then goes to printStructure.
int runReadScore(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    const ArgsParse parsed = parseArgs(words, {}, {"json"});
    constexpr const char* USAGE = "usage: velvane-cli read-score FILE.(mscz|mscx|musicxml|xml) [--json]";
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    if (parsed.args.positional.size() != 1) return fail(json, std::string("give exactly one FILE\n") + USAGE);
    const std::string& path = parsed.args.positional.front();
    const std::string ext = lowerExtension(path);
    if (ext != ".mscz" && ext != ".mscx" && ext != ".musicxml" && ext != ".xml")
        return fail(json, std::string("not a score file (.mscz, .mscx, .musicxml or .xml)\n") + USAGE);
    const FileText file = readWholeFile(path, SCORE_LIMIT);
    if (!file.text) return fail(json, file.error);
    // .mscz is handed over as bytes, the others as text. The last branch takes whatever is left,
    // here .musicxml and .xml, so an extension added to the check above goes to the MusicXML
    // parser unless it gets a branch of its own.
    const ImportResult r = ext == ".mscz"   ? parseMsczStructure(bytesOf(*file.text))
                           : ext == ".mscx" ? parseMscxStructure(*file.text)
                                            : parseMusicXmlStructure(*file.text);
    if (!r.ok()) return fail(json, r.error);
    return printStructure(json, *r.data);
}

// Checks both options before the file is read, lets the reader place the notes in bars of the
// given meter, then sums them up per track: how many there are and where the first and last fall.
int runReadMidi(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    const ArgsParse parsed = parseArgs(words, {"meter", "beat-unit"}, {"json"});
    constexpr const char* USAGE = "usage: velvane-cli read-midi FILE [--meter 4/4] [--beat-unit 4] [--json]";
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    if (parsed.args.positional.size() != 1) return fail(json, std::string("give exactly one FILE\n") + USAGE);
    const auto meter = parseMeter(parsed.args.option("meter").value_or("4/4"));
    if (!meter) return fail(json, "--meter needs N/D, such as 4/4 or 6/8");
    const auto unit = parseCount(parsed.args.option("beat-unit").value_or("4"));
    if (!unit || (*unit != 1 && *unit != 2 && *unit != 4 && *unit != 8 && *unit != 16))
        return fail(json, "--beat-unit is one of 1, 2, 4, 8, 16");
    const FileText file = readWholeFile(parsed.args.positional.front(), MIDI_LIMIT);
    if (!file.text) return fail(json, file.error);
    // One entry, so the whole file is laid out in the meter from --meter, or in 4/4 without it.
    const std::vector<TimeSignature> meters{*meter};
    const auto notes = parseMidiNotes(bytesOf(*file.text), meters, int(*unit));
    if (!notes) return fail(json, "Couldn't read that MIDI file");

    // first and last point into notes->notes, so that vector must not be changed or moved while a
    // Track is in use.
    struct Track {
        std::string name;
        int notes = 0;
        const ScoreNote* first = nullptr;
        const ScoreNote* last = nullptr;
    };
    // One slot per track, found below by n.staff, which therefore has to lie between 0 and tracks
    // - 1.
    std::vector<Track> tracks(std::size_t(notes->tracks));
    // Orders by bar, then by the offset within the bar: bar 2 + 3 comes before bar 3 + 0.
    const auto before = [](const ScoreNote& a, const ScoreNote& b) {
        return a.bar != b.bar ? a.bar < b.bar : a.offBeats < b.offBeats;
    };
    for (const ScoreNote& n : notes->notes) {
        Track& t = tracks[std::size_t(n.staff)];
        if (n.staffName) t.name = *n.staffName;
        ++t.notes;
        // The notes need not arrive in order of time. With bar 5, bar 2 and bar 9 in turn, first
        // moves from 5 to 2 and last from 5 to 9. Both tests are strict, so of two notes at the
        // same place the one met earlier is kept.
        if (!t.first || before(n, *t.first)) t.first = &n;
        if (!t.last || before(*t.last, n)) t.last = &n;
    }
    const auto where = [](const ScoreNote& n) {
        return "bar " + std::to_string(n.bar) + " + " + formatRounded(n.offBeats, 3);
    };
    if (json) {
        nlohmann::ordered_json out{{"ok", true}, {"tracks", notes->tracks}, {"notes", notes->notes.size()}};
        // The last key added to out, so the reference stays good while the loop fills it.
        auto& list = out["perTrack"] = nlohmann::json::array();
        for (std::size_t i = 0; i < tracks.size(); ++i)
            list.push_back(nlohmann::ordered_json{
                {"staff", i},
                {"name", tracks[i].name},
                {"notes", tracks[i].notes},
                {"first", {{"bar", tracks[i].first->bar}, {"offBeats", tracks[i].first->offBeats}}},
                {"last", {{"bar", tracks[i].last->bar}, {"offBeats", tracks[i].last->offBeats}}}});
        std::cout << out.dump() << "\n";
        return EXIT_OK;
    }
    std::cout << notes->notes.size() << " notes in " << notes->tracks
              << (notes->tracks == 1 ? " track\n" : " tracks\n");
    for (std::size_t i = 0; i < tracks.size(); ++i)
        std::cout << "track " << i << (tracks[i].name.empty() ? "" : " " + tracks[i].name) << ": " << tracks[i].notes
                  << " notes, first " << where(*tracks[i].first) << ", last " << where(*tracks[i].last) << "\n";
    return EXIT_OK;
}

// Reads timecodes from an editor's project file or from a plain spotting list and prints them at
// the given rate. Lines that gave no entry are reported but do not make the command fail as long
// as at least one entry was found.
int runSpotting(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    const ArgsParse parsed = parseArgs(words, {"rate"}, {"json"});
    constexpr const char* USAGE = "usage: velvane-cli spotting FILE --rate KEY [--json]";
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + USAGE);
    if (parsed.args.positional.size() != 1) return fail(json, std::string("give exactly one FILE\n") + USAGE);
    const auto rateText = parsed.args.option("rate");
    if (!rateText) return fail(json, std::string("missing --rate KEY\n") + USAGE);
    // The rate has no default: the same timecode text stands for different moments at different
    // rates, so the user has to name one.
    const auto rate = parseRateKey(*rateText);
    if (!rate)
        return fail(json, "unknown rate key \"" + *rateText + "\" (one of 24, 23.976, 25, 29.97nd, 29.97df, 30)");
    const std::string& path = parsed.args.positional.front();
    const FileText file = readWholeFile(path, LIST_LIMIT);
    if (!file.text) return fail(json, file.error);
    const std::string fileName = std::filesystem::path(path).filename().string();
    SpottingRead read;
    // An empty result sends the text on to the plain list reader. Once the marker reader has taken
    // the file, its error or its lack of markers is final, and the list reader is not tried.
    if (auto markers = readMarkerFile(*file.text, *rate)) {
        // An editor's own project file: its markers, or why there are none.
        if (!markers->error.empty()) return fail(json, fileName + ": " + markers->error);
        if (markers->hits.empty()) return fail(json, noMarkersText(fileName));
        read.hits = std::move(markers->hits);
        read.unread = std::move(markers->unread);
    } else {
        read = readSpottingText(*file.text, *rate);
    }
    const std::vector<SpottedHit>& hits = read.hits;
    // In practice this concerns the plain list, since a marker file without hits has already
    // returned above.
    if (hits.empty())
        return fail(json, "No timecodes found in " + fileName + " (at " + std::string(rateKeyText(*rate)) + " fps)");
    if (json) {
        nlohmann::ordered_json out{{"ok", true}, {"rate", rateKeyText(*rate)}};
        auto& list = out["entries"] = nlohmann::json::array();
        for (const SpottedHit& h : hits)
            list.push_back(nlohmann::ordered_json{{"tc", formatTC(h.tc, *rate)}, {"label", h.label}});
        // Present even when empty, so a script can test its length. A "line" of 0 is a marker that
        // has no line to point at, as in reportUnreadLines. The text goes in as read, without the
        // shortening and escapes of echoedLine, because JSON does its own escaping.
        auto& unread = out["unread"] = nlohmann::json::array();
        for (const UnreadLine& u : read.unread)
            unread.push_back(nlohmann::ordered_json{{"line", u.number}, {"text", u.text}, {"reason", u.reason}});
        // A line that was not read may hold bytes that are not UTF-8.
        std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return EXIT_OK;
    }
    for (const SpottedHit& h : hits)
        std::cout << formatTC(h.tc, *rate) << (h.label.empty() ? "" : "  " + h.label) << "\n";
    // Goes to stderr, so stdout can be piped on with nothing but the entries in it.
    reportUnreadLines(read.unread);
    return EXIT_OK;
}

} // namespace velvane::cli
