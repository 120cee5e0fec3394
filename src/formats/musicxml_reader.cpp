#include "formats/musicxml_reader.h"

#include "formats/bar_length.h"
#include "formats/bar_tempo.h"
#include "formats/structure_builder.h"
#include "formats/text_scan.h"
#include "formats/xml_budget.h"
#include "formats/xml_walk.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace velvane {

namespace {

using xml::childText;
using xml::nameOf;

ImportResult failure(std::string text) { return ImportResult{std::nullopt, std::move(text)}; }

double decimalOr(std::string_view text, double fallback) { return scan::leadingDecimal(text).value_or(fallback); }

double durationOf(pugi::xml_node n) {
    const double d = decimalOr(childText(n, "duration"), 0);
    return std::isfinite(d) ? d : 0;
}

// What one note element says, gathered in a single pass over its children: a large score has
// hundreds of thousands of notes, and looking each child up by name would walk them again and again.
struct NoteFields {
    bool grace = false;
    bool chord = false;
    bool tieStop = false;
    double duration = 0;
    pugi::xml_node pitch;
};

NoteFields noteFields(pugi::xml_node note) {
    NoteFields f;
    for (pugi::xml_node c = note.first_child(); c; c = c.next_sibling()) {
        const char* n = c.name();
        // The first letter rules out most children before any full comparison.
        switch (n[0]) {
        case 'p':
            if (!f.pitch && std::strcmp(n, "pitch") == 0) f.pitch = c;
            break;
        case 'd':
            if (f.duration == 0 && std::strcmp(n, "duration") == 0)
                f.duration = scan::leadingDecimal(c.child_value()).value_or(0);
            break;
        case 'c':
            if (std::strcmp(n, "chord") == 0) f.chord = true;
            break;
        case 'g':
            if (std::strcmp(n, "grace") == 0) f.grace = true;
            break;
        case 't':
            if (std::strcmp(n, "tie") == 0 && std::strcmp(c.attribute("type").value(), "stop") == 0) f.tieStop = true;
            break;
        default:
            break;
        }
    }
    if (!std::isfinite(f.duration)) f.duration = 0;
    return f;
}

// What the first part's measure says about the meter, fermatas and rehearsal marks. Each is looked for only
// where MusicXML writes it, so nothing nested inside a mark is ever visited.
struct MeasureMarks {
    pugi::xml_node time;                    // the first time element of an attributes element
    bool fermata = false;                   // a fermata among a note's notations
    bool caesura = false;                   // a caesura among a note's articulations
    std::vector<pugi::xml_node> rehearsals; // direction/direction-type/rehearsal
};

MeasureMarks measureMarks(pugi::xml_node measure) {
    MeasureMarks m;
    for (pugi::xml_node c = measure.first_child(); c; c = c.next_sibling()) {
        const char* name = c.name();
        if (std::strcmp(name, "attributes") == 0) {
            if (!m.time) m.time = c.child("time");
        } else if (std::strcmp(name, "note") == 0) {
            for (pugi::xml_node n = c.child("notations"); n && !(m.fermata && m.caesura);
                 n = n.next_sibling("notations")) {
                m.fermata = m.fermata || n.child("fermata");
                m.caesura = m.caesura || n.child("articulations").child("caesura");
            }
        } else if (std::strcmp(name, "direction") == 0) {
            for (pugi::xml_node t = c.child("direction-type"); t; t = t.next_sibling("direction-type"))
                for (pugi::xml_node r = t.child("rehearsal"); r; r = r.next_sibling("rehearsal"))
                    m.rehearsals.push_back(r);
        }
    }
    return m;
}

// The meter of a time element: every beats/beat-type pair summed (3+2/8 is 5/8; 3/8 + 2/8 + 3/4 is 11/8).
// An interchangeable meter ("3/4 (6/8)") is a child element of its own and is not read: the first governs.
void readMeter(StructureBuilder& b, pugi::xml_node time, int bar) {
    if (!time) {
        b.noMeterWritten(bar);
        return;
    }
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    std::string_view beats;
    bool haveBeats = false;
    for (pugi::xml_node c = time.first_child(); c && pairs.size() < 64; c = c.next_sibling()) {
        const std::string_view name = nameOf(c);
        if (name == "beats") {
            beats = c.child_value();
            haveBeats = true;
        } else if (name == "beat-type" && haveBeats) {
            pairs.emplace_back(beats, c.child_value());
            haveBeats = false;
        }
    }
    // An unreadable meter (0/4, senza misura) counts as none, so the meter still returns after a short bar.
    if (const auto meter = summedMeter(pairs); meter && meter->numerator < 100000 && meter->denominator < 100000)
        b.meterWritten(bar, meter->numerator, meter->denominator);
    else
        b.noMeterWritten(bar);
}

double metronomeUnitQuarters(std::string_view unit) {
    if (unit == "whole") return 4;
    if (unit == "half") return 2;
    if (unit == "quarter") return 1;
    if (unit == "eighth") return 0.5;
    if (unit == "16th") return 0.25;
    return 1;
}

std::optional<double> metronomeQuarters(pugi::xml_node metronome) {
    const auto perMinute = scan::leadingDecimal(metronome.child("per-minute").child_value());
    if (!perMinute) return std::nullopt;
    double q = *perMinute * metronomeUnitQuarters(scan::trim(metronome.child("beat-unit").child_value()));
    if (metronome.child("beat-unit-dot")) q *= 1.5;
    return q;
}

std::optional<double> soundQuarters(pugi::xml_node sound) {
    const auto q = scan::wholeDecimal(sound.attribute("tempo").value());
    if (q && std::isfinite(*q)) return q;
    return std::nullopt;
}

// One direction's tempo: its playback tempo (sound) when readable, else its printed metronome mark.
// Its position is in the measure's divisions, like the cursor it is read at.
std::optional<TempoMark> directionTempo(pugi::xml_node direction, double cursor) {
    double position = cursor;
    // An offset moves the tempo in time only when it says it affects sound.
    if (const pugi::xml_node offset = direction.child("offset");
        offset && std::string_view(offset.attribute("sound").value()) == "yes")
        position += decimalOr(offset.child_value(), 0);
    // What the composer wrote: a metronome mark's tempo, or, for a tempo text in words ("più mosso", "poco
    // rit."), the tempo it plays. Blank words (a zero-width space) are how the program's own score skeleton
    // plays a ramp or a hold, and state nothing. A hidden metronome mark is still the composer's: hidden marks
    // on the beats of a written rit. are how composers make it play.
    std::optional<double> shownMetronome;
    bool showsText = false;
    for (pugi::xml_node t = direction.child("direction-type"); t; t = t.next_sibling("direction-type"))
        for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const std::string_view kind = nameOf(c);
            if (kind == "metronome") {
                if (!shownMetronome) shownMetronome = metronomeQuarters(c);
            } else if (std::string_view(c.attribute("print-object").value()) == "no") {
                continue; // hidden words state no tempo of their own
            } else if (kind != "words" || !scan::printsNothing(c.child_value())) {
                showsText = true;
            }
        }
    if (const pugi::xml_node sound = direction.child("sound"); sound && sound.attribute("tempo"))
        if (const auto q = soundQuarters(sound))
            return TempoMark{position, *q, true, shownMetronome ? shownMetronome : showsText ? q : std::nullopt};
    if (shownMetronome) return TempoMark{position, *shownMetronome, false, shownMetronome};
    for (pugi::xml_node t = direction.child("direction-type"); t; t = t.next_sibling("direction-type"))
        if (const pugi::xml_node m = t.child("metronome"))
            if (const auto q = metronomeQuarters(m)) return TempoMark{position, *q, false, std::nullopt};
    return std::nullopt;
}

