/*
 * Turns pasted or exported text into a list of timecoded hits with labels, plus the lines that
 * gave no hit and why. The text is cut into trimmed, non-empty lines, and their shape picks a
 * reading: edit list first, then tab- or comma-delimited rows, then plain lines led by a timecode.
 * A delimited reading that finds no hits gives way to the plain one. The readers share one
 * convention: they return hits and put the indexes of unusable lines in an Unread list, which is
 * turned into line numbers and reasons at the very end.
 */
#include "formats/spotting.h"

#include "formats/text_scan.h"

#include <algorithm>
#include <array>
#include <optional>

namespace velvane {

namespace {

using scan::lower;
using scan::trim;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The prefix must already be lower case, since just the text being tested is lowered.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

// A cell counts as a timecode when it both parses and exists at the given rate, so the same text
// can pass at one rate and fail at another.
std::optional<Timecode> validTC(std::string_view cell, RateKey rate) {
    const auto tc = parseTC(trim(cell));
    if (!tc || !validateTimecode(*tc, rate).ok) return std::nullopt;
    return tc;
}

// Cells that never make a label: frame counts, durations, track names, marker colours.
bool isNoise(std::string_view cell) {
    cell = trim(cell);
    // Empty is not noise, so callers that want a real label test for emptiness themselves.
    if (cell.empty()) return false;
    {
        std::size_t i = 0;
        while (i < cell.size() && isDigit(cell[i])) ++i;
        if (i > 0) {
            if (i == cell.size()) return true;
            // "120" and "12.5" are noise, while "12.", "1.2.3" and "3rd door" can still be labels
            // because something other than digits follows.
            if (cell[i] == '.' && i + 1 < cell.size() &&
                std::all_of(cell.begin() + std::ptrdiff_t(i) + 1, cell.end(), isDigit))
                return true;
        }
    }
    // Track names such as "A1" or "v12" need a digit after the letter; a bare "a" or "v" is caught
    // by the word list below.
    const std::string word = lower(cell);
    if (word.size() > 1 && (word[0] == 'a' || word[0] == 'v') && std::all_of(word.begin() + 1, word.end(), isDigit))
        return true;
    static constexpr std::array<std::string_view, 17> WORDS{"v",      "a",       "av",     "audio", "video", "none",
                                                            "red",    "orange",  "yellow", "green", "cyan",  "blue",
                                                            "purple", "magenta", "pink",   "white", "black"};
    // The whole cell has to match, so "Red" is dropped but "Red door" stays a label.
    return std::find(WORDS.begin(), WORDS.end(), word) != WORDS.end();
}

// The two vectors run in parallel and must grow together. The views point into the caller's text,
// which has to outlive them.
struct Lines {
    std::vector<std::string_view> text; // trimmed, empty lines dropped
    std::vector<int> number;            // each one's 1-based line number in the text
};

Lines splitLines(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    int number = 0;
    // With <=, the piece after the last newline gets its turn too; start then moves past the end
    // and the loop stops. Blank lines are counted although they are dropped, so "a\n\nb" gives
    // line numbers 1 and 3.
    while (start <= text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (!line.empty()) {
            lines.text.push_back(line);
            lines.number.push_back(number);
        }
        start = end + 1;
    }
    return lines;
}

// Indexes into Lines of the lines a reading could not use.
using Unread = std::vector<std::size_t>;

// --- Edit decision lists ---

// "* LOC:" with the star and the spaces optional; returns what follows the colon.
std::optional<std::string_view> locatorBody(std::string_view line) {
    if (!line.empty() && line.front() == '*') line.remove_prefix(1);
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (!startsWithNoCase(line, "loc:")) return std::nullopt;
    return line.substr(4);
}

// Shortens s in place and leaves the whitespace after the token there. Leading whitespace gives an
// empty token, so callers skip it first.
std::string_view takeToken(std::string_view& s) {
    std::size_t i = 0;
    while (i < s.size() && !isSpace(s[i])) ++i;
    const std::string_view token = s.substr(0, i);
    s.remove_prefix(i);
    return token;
}

std::size_t skipSpaces(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

std::optional<SpottedHit> readLocator(std::string_view body, RateKey rate) {
    body.remove_prefix(skipSpaces(body));
    const std::string_view first = takeToken(body);
    // A locator without a readable timecode in first place is refused as a whole, and the caller
    // records its line as unread.
    if (first.empty()) return std::nullopt;
    const auto tc = validTC(first, rate);
    if (!tc) return std::nullopt;
    std::string_view second;
    const std::size_t gap = skipSpaces(body);
    if (gap > 0 && gap < body.size()) {
        body.remove_prefix(gap);
        second = takeToken(body);
    }
    const std::string_view rest = trim(body);
    std::string label;
    // The second word is often a marker colour. "01:00:04:12 RED Door slam" gives "Door slam",
    // while in "01:00:04:12 Door slam" the word "Door" is no noise and is put back in front of
    // "slam".
    if (second.empty() || isNoise(second))
        label = std::string(rest);
    else
        label = std::string(trim(std::string(second) + " " + std::string(rest)));
    return SpottedHit{*tc, std::move(label)};
}

// An event begins with its number and then whitespace. A line that starts with a timecode fails
// here, because a separator follows its first digits.
bool isEventLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isDigit(line[i])) ++i;
    return i > 0 && i < line.size() && isSpace(line[i]);
}

// A comma is accepted just before the frame field, so commas between other numbers do not build a
// timecode.
bool isSeparator(char c, bool last) { return c == ':' || c == ';' || c == '.' || (last && c == ','); }

// Timecode tokens in an event line: d{1,2} sep d{1,2} sep d{1,2} sep d{1,3}, left to right, not overlapping.
std::vector<std::string_view> timecodeTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t i = at;
        bool ok = true;
        for (int group = 0; group < 4 && ok; ++group) {
            const std::size_t maxDigits = group == 3 ? 3 : 2;
            std::size_t digits = 0;
            while (i < line.size() && digits < maxDigits && isDigit(line[i])) ++i, ++digits;
            if (digits == 0)
                ok = false;
            else if (group < 3) {
                if (i < line.size() && isSeparator(line[i], group == 2))
                    ++i;
                else
                    ok = false;
            }
        }
        if (ok) {
            tokens.push_back(line.substr(at, i - at));
            at = i;
        } else {
            // After a failure the scan moves one character, not past the digits read:
            // "101:00:00:00" fails at its first digit and yields "01:00:00:00" from the second.
            ++at;
        }
    }
    return tokens;
}

