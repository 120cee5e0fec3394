#include "formats/musescore_reader.h"

#include "formats/structure_builder.h"
#include "formats/text_scan.h"
#include "formats/xml_walk.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velvane {

namespace {

using xml::firstDescendant;
using xml::nameOf;

ImportResult failure(std::string text) { return ImportResult{std::nullopt, std::move(text)}; }

// A score's XML is a few MB at most; an entry claiming more is a zip bomb or damage.
constexpr zip_uint64_t MAX_SCORE_BYTES = 256u * 1024u * 1024u;
constexpr std::size_t MIN_ZIP_BYTES = 22; // the end-of-central-directory record alone

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool endsWithMscx(std::string_view name) {
    return name.size() >= 5 && scan::lower(name.substr(name.size() - 5)) == ".mscx";
}

// The text content of a child element, trimmed.
std::string childTextTrimmed(pugi::xml_node n, const char* child) {
    return std::string(scan::trim(xml::textContent(n.child(child))));
}

struct Fraction {
    int numerator;
    int denominator;
};

// MuseScore writes an irregular bar's real length as len="n/d".
std::optional<Fraction> lenFraction(std::string_view text) {
    text = scan::trim(text);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto n = scan::wholePositiveInt(text.substr(0, slash));
    const auto d = scan::wholePositiveInt(text.substr(slash + 1));
    const auto isDigits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!isDigits(text.substr(0, slash)) || !isDigits(text.substr(slash + 1)) || !n || !d) return std::nullopt;
    return Fraction{*n, *d};
}

bool hasDescendant(pugi::xml_node root, std::string_view name) { return bool(firstDescendant(root, name)); }

void readMeasureStructure(StructureBuilder& b, pugi::xml_node measure, int bar) {
    std::optional<Fraction> sig;
    if (const pugi::xml_node ts = firstDescendant(measure, "TimeSig")) {
        const auto n = scan::wholePositiveInt(ts.child("sigN").child_value());
        const auto d = scan::wholePositiveInt(ts.child("sigD").child_value());
        if (n && d) sig = Fraction{*n, *d};
        if (sig) b.meterWritten(bar, sig->numerator, sig->denominator);
    } else {
        b.noMeterWritten(bar);
    }
    if (const auto len = lenFraction(measure.attribute("len").value())) {
        const TimeSignature meter = b.currentMeter();
        if (!b.hasMeter() || len->numerator != meter.numerator || len->denominator != meter.denominator)
            b.barOverride(bar, len->numerator, len->denominator);
    }
    pugi::xml_node tempo;
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) != "Tempo" || !n.child("tempo")) return true;
        tempo = n.child("tempo");
        return false;
    });
    if (tempo)
        if (const auto qps = scan::leadingDecimal(tempo.child_value())) b.quarterTempo(bar, *qps * 60);
    if (hasDescendant(measure, "GradualTempoChange")) b.rampLastTempo();
    if (hasDescendant(measure, "Fermata")) b.fermata(bar);
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) != "RehearsalMark") return true;
        const std::string text(scan::trim(xml::textContent(n)));
        if (!text.empty()) b.mark(bar, text);
        return true;
    });
}

// Note values in whole notes.
double durationTypeWholes(std::string_view type) {
    struct Entry {
        std::string_view name;
        double wholes;
    };
    static constexpr Entry TABLE[] = {{"breve", 2},       {"whole", 1},       {"half", 0.5},
                                      {"quarter", 0.25},  {"eighth", 0.125},  {"16th", 1.0 / 16},
                                      {"32nd", 1.0 / 32}, {"64th", 1.0 / 64}, {"128th", 1.0 / 128}};
    for (const Entry& e : TABLE)
        if (e.name == type) return e.wholes;
    return 0;
}

double dotFactor(pugi::xml_node chordOrRest) {
    const auto dots = scan::leadingInt(chordOrRest.child("dots").child_value()).value_or(0);
    return 2 - std::pow(2.0, -double(std::clamp(dots, 0LL, 60LL)));
}

bool isGraceChord(pugi::xml_node chord) {
    for (const char* g : {"acciaccatura", "appoggiatura", "grace4", "grace8", "grace16", "grace32"})
        if (chord.child(g)) return true;
    return false;
}

bool continuesTie(pugi::xml_node note) {
    for (pugi::xml_node sp : note.children("Spanner"))
        if (std::string_view(sp.attribute("type").value()) == "Tie" && sp.child("prev")) return true;
    return false;
}

struct StaffContext {
    int staff;
    std::optional<std::string> name;
    int beatUnit;
    const std::vector<TimeSignature>* meters;
};

double barLengthWholes(const std::vector<TimeSignature>& meters, int bar) {
    TimeSignature m = DEFAULT_TIME_SIGNATURE;
    for (const TimeSignature& t : meters)
        if (t.startBar <= bar) m = t;
    return m.numerator / m.denominator;
}