// Words of a direction that start a gradual tempo change (accel., rit.).
bool writesGradualChange(pugi::xml_node direction) {
    for (pugi::xml_node t = direction.child("direction-type"); t; t = t.next_sibling("direction-type"))
        for (pugi::xml_node w = t.child("words"); w; w = w.next_sibling("words"))
            if (namesGradualTempoChange(w.child_value())) return true;
    return false;
}

// What all parts say about one bar: how far the longest part's notes reach, and the tempo marks of the
// first part (in document order) that writes any in it.
struct BarFacts {
    double longestQuarters = 0;
    std::vector<TempoMark> tempos;
    bool gradualChange = false; // some part writes accel./rit. words in the bar
};

// Meters come from the first part, as they are global in a score; a bar's length and its tempo marks from
// every part (facts), since a song may keep its metronome marks in the piano part and a bar split at a
// repeat is short in every part.
ImportedStructure readStructure(pugi::xml_node firstPart, const std::vector<BarFacts>& facts) {
    StructureBuilder b;
    std::optional<double> tempoInForce; // quarters per minute
    bool inGradualChange = false;       // since accel./rit. words, until the next shown tempo
    int bar = 0;
    for (pugi::xml_node measure : firstPart.children("measure")) {
        ++bar;
        const BarFacts& f = facts[std::size_t(bar - 1)];
        const MeasureMarks marks = measureMarks(measure);
        readMeter(b, marks.time, bar);
        // A bar every part leaves short (a pickup, either half of a bar split at a repeat, a last
        // incomplete bar) lasts as long as its notes, whether or not it is marked implicit.
        TimeSignature governing = b.currentMeter();
        if (const auto shortBar = shortBarMeter(f.longestQuarters, governing)) {
            b.barOverride(bar, shortBar->numerator, shortBar->denominator);
            governing = TimeSignature{double(bar), double(shortBar->numerator), double(shortBar->denominator)};
        } else if (const auto longBar = longBarMeter(f.longestQuarters, governing)) {
            // Notation programs play every note of an overfull bar: the next downbeat waits for them.
            b.overfullBar(bar, *longBar);
            governing = TimeSignature{double(bar), double(longBar->numerator), double(longBar->denominator)};
        }
        if (marks.fermata) b.fermata(bar);
        for (pugi::xml_node r : marks.rehearsals) {
            const std::string text(scan::trim(xml::textContent(r, MAX_MARK_TEXT_BYTES)));
            if (!text.empty()) b.mark(bar, text);
        }
        const bool playedOnly = inGradualChange || f.gradualChange || marks.fermata || marks.caesura;
        const std::vector<TempoMark> tempos = playedOnly ? shownTempoMarks(f.tempos) : f.tempos;
        if (f.gradualChange)
            inGradualChange = true;
        else if (inGradualChange && !tempos.empty())
            inGradualChange = false;
        tempoInForce = b.stepTempo(bar, barTempo(tempos, meterQuarters(governing), tempoInForce), tempoInForce);
    }
    return std::move(b).finish(int(facts.size()), true);
}