std::vector<SpottedHit> readEditList(const std::vector<std::string_view>& lines, RateKey rate, Unread& unread) {
    std::vector<SpottedHit> out;
    Unread badLocators;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (const auto body = locatorBody(lines[i])) {
            if (auto hit = readLocator(*body, rate))
                out.push_back(std::move(*hit));
            else
                badLocators.push_back(i);
        }
    // One readable locator is enough to make locators the whole result. Events are then neither
    // hits nor unread lines, and just the failed locators are reported.
    if (!out.empty()) {
        unread = std::move(badLocators);
        return out;
    }

    // Entry of the event just above, for its clip-name comment.
    std::size_t lastEvent = 0;
    bool haveEvent = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (isEventLine(line)) {
            // Cleared before the event is read, so a clip name under an unreadable event cannot
            // land on the event before it.
            haveEvent = false;
            const auto tokens = timecodeTokens(line);
            // Events list source in, source out, record in, record out. Counting from the end
            // picks record in, the third of four, even when an earlier field happens to look like
            // a timecode.
            const auto tc = tokens.size() >= 4 ? validTC(tokens[tokens.size() - 2], rate) : std::nullopt;
            if (!tc) {
                unread.push_back(i);
                continue;
            }
            lastEvent = out.size();
            haveEvent = true;
            out.push_back(SpottedHit{*tc, {}});
            continue;
        }
        constexpr std::string_view KEY = "from clip name:";
        const std::size_t at = lower(line).find(KEY);
        // The first non-empty clip name wins. Other lines between events are passed over without
        // being reported.
        if (at == std::string::npos || !haveEvent || !out[lastEvent].label.empty()) continue;
        out[lastEvent].label = std::string(trim(line.substr(at + KEY.size())));
    }
    // Failed locators were gathered in the first pass, so sorting puts them back among the events
    // in line order.
    unread.insert(unread.end(), badLocators.begin(), badLocators.end());
    std::sort(unread.begin(), unread.end());
    return out;
}