void readVoice(pugi::xml_node voice, int bar, const StaffContext& ctx, std::vector<ScoreNote>& out) {
    double position = 0; // whole notes from the bar's downbeat
    double tuplet = 1;
    for (pugi::xml_node c : voice.children()) {
        const std::string_view kind = nameOf(c);
        if (kind == "Tuplet") {
            const auto normal = scan::wholePositiveInt(c.child("normalNotes").child_value());
            const auto actual = scan::wholePositiveInt(c.child("actualNotes").child_value());
            if (normal && actual) tuplet = double(*normal) / *actual;
        } else if (kind == "endTuplet") {
            tuplet = 1;
        } else if (kind == "Rest") {
            const std::string_view type = scan::trim(c.child("durationType").child_value());
            position += type == "measure" ? barLengthWholes(*ctx.meters, bar)
                                          : durationTypeWholes(type) * dotFactor(c) * tuplet;
        } else if (kind == "Chord") {
            if (isGraceChord(c)) continue;
            const double length =
                durationTypeWholes(scan::trim(c.child("durationType").child_value())) * dotFactor(c) * tuplet;
            if (length <= 0) continue;
            for (pugi::xml_node note : c.children("Note")) {
                const std::string_view pitchText = scan::trim(note.child("pitch").child_value());
                const auto pitch = scan::wholeDecimal(pitchText);
                if (!pitch || *pitch != std::floor(*pitch)) continue;
                ScoreNote n;
                n.bar = bar;
                n.offBeats = position * ctx.beatUnit;
                n.durBeats = length * ctx.beatUnit;
                n.midi = int(std::clamp(*pitch, 0.0, 127.0));
                n.staff = ctx.staff;
                n.staffName = ctx.name;
                n.tieStop = continuesTie(note);
                out.push_back(std::move(n));
            }
            position += length;
        }
    }
}

// One name per Staff element of each Part, in document order: the n-th note staff takes the n-th name.
std::vector<std::string> staffNames(pugi::xml_node root) {
    std::vector<std::string> names;
    xml::forEachElement(root, [&](pugi::xml_node part) {
        if (nameOf(part) != "Part") return true;
        std::string name = childTextTrimmed(part, "trackName");
        if (name.empty()) name = childTextTrimmed(part.child("Instrument"), "longName");
        std::size_t staves = 0;
        for (pugi::xml_node s : part.children("Staff")) {
            (void)s;
            ++staves;
        }
        names.insert(names.end(), std::max<std::size_t>(1, staves), name);
        return true;
    });
    return names;
}

} // namespace

ImportResult parseMscxStructure(std::string_view text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (parsed.status == pugi::status_out_of_memory || parsed.status == pugi::status_internal_error)
        return failure("Could not parse the MuseScore file");
    const pugi::xml_node root = doc.document_element();
    if (!parsed || nameOf(root) != "museScore") return failure("This does not look like a MuseScore score");

    std::vector<pugi::xml_node> staves;
    xml::forEachElement(root, [&](pugi::xml_node n) {
        if (nameOf(n) == "Staff" && n.child("Measure")) staves.push_back(n);
        return true;
    });
    if (staves.empty()) return failure("No measures found");

    StructureBuilder b;
    int bar = 0;
    for (pugi::xml_node measure : staves.front().children("Measure")) readMeasureStructure(b, measure, ++bar);
    ImportedStructure s = std::move(b).finish(bar, false);

    const std::vector<std::string> names = staffNames(root);
    std::vector<ScoreNote> notes;
    for (std::size_t i = 0; i < staves.size(); ++i) {
        StaffContext ctx{int(i), std::nullopt, s.beatUnit, &s.timeSignatures};
        if (i < names.size() && !names[i].empty()) ctx.name = names[i];
        int staffBar = 0;
        for (pugi::xml_node measure : staves[i].children("Measure")) {
            ++staffBar;
            if (measure.child("voice")) {
                for (pugi::xml_node voice : measure.children("voice")) readVoice(voice, staffBar, ctx, notes);
            } else {
                readVoice(measure, staffBar, ctx, notes);
            }
        }
    }
    s.notes = mergeTiedNotes(std::move(notes));
    return ImportResult{std::move(s), {}};
}

ImportResult parseMsczStructure(std::span<const std::uint8_t> bytes) {
    const ImportResult unreadable = failure("Not a readable MuseScore file (.mscz)");
    // libzip takes zero bytes for an empty archive; an empty file is no MuseScore file.
    if (bytes.size() < MIN_ZIP_BYTES) return unreadable;
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads the caller's bytes in place; the source is freed with the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return unreadable;
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return unreadable;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::optional<zip_uint64_t> atRoot;
    std::optional<zip_uint64_t> anywhere;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!raw) continue;
        const std::string_view name(raw);
        if (!endsWithMscx(name)) continue;
        if (!anywhere) anywhere = zip_uint64_t(i);
        if (!atRoot && name.find('/') == std::string_view::npos) atRoot = zip_uint64_t(i);
    }
    const std::optional<zip_uint64_t> chosen = atRoot ? atRoot : anywhere;
    if (!chosen) return failure("No score found inside the MuseScore file");

    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), *chosen, 0));
    if (!entry) return unreadable;
    std::string text;
    char chunk[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(entry.get(), chunk, sizeof chunk);
        if (got < 0) return unreadable; // damaged data or a checksum that does not match
        if (got == 0) break;
        text.append(chunk, std::size_t(got));
        if (text.size() > MAX_SCORE_BYTES) return unreadable;
    }
    return parseMscxStructure(text);
}

} // namespace velvane