constexpr int STEP_SEMITONES[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G

struct Pitch {
    char step;
    double octave;
    double alter;
};

std::optional<Pitch> pitchOf(pugi::xml_node pitch) {
    std::string_view step;
    std::optional<double> octave;
    double alter = 0;
    bool haveStep = false, haveOctave = false, haveAlter = false;
    for (pugi::xml_node c = pitch.first_child(); c; c = c.next_sibling()) {
        const char* n = c.name();
        if (!haveStep && std::strcmp(n, "step") == 0) {
            step = scan::trim(c.child_value());
            haveStep = true;
        } else if (!haveOctave && std::strcmp(n, "octave") == 0) {
            octave = scan::wholeDecimal(c.child_value());
            haveOctave = true;
        } else if (!haveAlter && std::strcmp(n, "alter") == 0) {
            alter = scan::leadingDecimal(c.child_value()).value_or(0);
            haveAlter = true;
        }
    }
    if (step.size() != 1 || step[0] < 'A' || step[0] > 'G' || !octave) return std::nullopt;
    return Pitch{step[0], *octave, scan::roundHalfUp(alter)};
}

// Reads one part's notes, positioned in quarter notes (the caller scales them to the beat unit once the
// structure has given it), and adds what each of its measures says to the bar facts, in the same walk: a
// large score has hundreds of thousands of notes, and a second walk would cost as much as the first.
void readPartNotes(pugi::xml_node part, int staff, const std::optional<std::string>& name, std::vector<ScoreNote>& out,
                   std::vector<BarFacts>& facts) {
    double divisions = 1;
    int keyFifths = 0;
    int bar = 0;
    for (pugi::xml_node measure = part.child("measure"); measure; measure = measure.next_sibling("measure")) {
        ++bar;
        // A measure's divisions hold for the whole measure, even for notes written before them; one walk
        // reads the measure, and notes met before its divisions are rescaled when they come.
        const std::size_t firstNote = out.size();
        bool ownDivisionsSeen = false;
        double cursor = 0;
        double furthest = 0;
        double lastOnset = 0;
        std::vector<TempoMark> tempos; // positions in divisions until the measure's end
        bool gradualChange = false;
        for (pugi::xml_node c = measure.first_child(); c; c = c.next_sibling()) {
            const char* kind = c.name();
            if (std::strcmp(kind, "note") == 0) {
                const NoteFields f = noteFields(c);
                if (f.grace) continue; // takes no real time
                const double onset = f.chord ? lastOnset : cursor;
                const std::optional<Pitch> pitch = f.pitch ? pitchOf(f.pitch) : std::nullopt;
                if (pitch && f.duration > 0) {
                    const double midi = (pitch->octave + 1) * 12 + STEP_SEMITONES[pitch->step - 'A'] + pitch->alter;
                    ScoreNote n;
                    n.bar = bar;
                    n.offBeats = onset / divisions;
                    n.durBeats = f.duration / divisions;
                    n.midi = std::isfinite(midi) ? int(std::clamp(midi, 0.0, 127.0)) : 0;
                    n.staff = staff;
                    n.staffName = name;
                    n.tieStop = f.tieStop;
                    n.step = pitch->step;
                    n.alter = std::isfinite(pitch->alter) ? int(std::clamp(pitch->alter, -12.0, 12.0)) : 0;
                    n.keyFifths = keyFifths;
                    out.push_back(std::move(n));
                }
                if (!f.chord) {
                    lastOnset = cursor;
                    cursor += f.duration;
                }
            } else if (std::strcmp(kind, "backup") == 0) {
                cursor -= durationOf(c);
            } else if (std::strcmp(kind, "forward") == 0) {
                cursor += durationOf(c);
            } else if (std::strcmp(kind, "direction") == 0) {
                if (const auto t = directionTempo(c, cursor)) tempos.push_back(*t);
                if (!gradualChange) gradualChange = writesGradualChange(c);
            } else if (std::strcmp(kind, "sound") == 0) {
                if (c.attribute("tempo"))
                    if (const auto q = soundQuarters(c)) tempos.push_back(TempoMark{cursor, *q, true, std::nullopt});
            } else if (std::strcmp(kind, "attributes") == 0) {
                const pugi::xml_node fifths = c.child("key").child("fifths");
                if (fifths)
                    if (const auto f = scan::wholeDecimal(fifths.child_value()))
                        keyFifths = int(std::clamp(scan::roundHalfUp(*f), -7.0, 7.0));
                if (const pugi::xml_node d = c.child("divisions"); d && !ownDivisionsSeen) {
                    ownDivisionsSeen = true;
                    const auto v = scan::leadingDecimal(d.child_value());
                    if (v && std::isfinite(*v) && *v > 0) {
                        for (std::size_t i = firstNote; i < out.size(); ++i) {
                            out[i].offBeats *= divisions / *v;
                            out[i].durBeats *= divisions / *v;
                        }
                        divisions = *v;
                    }
                }
            }
            furthest = std::max(furthest, cursor);
        }
        // Absurd durations (1e308 divisions) give no position worth drawing.
        out.erase(
            std::remove_if(out.begin() + std::ptrdiff_t(firstNote), out.end(),
                           [](const ScoreNote& n) { return !std::isfinite(n.offBeats) || !std::isfinite(n.durBeats); }),
            out.end());
        if (std::size_t(bar) > facts.size()) continue; // past the first part's measures: no bar to time
        BarFacts& f = facts[std::size_t(bar - 1)];
        const double length = furthest / divisions;
        if (std::isfinite(length)) f.longestQuarters = std::max(f.longestQuarters, length);
        f.gradualChange = f.gradualChange || gradualChange;
        if (f.tempos.empty() && !tempos.empty()) {
            for (TempoMark& t : tempos) t.positionQuarters /= divisions;
            f.tempos = std::move(tempos);
        }
    }
}

std::map<std::string, std::string, std::less<>> partNames(pugi::xml_node root) {
    std::map<std::string, std::string, std::less<>> names;
    for (pugi::xml_node sp : root.child("part-list").children("score-part"))
        names.emplace(sp.attribute("id").value(), std::string(scan::trim(sp.child("part-name").child_value())));
    return names;
}

} // namespace