// Needs at least one line. A title or frame-code-mode heading counts on the first line alone, a
// locator on any line, even when its timecode is unreadable.
bool isEditList(const std::vector<std::string_view>& lines) {
    if (startsWithNoCase(lines.front(), "title:") || startsWithNoCase(lines.front(), "fcm:")) return true;
    return std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return locatorBody(l).has_value(); });
}

// --- Delimited marker exports ---

std::vector<std::string> splitRow(std::string_view line, char delimiter) {
    // Starting with one cell keeps empty columns in place: "a,,b" gives three cells. Quote marks
    // are dropped, and a delimiter between them stays text, so "Door, slam" in quotes is one cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted; // marker exports do not nest quotes, so no doubling to undo
        else if (c == delimiter && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    for (std::string& cell : cells) cell = std::string(trim(cell));
    return cells;
}

bool isLabelHeader(const std::string& cell) {
    const std::string h = lower(cell);
    // A bare "name" has to be the entire header, so "Reel Name" is not taken for the label column;
    // the words below may appear anywhere in it.
    if (h == "name") return true;
    for (std::string_view word : {"comment", "label", "note", "description"})
        if (h.find(word) != std::string::npos) return true;
    // "marker", optional spaces, "name"
    for (std::size_t at = h.find("marker"); at != std::string::npos; at = h.find("marker", at + 1)) {
        std::size_t i = at + 6;
        while (i < h.size() && isSpace(h[i])) ++i;
        if (h.compare(i, 4, "name") == 0) return true;
    }
    return false;
}

// What a header says of its column's timecodes: where a marker starts (preferred), where it ends or how
// long it lasts (never a hit), or neither.
enum class TimecodeRole { Start, NotStart, Other };

TimecodeRole timecodeRole(const std::string& cell) {
    const std::string h = lower(cell);
    // Whole words are compared, so "in" matches "Record In" but not "Point". Any character other
    // than a letter or digit ends a word.
    std::vector<std::string> words(1);
    for (char c : h) {
        if ((c >= 'a' && c <= 'z') || isDigit(c))
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    }
    const auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    // Tested before the start words, because a header such as "Timecode Out" holds both kinds and
    // must not give a hit.
    if (has("duration") || has("length") || has("out")) return TimecodeRole::NotStart;
    if (has("start") || has("in") || has("timecode") || has("recordin")) return TimecodeRole::Start;
    return TimecodeRole::Other;
}

std::vector<SpottedHit> readDelimited(const std::vector<std::string_view>& lines, char delimiter, RateKey rate,
                                      Unread& unread) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(lines.size());
    // One row per line, in the same order, so a row index can go into unread as a line index.
    for (std::string_view line : lines) rows.push_back(splitRow(line, delimiter));
    const auto hasTC = [&](const std::vector<std::string>& row) {
        return std::any_of(row.begin(), row.end(), [&](const std::string& c) { return validTC(c, rate).has_value(); });
    };
    std::size_t first = 0;
    std::optional<std::size_t> labelColumn;
    std::vector<TimecodeRole> roles;
    // A first row without a valid timecode is taken as the header: it sets the label column and
    // roles and is not reported as unread. Otherwise data begins at once and every column has the
    // role Other.
    if (!hasTC(rows.front())) {
        first = 1;
        const auto& header = rows.front();
        for (std::size_t i = 0; i < header.size() && !labelColumn; ++i)
            if (isLabelHeader(header[i])) labelColumn = i;
        for (const std::string& cell : header) roles.push_back(timecodeRole(cell));
    }
    // Rows may have more cells than the header; the extra ones count as Other.
    const auto roleOf = [&](std::size_t column) { return column < roles.size() ? roles[column] : TimecodeRole::Other; };
    const bool anyStartColumn = std::find(roles.begin(), roles.end(), TimecodeRole::Start) != roles.end();
    std::vector<SpottedHit> out;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // A marker's place is its start column's timecode; a duration or out column never gives one.
        std::optional<Timecode> tc;
        std::size_t tcColumn = 0;
        // Pass 0 looks at start columns, pass 1 at everything but end and duration columns. With
        // headers "Source, In, Duration", a row takes "In" even though "Source" comes first, and
        // falls back to "Source" when "In" holds no valid timecode.
        for (int pass = anyStartColumn ? 0 : 1; pass < 2 && !tc; ++pass)
            for (std::size_t i = 0; i < row.size() && !tc; ++i) {
                const TimecodeRole role = roleOf(i);
                if (role == TimecodeRole::NotStart || (pass == 0 && role != TimecodeRole::Start)) continue;
                if ((tc = validTC(row[i], rate))) tcColumn = i;
            }
        if (!tc) {
            unread.push_back(r);
            continue;
        }
        std::string label;
        if (labelColumn && *labelColumn != tcColumn && *labelColumn < row.size()) label = row[*labelColumn];
        // Without a usable label cell, the first cell with real text serves: "01:00:04:12, A1,
        // Red, Door" gives "Door".
        if (label.empty())
            for (std::size_t i = 0; i < row.size(); ++i)
                if (i != tcColumn && !row[i].empty() && !validTC(row[i], rate) && !isNoise(row[i])) {
                    label = row[i];
                    break;
                }
        out.push_back(SpottedHit{*tc, std::move(label)});
    }
    return out;
}

