#include "formats/musicxml_reader.h"

#include "formats/structure_builder.h"
#include "formats/text_scan.h"
#include "formats/xml_walk.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace velvane {

namespace {

using xml::childText;
using xml::firstDescendant;
using xml::nameOf;

ImportResult failure(std::string text) {
    return ImportResult{std::nullopt, std::move(text)};
}

double decimalOr(std::string_view text, double fallback) {
    return scan::leadingDecimal(text).value_or(fallback);
}

double durationOf(pugi::xml_node n) {
    const double d = decimalOr(childText(n, "duration"), 0);
    return std::isfinite(d) ? d : 0;
}

bool isGrace(pugi::xml_node note) {
    return bool(note.child("grace"));
}
bool isChordMember(pugi::xml_node note) {
    return bool(note.child("chord"));
}

std::optional<double> measureDivisions(pugi::xml_node measure) {
    const pugi::xml_node div = firstDescendant(measure, "divisions");
    if (!div) return std::nullopt;
    const auto v = scan::leadingDecimal(div.child_value());
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
    return v;
}

// A bar's real length in quarter notes: the furthest the note cursor reaches.
double barLengthQuarters(pugi::xml_node measure, double divisions) {
    double cursor = 0;
    double furthest = 0;
    for (pugi::xml_node c : measure.children()) {
        const std::string_view name = nameOf(c);
        if (name == "backup")
            cursor -= durationOf(c);
        else if (name == "forward")
            cursor += durationOf(c);
        else if (name == "note" && !isChordMember(c) && !isGrace(c))
            cursor += durationOf(c);
        furthest = std::max(furthest, cursor);
    }
    return furthest / divisions;
}

void readMeter(StructureBuilder& b, pugi::xml_node measure, int bar) {
    pugi::xml_node time;
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) == "time" && nameOf(n.parent()) == "attributes") {
            time = n;
            return false;
        }
        return true;
    });
    if (time) {
        const auto beats = scan::leadingInt(firstDescendant(time, "beats").child_value());
        const auto type = scan::leadingInt(firstDescendant(time, "beat-type").child_value());
        if (beats && type && *beats > 0 && *type > 0 && *beats < 100000 && *type < 100000) {
            b.meterWritten(bar, int(*beats), int(*type));
            return;
        }
    }
    if (!time) b.noMeterWritten(bar);
}

double metronomeUnitQuarters(std::string_view unit) {
    if (unit == "whole") return 4;
    if (unit == "half") return 2;
    if (unit == "quarter") return 1;
    if (unit == "eighth") return 0.5;
    if (unit == "16th") return 0.25;
    return 1;
}

std::optional<double> measureQuarterTempo(pugi::xml_node measure) {
    std::optional<double> fromSound;
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) != "sound" || !n.attribute("tempo")) return true;
        // Only the first sound carrying a tempo counts, even when its value is unreadable.
        fromSound = scan::wholeDecimal(n.attribute("tempo").value());
        return false;
    });
    if (fromSound && std::isfinite(*fromSound)) return fromSound;
    const pugi::xml_node metronome = firstDescendant(measure, "metronome");
    if (!metronome) return std::nullopt;
    const auto perMinute = scan::leadingDecimal(metronome.child("per-minute").child_value());
    if (!perMinute) return std::nullopt;
    double q = *perMinute * metronomeUnitQuarters(scan::trim(metronome.child("beat-unit").child_value()));
    if (metronome.child("beat-unit-dot")) q *= 1.5;
    return q;
}

bool hasFermata(pugi::xml_node measure) {
    bool found = false;
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) == "fermata" && nameOf(n.parent()) == "notations") {
            for (pugi::xml_node up = n.parent(); up && up != measure; up = up.parent())
                if (nameOf(up) == "note") {
                    found = true;
                    return false;
                }
        }
        return true;
    });
    return found;
}

void readMarks(StructureBuilder& b, pugi::xml_node measure, int bar) {
    xml::forEachElement(measure, [&](pugi::xml_node n) {
        if (nameOf(n) != "rehearsal") return true;
        bool inDirection = false;
        for (pugi::xml_node up = n.parent(); up && up != measure; up = up.parent())
            if (nameOf(up) == "direction") inDirection = true;
        if (!inDirection) return true;
        const std::string text(scan::trim(xml::textContent(n)));
        if (!text.empty()) b.mark(bar, text);
        return true;
    });
}

ImportedStructure readStructure(pugi::xml_node firstPart, int measureCount) {
    StructureBuilder b;
    double divisions = 1;
    int bar = 0;
    for (pugi::xml_node measure : firstPart.children("measure")) {
        ++bar;
        if (const auto d = measureDivisions(measure)) divisions = *d;
        readMeter(b, measure, bar);
        if (std::string_view(measure.attribute("implicit").value()) == "yes" && b.hasMeter()) {
            const double quarters = barLengthQuarters(measure, divisions);
            const TimeSignature meter = b.currentMeter();
            if (quarters > 0 && std::isfinite(quarters)) {
                const double n = scan::roundHalfUp(quarters * meter.denominator / 4);
                if (n > 0 && n < meter.numerator) b.barOverride(bar, int(n), int(meter.denominator));
            }
        }
        if (hasFermata(measure)) b.fermata(bar);
        readMarks(b, measure, bar);
        if (const auto q = measureQuarterTempo(measure)) b.quarterTempo(bar, *q);
    }
    return std::move(b).finish(measureCount, true);
}

