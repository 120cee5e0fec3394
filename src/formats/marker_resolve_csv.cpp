/*
 * Reads markers from a comma- or tab-separated table whose header names its columns. The same row
 * splitter serves both the format test, which sees only the first line, and the full read, so
 * quoting and separators are judged alike in both. Columns are looked up by header name, not
 * position; each later row then gives a label and a record-in timecode, which is relabelled from
 * the file's rate to the cue's.
 */
#include "formats/marker_resolve_csv.h"

#include "formats/text_scan.h"
#include "timing-core/exact_rate.h"

#include <algorithm>

namespace velvane {
namespace {

struct Row {
    int line = 0; // where the row starts, 1-based
    std::vector<std::string> cells;
};

std::string_view withoutBom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// The first line's separator: a tab when it holds one, else a comma.
char separatorOf(std::string_view text) {
    const std::string_view first = text.substr(0, text.find('\n'));
    return first.find('\t') != std::string_view::npos ? '\t' : ',';
}

// Quoted cells keep separators and line breaks; a doubled quote inside one is a quote.
std::vector<Row> rowsOf(std::string_view text, char separator) {
    std::vector<Row> rows;
    Row row{1, {std::string()}};
    int line = 1;
    bool quoted = false;
    const auto endRow = [&] {
        for (std::string& cell : row.cells) cell = std::string(scan::trim(cell));
        // A row whose cells are all empty after trimming is dropped, so blank lines never become
        // unread markers.
        if (std::any_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return !c.empty(); }))
            rows.push_back(std::move(row));
        row = Row{line, {std::string()}};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                row.cells.back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                row.cells.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            row.cells.emplace_back();
        } else if (c == '\n') {
            endRow();
        } else if (c != '\r') {
            row.cells.back() += c;
        }
    }
    // Closes a last row that has no line break after it; when the text does end in one, the
    // leftover row is empty and is dropped.
    endRow();
    return rows;
}

// The name must be given in lower case, as only the header cell is lowered before the comparison.
std::optional<std::size_t> column(const Row& header, std::string_view name) {
    for (std::size_t i = 0; i < header.cells.size(); ++i)
        if (scan::lower(header.cells[i]) == name) return i;
    return std::nullopt;
}

// Editors name the label column differently (Resolve "Name" and "Notes", Avid "Marker Name", others
// "Comment" or "Description"); the first that a row fills gives its label.
std::vector<std::size_t> labelColumns(const Row& header) {
    std::vector<std::size_t> out;
    for (std::string_view name : {"name", "marker name", "notes", "comment", "comments", "description"})
        if (const auto at = column(header, name)) out.push_back(*at);
    return out;
}

// A missing column and a row shorter than the header both read as an empty cell, so callers need
// no bounds check.
std::string cell(const Row& row, std::optional<std::size_t> at) {
    return at && *at < row.cells.size() ? row.cells[*at] : std::string();
}

} // namespace

bool looksLikeResolveMarkerCsv(std::string_view text) {
    text = withoutBom(text);
    // Looks at no more than 4096 bytes, which bounds the work on a text without line breaks;
    // find's npos is larger, so min picks the limit then.
    const std::string_view first = text.substr(0, std::min(text.find('\n'), std::size_t{4096}));
    const auto rows = rowsOf(first, separatorOf(first));
    return !rows.empty() && column(rows.front(), "record in") && column(rows.front(), "color");
}

MarkerFileRead readResolveMarkerCsv(std::string_view text, MarkerRates rates) {
    MarkerFileRead read;
    read.format = MarkerFileFormat::resolveCsv;
    const RateKey rate = rates.cue;
    const RateKey labels = rates.file.value_or(rate);
    if (rates.file) read.fileRate = exactRate(labels);
    text = withoutBom(text);
    const std::vector<Row> rows = rowsOf(text, separatorOf(text));
    if (rows.empty()) return read;
    const Row& header = rows.front();
    const auto recordIn = column(header, "record in");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string label;
        // Columns are tried in the order labelColumns gives, not the file's: with "Name" empty and
        // "Notes" holding "Door slam", the label is "Door slam".
        for (std::size_t at : labelColumns(header))
            if (label.empty()) label = cell(rows[r], at);
        const std::string in = cell(rows[r], recordIn);
        const TCParse tc = parseAndValidateTC(in, labels);
        if (tc.tc)
            read.hits.push_back({relabelTimecode(*tc.tc, labels, rate), std::move(label)});
        else
            read.unread.push_back({rows[r].line, label.empty() ? in : label,
                                   in.empty() ? std::string("no record-in timecode") : unreadReason(in, labels)});
    }
    // The table may list markers in any order, while hits must be in timeline order; a stable sort
    // leaves rows on the same frame as the file had them.
    std::stable_sort(read.hits.begin(), read.hits.end(), [rate](const SpottedHit& a, const SpottedHit& b) {
        return tcToFrames(a.tc, rate) < tcToFrames(b.tc, rate);
    });
    return read;
}

} // namespace velvane