ImportResult parseMusicXmlStructure(std::string_view text) {
    if (auto refusal = xml::nodeBudgetRefusal(text, "This MusicXML file")) return failure(std::move(*refusal));
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (parsed.status == pugi::status_out_of_memory || parsed.status == pugi::status_internal_error)
        return failure("Could not parse the file as XML");
    if (!parsed) return failure("This does not look like a MusicXML file");
    const pugi::xml_node root = doc.document_element();
    const std::string rootName = scan::lower(nameOf(root));
    const bool partwise = rootName.find("score-partwise") != std::string::npos;
    const bool timewise = rootName.find("score-timewise") != std::string::npos;
    if (!partwise && !timewise) return failure("Not a MusicXML score (export from MuseScore as uncompressed MusicXML)");
    if (timewise && !partwise) return failure("Timewise MusicXML is not supported yet");
    // Part-wise MusicXML keeps its parts directly under the root.
    const pugi::xml_node firstPart = root.child("part");
    if (!firstPart) return failure("No parts found in the score");
    const auto measures = firstPart.children("measure");
    const int measureCount = int(std::distance(measures.begin(), measures.end()));
    if (measureCount == 0) return failure("No measures found");

    const auto names = partNames(root);
    std::vector<ScoreNote> notes;
    std::vector<BarFacts> facts(static_cast<std::size_t>(measureCount));
    int staff = 0;
    for (pugi::xml_node part : root.children("part")) {
        std::optional<std::string> name;
        if (const auto it = names.find(std::string_view(part.attribute("id").value()));
            it != names.end() && !it->second.empty())
            name = it->second;
        readPartNotes(part, staff++, name, notes, facts);
    }
    ImportedStructure s = readStructure(firstPart, facts);
    const double toBeats = s.beatUnit / 4.0;
    for (ScoreNote& n : notes) {
        n.offBeats *= toBeats;
        n.durBeats *= toBeats;
    }
    s.notes = mergeTiedNotes(std::move(notes));
    return ImportResult{std::move(s), {}};
}

} // namespace velvane