constexpr int STEP_SEMITONES[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G

void readPartNotes(pugi::xml_node part, int staff, const std::optional<std::string>& name, int beatUnit,
                   std::vector<ScoreNote>& out) {
    double divisions = 1;
    int keyFifths = 0;
    int bar = 0;
    const double toBeats = beatUnit / 4.0;
    for (pugi::xml_node measure : part.children("measure")) {
        ++bar;
        if (const auto d = measureDivisions(measure)) divisions = *d;
        double cursor = 0;
        double lastOnset = 0;
        for (pugi::xml_node c : measure.children()) {
            const std::string_view kind = nameOf(c);
            if (kind == "attributes") {
                const pugi::xml_node fifths = c.child("key").child("fifths");
                if (fifths)
                    if (const auto f = scan::wholeDecimal(fifths.child_value()))
                        keyFifths = int(std::clamp(scan::roundHalfUp(*f), -7.0, 7.0));
            } else if (kind == "backup") {
                cursor -= durationOf(c);
            } else if (kind == "forward") {
                cursor += durationOf(c);
            } else if (kind == "note") {
                if (isGrace(c)) continue;
                const bool chord = isChordMember(c);
                const double onset = chord ? lastOnset : cursor;
                const double duration = durationOf(c);
                const pugi::xml_node pitch = c.child("pitch");
                const std::string_view step = scan::trim(pitch.child("step").child_value());
                const auto octave = scan::wholeDecimal(pitch.child("octave").child_value());
                if (pitch && duration > 0 && step.size() == 1 && step[0] >= 'A' && step[0] <= 'G' && octave) {
                    const double alter = scan::roundHalfUp(decimalOr(pitch.child("alter").child_value(), 0));
                    const double midi = (*octave + 1) * 12 + STEP_SEMITONES[step[0] - 'A'] + alter;
                    ScoreNote n;
                    n.bar = bar;
                    n.offBeats = onset / divisions * toBeats;
                    n.durBeats = duration / divisions * toBeats;
                    n.midi = std::isfinite(midi) ? int(std::clamp(midi, 0.0, 127.0)) : 0;
                    n.staff = staff;
                    n.staffName = name;
                    n.step = step[0];
                    n.alter = std::isfinite(alter) ? int(std::clamp(alter, -12.0, 12.0)) : 0;
                    n.keyFifths = keyFifths;
                    for (pugi::xml_node tie : c.children("tie"))
                        if (std::string_view(tie.attribute("type").value()) == "stop") n.tieStop = true;
                    // Absurd durations (1e308 divisions) give no position worth drawing.
                    if (std::isfinite(n.offBeats) && std::isfinite(n.durBeats)) out.push_back(std::move(n));
                }
                if (!chord) {
                    lastOnset = cursor;
                    cursor += duration;
                }
            }
        }
    }
}

std::map<std::string, std::string, std::less<>> partNames(pugi::xml_node root) {
    std::map<std::string, std::string, std::less<>> names;
    for (pugi::xml_node sp : root.child("part-list").children("score-part"))
        names.emplace(sp.attribute("id").value(),
                      std::string(scan::trim(sp.child("part-name").child_value())));
    return names;
}

} // namespace

ImportResult parseMusicXmlStructure(std::string_view text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (parsed.status == pugi::status_out_of_memory || parsed.status == pugi::status_internal_error)
        return failure("Could not parse the file as XML");
    if (!parsed) return failure("This does not look like a MusicXML file");
    const pugi::xml_node root = doc.document_element();
    const std::string rootName = scan::lower(nameOf(root));
    const bool partwise = rootName.find("score-partwise") != std::string::npos;
    const bool timewise = rootName.find("score-timewise") != std::string::npos;
    if (!partwise && !timewise)
        return failure("Not a MusicXML score (export from MuseScore as uncompressed MusicXML)");
    if (timewise && !partwise) return failure("Timewise MusicXML is not supported yet");
    const pugi::xml_node firstPart = firstDescendant(root, "part");
    if (!firstPart) return failure("No parts found in the score");
    const auto measures = firstPart.children("measure");
    const int measureCount = int(std::distance(measures.begin(), measures.end()));
    if (measureCount == 0) return failure("No measures found");

    ImportedStructure s = readStructure(firstPart, measureCount);
    const auto names = partNames(root);
    std::vector<ScoreNote> notes;
    int staff = 0;
    xml::forEachElement(root, [&](pugi::xml_node part) {
        if (nameOf(part) != "part") return true;
        std::optional<std::string> name;
        if (const auto it = names.find(std::string_view(part.attribute("id").value()));
            it != names.end() && !it->second.empty())
            name = it->second;
        readPartNotes(part, staff++, name, s.beatUnit, notes);
        return true;
    });
    s.notes = mergeTiedNotes(std::move(notes));
    return ImportResult{std::move(s), {}};
}

} // namespace velvane