// --- Plain lines ---

// The timecode at the start of a plain line, and where the rest begins. A comma or semicolon right after
// the timecode separates it from the label ("01:00:04:12, door"); inside a timecode either may still
// separate fields (drop-frame ";", a frame ",").
std::optional<std::pair<Timecode, std::size_t>> leadingTimecode(std::string_view line, RateKey rate) {
    std::size_t run = 0;
    while (run < line.size() &&
           (isDigit(line[run]) || line[run] == ':' || line[run] == ';' || line[run] == '.' || line[run] == ','))
        ++run;
    if (run == 0 || !isDigit(line[0])) return std::nullopt;
    // The full run is tried first, then the run less one closing separator. In "01:00:04:12, door"
    // the run is 12 characters and the retry reads 11, yet the returned offset is still 12, which
    // keeps the comma out of the label.
    if (const auto tc = validTC(line.substr(0, run), rate)) return std::pair{*tc, run};
    // Only a separator that ends the run: "00:01:00;00 x" must not read as 00:01:00 and a label "00 x".
    if (line[run - 1] == ',' || line[run - 1] == ';')
        if (const auto tc = validTC(line.substr(0, run - 1), rate)) return std::pair{*tc, run};
    return std::nullopt;
}

std::vector<SpottedHit> readPlainLines(const std::vector<std::string_view>& lines, RateKey rate, Unread& unread) {
    std::vector<SpottedHit> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto found = leadingTimecode(lines[i], rate);
        if (!found) {
            unread.push_back(i);
            continue;
        }
        out.push_back(SpottedHit{found->first, std::string(trim(lines[i].substr(found->second)))});
    }
    return out;
}

} // namespace

