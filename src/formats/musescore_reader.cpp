#include "formats/musescore_reader.h"

#include "formats/bar_length.h"
#include "formats/bar_tempo.h"
#include "formats/structure_builder.h"
#include "formats/text_scan.h"
#include "formats/xml_budget.h"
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

// A real score's XML is a few MB; the largest orchestral scores stay well under this. An entry inflating
// to more is a zip bomb or damage; one under it that parses into a tree many times its size is refused by
// its node count (formats/xml_budget.h).
constexpr std::size_t MAX_SCORE_BYTES = 32u * 1024u * 1024u;
const char* const TOO_LARGE = "This MuseScore file's score is too large to read";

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

// A signed fraction "n/d" or "-n/d", as MuseScore writes relative positions in whole notes.
std::optional<double> signedFraction(std::string_view text) {
    text = scan::trim(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const auto f = lenFraction(text);
    if (!f) return std::nullopt;
    const double v = double(f->numerator) / f->denominator;
    return negative ? -v : v;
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

// Walks one voice (or a MuseScore 3 measure written without voices) in time order: visit(element, name,
// position, length) sees every child element at the place it stands, in whole notes from the downbeat;
// chords and rests then move the place on by their length, a location element by its fractions (how
// MuseScore skips a gap in a voice).
template <class Visit> void walkVoice(pugi::xml_node voice, double barWholes, Visit&& visit) {
    double position = 0;
    double tuplet = 1;
    for (pugi::xml_node c = voice.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view kind = nameOf(c);
        double length = 0;
        if (kind == "Tuplet") {
            const auto normal = scan::wholePositiveInt(c.child("normalNotes").child_value());
            const auto actual = scan::wholePositiveInt(c.child("actualNotes").child_value());
            if (normal && actual) tuplet = double(*normal) / *actual;
        } else if (kind == "endTuplet") {
            tuplet = 1;
        } else if (kind == "Rest") {
            const std::string_view type = scan::trim(c.child("durationType").child_value());
            length = type == "measure" ? barWholes : durationTypeWholes(type) * dotFactor(c) * tuplet;
        } else if (kind == "Chord") {
            if (!isGraceChord(c))
                length = durationTypeWholes(scan::trim(c.child("durationType").child_value())) * dotFactor(c) * tuplet;
        } else if (kind == "location") {
            if (const auto moved = signedFraction(c.child("fractions").child_value())) position += *moved;
        }
        visit(c, kind, position, length);
        position += length;
    }
}

template <class Visit> void forEachVoice(pugi::xml_node measure, Visit&& visit) {
    if (!measure.child("voice")) {
        visit(measure);
        return;
    }
    for (pugi::xml_node voice = measure.child("voice"); voice; voice = voice.next_sibling("voice")) visit(voice);
}

// The quarter tempo a tempo text states (note symbols, an equals sign and a number: "♩ = 60"); none for a
// text without one ("poco rit.").
std::optional<double> statedQuarterTempo(pugi::xml_node text) {
    double unit = 0;
    for (pugi::xml_node sym = text.child("sym"); sym; sym = sym.next_sibling("sym")) {
        const std::string_view name = scan::trim(sym.child_value());
        if (name.starts_with("metNoteWhole")) unit = 4;
        if (name.starts_with("metNoteHalf")) unit = 2;
        if (name.starts_with("metNoteQuarter")) unit = 1;
        if (name.starts_with("metNote8th")) unit = 0.5;
        if (name.starts_with("metNote16th")) unit = 0.25;
        if (name.starts_with("metAugmentationDot")) unit *= 1.5;
    }
    const std::string all = xml::textContent(text, MAX_MARK_TEXT_BYTES);
    const std::size_t equals = all.find('=');
    if (unit <= 0 || equals == std::string::npos) return std::nullopt;
    const auto perMinute = scan::leadingDecimal(scan::trim(std::string_view(all).substr(equals + 1)));
    if (!perMinute || !std::isfinite(*perMinute) || *perMinute <= 0) return std::nullopt;
    return *perMinute * unit;
}

// The tempo texts of one staff's measure, each at its place in the bar: what it plays, and, when the text is
// shown, the tempo it shows (the one it states, else the one it plays).
std::vector<TempoMark> measureTempos(pugi::xml_node measure, double barWholes) {
    std::vector<TempoMark> marks;
    forEachVoice(measure, [&](pugi::xml_node voice) {
        walkVoice(voice, barWholes, [&](pugi::xml_node c, std::string_view kind, double position, double) {
            if (kind != "Tempo" || !c.child("tempo")) return;
            // MuseScore stores quarter notes per second.
            const auto qps = scan::leadingDecimal(c.child("tempo").child_value());
            if (!qps) return;
            std::optional<double> shown;
            // A text that prints nothing is how the program's own score skeleton plays a ramp or a hold (MuseScore
            // 3 keeps its played tempos as blank texts); it states no tempo of the composer's. A hidden text is
            // the composer's all the same: composers hide the marks that play a written rit. beat by beat, and
            // MuseScore plays them.
            if (!scan::printsNothing(xml::textContent(c.child("text"), MAX_MARK_TEXT_BYTES)))
                shown = statedQuarterTempo(c.child("text")).value_or(*qps * 60);
            marks.push_back(TempoMark{position * 4, *qps * 60, true, shown});
        });
    });
    return marks;
}

// Whether some element written in the measure's voices (where MuseScore keeps texts, lines and breath
// marks, beside the chords) passes the test. Only the voices' own children are looked at, so a large
// score is not walked a second time.
template <class Test> bool voicesHold(pugi::xml_node measure, Test&& test) {
    bool found = false;
    forEachVoice(measure, [&](pugi::xml_node voice) {
        for (pugi::xml_node c = voice.first_child(); c && !found; c = c.next_sibling())
            found = c.type() == pugi::node_element && test(c, nameOf(c));
    });
    return found;
}

// A text that starts a gradual tempo change (accel., rit.), or MuseScore 4's own line for one.
bool writesGradualChange(pugi::xml_node measure) {
    return voicesHold(measure, [](pugi::xml_node c, std::string_view kind) {
        if (kind == "GradualTempoChange" ||
            (kind == "Spanner" && std::string_view(c.attribute("type").value()) == "GradualTempoChange"))
            return true;
        return (kind == "StaffText" || kind == "SystemText" || kind == "Tempo" || kind == "Expression") &&
               namesGradualTempoChange(xml::textContent(c.child("text"), MAX_MARK_TEXT_BYTES));
    });
}

// A fermata or a caesura (a breath mark drawn as one).
bool holdsInBar(pugi::xml_node measure) {
    return voicesHold(measure, [](pugi::xml_node c, std::string_view kind) {
        const auto caesura = [&](const char* child) {
            return scan::trim(c.child(child).child_value()).find("caesura") != std::string_view::npos;
        };
        return kind == "Fermata" || (kind == "Breath" && (caesura("symbol") || caesura("subtype")));
    });
}

// The meter and real length of a bar of the first staff; returns the meter that times it.
TimeSignature readMeasureMeter(StructureBuilder& b, pugi::xml_node measure, int bar) {
    if (const pugi::xml_node ts = firstDescendant(measure, "TimeSig")) {
        // A composite meter (3+2/8) is written as its sum (5/8) with the groups as display text.
        const auto n = scan::wholePositiveInt(ts.child("sigN").child_value());
        const auto d = scan::wholePositiveInt(ts.child("sigD").child_value());
        if (n && d)
            b.meterWritten(bar, *n, *d);
        else
            b.noMeterWritten(bar); // unreadable counts as none, so the meter still returns after a short bar
    } else {
        b.noMeterWritten(bar);
    }
    TimeSignature governing = b.currentMeter();
    if (const auto len = lenFraction(measure.attribute("len").value())) {
        // A short bar is expressed exactly as the MusicXML reader expresses it, so both files of one
        // score give the same meters; a longer one is taken as written.
        const double quarters = 4.0 * len->numerator / len->denominator;
        std::optional<Meter> shortened = shortBarMeter(quarters, governing);
        if (!shortened && quarters > meterQuarters(governing) + 1e-9 && len->numerator < 100000 &&
            len->denominator < 100000)
            shortened = Meter{len->numerator, len->denominator};
        if (shortened) {
            b.barOverride(bar, shortened->numerator, shortened->denominator);
            governing = TimeSignature{double(bar), double(shortened->numerator), double(shortened->denominator)};
        }
    }
    return governing;
}

void readMeasureMarks(StructureBuilder& b, pugi::xml_node measure, int bar) {
    if (hasDescendant(measure, "GradualTempoChange")) b.rampLastTempo();
    if (hasDescendant(measure, "Fermata")) b.fermata(bar);
    // A mark is never searched for inside another: nested marks would make the walk quadratic.
    xml::walkElements(measure, [&](pugi::xml_node n) {
        if (nameOf(n) != "RehearsalMark") return xml::Walk::Into;
        const std::string text(scan::trim(xml::textContent(n, MAX_MARK_TEXT_BYTES)));
        if (!text.empty()) b.mark(bar, text);
        return xml::Walk::Over;
    });
}

bool continuesTie(pugi::xml_node note) {
    for (pugi::xml_node sp : note.children("Spanner"))
        if (std::string_view(sp.attribute("type").value()) == "Tie" && sp.child("prev")) return true;
    return false;
}

// Where each bar starts, in whole notes from bar 1's downbeat (one more entry than bars). Meters are in bar
// order; where two share a bar the later governs.
std::vector<double> barStarts(const std::vector<TimeSignature>& meters, int bars) {
    std::vector<double> starts(std::size_t(std::max(0, bars)) + 1, 0);
    TimeSignature m = DEFAULT_TIME_SIGNATURE;
    std::size_t next = 0;
    for (int bar = 1; bar <= bars; ++bar) {
        while (next < meters.size() && meters[next].startBar <= bar) m = meters[next++];
        starts[std::size_t(bar)] = starts[std::size_t(bar - 1)] + m.numerator / m.denominator;
    }
    return starts;
}

// An ottava line: the notes under it sound octaves away from where they are written, and MuseScore stores
// the written pitch. Its span in whole notes from bar 1's downbeat.
struct Ottava {
    double start;
    double end;
    int semitones;
};

std::optional<int> ottavaSemitones(std::string_view subtype) {
    subtype = scan::trim(subtype);
    // Names as MuseScore writes them; early files wrote the type's index.
    struct Entry {
        std::string_view name;
        std::string_view index;
        int semitones;
    };
    static constexpr Entry TABLE[] = {{"8va", "0", 12},   {"8vb", "1", -12}, {"15ma", "2", 24},
                                      {"15mb", "3", -24}, {"22ma", "4", 36}, {"22mb", "5", -36}};
    for (const Entry& e : TABLE)
        if (subtype == e.name || subtype == e.index) return e.semitones;
    if (subtype == "8va alta") return 12;
    if (subtype == "8va bassa") return -12;
    return std::nullopt;
}

// An ottava's start: a Spanner holding an Ottava and the relative place of its end.
std::optional<Ottava> ottavaAt(pugi::xml_node spanner, int bar, double position, const std::vector<double>& starts,
                               double lastBarWholes) {
    if (std::string_view(spanner.attribute("type").value()) != "Ottava") return std::nullopt;
    const pugi::xml_node ottava = spanner.child("Ottava");
    const pugi::xml_node to = spanner.child("next").child("location");
    if (!ottava || !to) return std::nullopt;
    const auto semitones = ottavaSemitones(ottava.child("subtype").child_value());
    if (!semitones) return std::nullopt;
    const auto measures = scan::leadingInt(to.child("measures").child_value()).value_or(0);
    const double fractions = signedFraction(to.child("fractions").child_value()).value_or(0);
    const auto startOf = [&](long long b) {
        // Past the last bar, bars keep the last bar's length.
        const long long last = static_cast<long long>(starts.size()) - 1;
        if (b <= last) return starts[std::size_t(std::max(0LL, b))];
        return starts.back() + double(b - last) * lastBarWholes;
    };
    const long long endBar = std::clamp<long long>(bar - 1 + measures, 0, 10'000'000);
    const double start = startOf(bar - 1) + position;
    const double end = startOf(endBar) + position + fractions;
    if (!(end > start)) return std::nullopt;
    return Ottava{start, end, *semitones};
}

struct StaffContext {
    int staff;
    std::optional<std::string> name;
    int beatUnit;
    const std::vector<double>* starts;  // bar starts in whole notes
    const std::vector<double>* written; // each bar's written length (its meter or len), in whole notes
    double lastBarWholes;               // bars past the structure's keep the last bar's length

    [[nodiscard]] double barWholes(int bar) const {
        if (bar >= 1 && std::size_t(bar) < starts->size())
            return (*starts)[std::size_t(bar)] - (*starts)[std::size_t(bar - 1)];
        return lastBarWholes;
    }
    // A measure rest fills the bar as written, not the length an overfull voice beside it gives the bar.
    [[nodiscard]] double measureRestWholes(int bar) const {
        if (bar >= 1 && std::size_t(bar) <= written->size()) return (*written)[std::size_t(bar - 1)];
        return barWholes(bar);
    }
};

void readVoice(pugi::xml_node voice, int bar, const StaffContext& ctx, std::vector<ScoreNote>& out,
               std::vector<Ottava>& ottavas) {
    walkVoice(voice, ctx.measureRestWholes(bar),
              [&](pugi::xml_node c, std::string_view kind, double position, double length) {
                  if (kind == "Spanner") {
                      if (const auto o = ottavaAt(c, bar, position, *ctx.starts, ctx.lastBarWholes))
                          ottavas.push_back(*o);
                      return;
                  }
                  if (kind != "Chord" || length <= 0) return;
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
              });
}

// Moves the staff's notes under its ottava lines to the pitch they sound, as MusicXML writes them.
void applyOttavas(std::vector<Ottava> ottavas, std::span<ScoreNote> notes, const StaffContext& ctx) {
    if (ottavas.empty()) return;
    std::sort(ottavas.begin(), ottavas.end(), [](const Ottava& a, const Ottava& b) { return a.start < b.start; });
    constexpr double EPSILON = 1e-9;
    for (ScoreNote& n : notes) {
        if (n.bar < 1 || std::size_t(n.bar) >= ctx.starts->size()) continue; // past the timed bars
        const double at = (*ctx.starts)[std::size_t(n.bar - 1)] + n.offBeats / ctx.beatUnit;
        // Lines on one staff do not overlap: the last one starting at or before the note decides.
        auto it = std::upper_bound(ottavas.begin(), ottavas.end(), at + EPSILON,
                                   [](double x, const Ottava& o) { return x < o.start; });
        if (it == ottavas.begin()) continue;
        --it;
        if (at < it->end - EPSILON) n.midi = std::clamp(n.midi + it->semitones, 0, 127);
    }
}

// The score's own Part and Staff elements: those directly in the first Score. MuseScore 3 keeps each part
// excerpt as a Score nested inside it, with staves of its own that repeat the full score's.
pugi::xml_node mainScore(pugi::xml_node root) { return root.child("Score"); }

// One name per Staff element of each Part, in document order: the n-th note staff takes the n-th name.
std::vector<std::string> staffNames(pugi::xml_node score) {
    std::vector<std::string> names;
    for (pugi::xml_node part = score.child("Part"); part; part = part.next_sibling("Part")) {
        std::string name = childTextTrimmed(part, "trackName");
        if (name.empty()) name = childTextTrimmed(part.child("Instrument"), "longName");
        std::size_t staves = 0;
        for (pugi::xml_node s = part.child("Staff"); s; s = s.next_sibling("Staff")) ++staves;
        names.insert(names.end(), std::max<std::size_t>(1, staves), name);
    }
    return names;
}

// How far the bar's longest voice reaches, in quarter notes, over every staff.
double longestVoiceQuarters(const std::vector<std::vector<pugi::xml_node>>& measures, std::size_t i, double barWholes) {
    double longest = 0;
    for (const auto& staff : measures) {
        if (i >= staff.size()) continue;
        forEachVoice(staff[i], [&](pugi::xml_node voice) {
            walkVoice(voice, barWholes, [&](pugi::xml_node, std::string_view kind, double position, double length) {
                if ((kind == "Chord" || kind == "Rest") && std::isfinite(position + length))
                    longest = std::max(longest, position + length);
            });
        });
    }
    return longest * 4;
}

struct StructureRead {
    ImportedStructure structure;
    std::vector<double> writtenBarWholes; // each bar's written length, for its measure rests
};

StructureRead readStructure(const std::vector<std::vector<pugi::xml_node>>& measures) {
    StructureBuilder b;
    std::vector<double> written;
    std::optional<double> tempoInForce; // quarters per minute
    bool inGradualChange = false;       // since accel./rit., until the next shown tempo
    const std::vector<pugi::xml_node>& first = measures.front();
    for (std::size_t i = 0; i < first.size(); ++i) {
        const int bar = int(i) + 1;
        TimeSignature governing = readMeasureMeter(b, first[i], bar);
        const double writtenWholes = meterQuarters(governing) / 4;
        written.push_back(writtenWholes);
        // Notation programs play every note of an overfull bar: the next downbeat waits for them.
        if (const auto longBar = longBarMeter(longestVoiceQuarters(measures, i, writtenWholes), governing)) {
            b.overfullBar(bar, *longBar);
            governing = TimeSignature{double(bar), double(longBar->numerator), double(longBar->denominator)};
        }
        // Tempo texts from whichever staff holds them, the first staff first.
        std::vector<TempoMark> marks;
        bool gradualChange = false;
        for (const auto& staff : measures) {
            if (i < staff.size() && marks.empty()) marks = measureTempos(staff[i], writtenWholes);
            if (i < staff.size() && !gradualChange) gradualChange = writesGradualChange(staff[i]);
        }
        // As in MusicXML: inside a written change and at a hold, hidden tempos are how it is played.
        if (inGradualChange || gradualChange || holdsInBar(first[i])) marks = shownTempoMarks(marks);
        if (gradualChange)
            inGradualChange = true;
        else if (inGradualChange && !marks.empty())
            inGradualChange = false;
        tempoInForce =
            b.stepTempo(bar, barTempo(std::move(marks), meterQuarters(governing), tempoInForce), tempoInForce);
        readMeasureMarks(b, first[i], bar);
    }
    return StructureRead{std::move(b).finish(int(first.size()), false), std::move(written)};
}

} // namespace

ImportResult parseMscxStructure(std::string_view text) {
    if (text.size() > MAX_SCORE_BYTES) return failure(TOO_LARGE);
    if (auto refusal = xml::nodeBudgetRefusal(text, "This MuseScore file's score")) return failure(std::move(*refusal));
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (parsed.status == pugi::status_out_of_memory || parsed.status == pugi::status_internal_error)
        return failure("Could not parse the MuseScore file");
    const pugi::xml_node root = doc.document_element();
    if (!parsed || nameOf(root) != "museScore") return failure("This does not look like a MuseScore score");

    std::vector<std::vector<pugi::xml_node>> measures;
    const pugi::xml_node score = mainScore(root);
    for (pugi::xml_node staff = score.child("Staff"); staff; staff = staff.next_sibling("Staff")) {
        std::vector<pugi::xml_node> bars;
        for (pugi::xml_node m = staff.child("Measure"); m; m = m.next_sibling("Measure")) bars.push_back(m);
        if (!bars.empty()) measures.push_back(std::move(bars));
    }
    if (measures.empty()) return failure("No measures found");

    StructureRead read = readStructure(measures);
    ImportedStructure& s = read.structure;
    const std::vector<double> starts = barStarts(s.timeSignatures, s.measureCount);
    const std::vector<std::string> names = staffNames(score);
    std::vector<ScoreNote> notes;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        StaffContext ctx{
            int(i),  std::nullopt,           s.beatUnit,
            &starts, &read.writtenBarWholes, starts.size() > 1 ? starts.back() - starts[starts.size() - 2] : 1.0};
        if (i < names.size() && !names[i].empty()) ctx.name = names[i];
        const std::size_t first = notes.size();
        std::vector<Ottava> ottavas;
        for (std::size_t m = 0; m < measures[i].size(); ++m)
            forEachVoice(measures[i][m],
                         [&](pugi::xml_node voice) { readVoice(voice, int(m) + 1, ctx, notes, ottavas); });
        applyOttavas(std::move(ottavas), std::span<ScoreNote>(notes).subspan(first), ctx);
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

    // An entry that says it is too large is refused without inflating it; one that lies about its size is
    // stopped while inflating, below.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), *chosen, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > MAX_SCORE_BYTES)
        return failure(TOO_LARGE);
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), *chosen, 0));
    if (!entry) return unreadable;
    std::string text;
    char chunk[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(entry.get(), chunk, sizeof chunk);
        if (got < 0) return unreadable; // damaged data or a checksum that does not match
        if (got == 0) break;
        text.append(chunk, std::size_t(got));
        if (text.size() > MAX_SCORE_BYTES) return failure(TOO_LARGE);
    }
    return parseMscxStructure(text);
}

} // namespace velvane