SpottingRead readSpottingText(std::string_view text, RateKey rate) {
    const Lines lines = splitLines(text);
    SpottingRead read;
    // The checks below look at the first line, so empty input has to leave here, with no hits and
    // nothing unread.
    if (lines.text.empty()) return read;
    Unread unread;
    // Reads unread by reference, so the reader must have filled it first; passing the reader's
    // result as the argument ensures that. It moves read out, so it may run once per call.
    const auto finish = [&](std::vector<SpottedHit> hits) {
        read.hits = std::move(hits);
        for (std::size_t i : unread)
            read.unread.push_back(
                UnreadLine{lines.number[i], std::string(lines.text[i]), unreadReason(lines.text[i], rate)});
        return std::move(read);
    };
    if (isEditList(lines.text)) return finish(readEditList(lines.text, rate, unread));
    std::optional<char> delimiter;
    if (lines.text.front().find('\t') != std::string_view::npos) {
        delimiter = '\t';
    } else {
        const auto withComma = std::count_if(lines.text.begin(), lines.text.end(),
                                             [](std::string_view l) { return l.find(',') != std::string_view::npos; });
        // More than half the lines need a comma: 3 of 5 will do, 2 of 4 will not. A few commas
        // inside labels thus leave a plain list plain.
        if (std::size_t(withComma) * 2 > lines.text.size()) delimiter = ',';
    }
    if (delimiter) {
        std::vector<SpottedHit> rows = readDelimited(lines.text, *delimiter, rate, unread);
        if (!rows.empty()) return finish(std::move(rows));
        // The failed attempt listed its data rows as unread; left in place, they would be reported
        // again beside the plain reader's own.
        unread.clear();
    }
    return finish(readPlainLines(lines.text, rate, unread));
}

// The first token that parses decides the reason, and the more specific explanations come before
// the general validation text.
std::string unreadReason(std::string_view line, RateKey rate) {
    for (std::string_view token : timecodeTokens(line)) {
        const std::optional<Timecode> tc = parseTC(token);
        if (!tc) continue;
        const RateInfo& info = rateInfo(rate);
        const std::string label(token);
        // Frames count from 0, so at a nominal 25 the last one is 24 and frame 25 gets this
        // message.
        if (tc->ff >= info.nominal)
            return "frame " + std::to_string(tc->ff) + " is past " + std::to_string(info.nominal - 1) + " at " +
                   std::string(rateKeyText(rate));
        // Drop-frame skips frame numbers 0 and 1 at the start of each minute except every tenth:
        // 00:01:00;00 does not exist, 00:10:00;00 does.
        if (info.drop && tc->ss == 0 && tc->mm % 10 != 0 && tc->ff < 2)
            return label + " does not exist in drop-frame (that minute starts at ;02)";
        const TCValidation v = validateTimecode(*tc, rate);
        if (!v.ok) return label + ": " + v.reason;
        // The timecode itself is valid but the chosen reading had no use for it, as with an event
        // line holding fewer than four timecodes.
        return label + " is not where this list keeps its timecodes";
    }
    return "no timecode";
}

std::string unreadLineText(const UnreadLine& line) {
    // A whole line of binary or a 10,000-character row would bury the report: its start is enough to find it.
    constexpr std::size_t SHOWN = 80;
    // The limit counts bytes, not characters. If a two-byte character fills bytes 79 and 80, the
    // cut moves back from 80 to 79 and leaves that character out whole.
    std::size_t cut = std::min(SHOWN, line.text.size());
    // Never split a character: back off to the start of the one the cut falls in.
    while (cut < line.text.size() && cut > 0 && (static_cast<unsigned char>(line.text[cut]) & 0xC0) == 0x80) --cut;
    std::string shown;
    // Control characters, tabs included, become question marks so the report stays on one line;
    // bytes of 0x80 and above pass through, which keeps accented text intact.
    for (unsigned char c : line.text.substr(0, cut)) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    if (cut < line.text.size()) shown += "…";
    std::string out = "line " + std::to_string(line.number) + ": " + (line.reason.empty() ? "not read" : line.reason);
    if (!shown.empty()) out += " · " + shown;
    return out;
}

// For callers that need just the hits; the unread lines are still worked out, then discarded.
std::vector<SpottedHit> parseSpottingText(std::string_view text, RateKey rate) {
    return readSpottingText(text, rate).hits;
}

} // namespace velvane
