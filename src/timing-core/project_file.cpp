/*
 * Turns cues into an ordered JSON document and reads such documents back, repairing or defaulting
 * values on the way. Writing builds each cue with cueJson and wraps it in an envelope of app name
 * and schema number. Reading passes through readEnvelope, which refuses a wrong document with an
 * error, and then readCue, which fails only when the cue is not a JSON object. Warnings gather in
 * one vector handed down by reference, and the public read functions copy it to a thread-local
 * list before they return a cue or a missing-cue error.
 */
#include "timing-core/project_file.h"

#include "timing-core/json_text.h"
#include "timing-core/numbers.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace velvane {
namespace {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// ---- writing ----

OJson signaturesJson(const std::vector<TimeSignature>& sigs) {
    // Starts as an explicit array so that an empty list is written as [] and not as null.
    OJson out = OJson::array();
    for (const TimeSignature& s : sigs)
        out.push_back(OJson{{"startBar", s.startBar}, {"numerator", s.numerator}, {"denominator", s.denominator}});
    return out;
}

// The optional beat and bend are left out when unset instead of written as null; ordered_json
// keeps the keys in the order they are added here.
OJson eventJson(const TempoEvent& e) {
    OJson out{{"startBar", e.startBar}};
    if (e.beat) out["beat"] = *e.beat;
    out["tempo"] = e.tempo;
    out["ramp"] = e.ramp;
    if (e.bend) out["bend"] = *e.bend;
    return out;
}

OJson eventsJson(const std::vector<TempoEvent>& events) {
    OJson out = OJson::array();
    for (const TempoEvent& e : events) out.push_back(eventJson(e));
    return out;
}

// An unset value is written as null, so the key stays in the file; on reading, stringAt treats
// null like a missing key.
OJson tcOrNull(const std::optional<Timecode>& tc, RateKey rate) { return tc ? OJson(formatTC(*tc, rate)) : OJson(); }

OJson textOrNull(const std::optional<std::string>& s) { return s ? OJson(*s) : OJson(); }

std::string_view colorText(StreamerColor c) {
    switch (c) {
    case StreamerColor::White:
        return "white";
    case StreamerColor::Green:
        return "green";
    case StreamerColor::Yellow:
        return "yellow";
    case StreamerColor::Red:
        return "red";
    }
    // Reached only by a value outside the four enumerators; the switch has no default case.
    return "white";
}

OJson hitJson(const HitPoint& h, RateKey rate) {
    OJson out{{"id", h.id}, {"tc", formatTC(h.tc, rate)}, {"label", h.label}, {"important", h.important}};
    // The lock key is always present, null for an unlocked hit, while note and the streamer fields
    // appear only when they hold something. readHit takes a lock only from an object, so null
    // reads back as unlocked.
    out["lock"] = h.lock ? OJson{{"bar", h.lock->bar}, {"beat", h.lock->beat}} : OJson();
    if (h.note && !h.note->empty()) out["note"] = *h.note;
    if (h.streamerFeet) out["streamerFeet"] = *h.streamerFeet;
    if (h.streamerColor) out["streamerColor"] = colorText(*h.streamerColor);
    return out;
}

// Key order in the file is the order of the assignments below, so moving a line changes the text
// of each saved project though not its meaning. Timecodes are formatted at the cue's own rate,
// which the reader therefore has to know before it can validate them.
OJson cueJson(const Cue& c) {
    OJson out;
    out["name"] = c.name;
    out["notes"] = c.notes;
    out["rate"] = rateKeyText(c.rate);
    out["startTC"] = formatTC(c.startTC, c.rate);
    out["timeSignatures"] = signaturesJson(c.timeSignatures);
    out["beatUnit"] = c.beatUnit;
    // Events are written sorted, whatever order the cue holds them in, and nested under "events":
    // that key is how readTempo tells this form from the first schema.
    out["tempo"] = OJson{{"events", eventsJson(sortedTempoEvents(c.tempo))}};
    out["toleranceFrames"] = c.toleranceFrames;
    OJson hits = OJson::array();
    for (const HitPoint& h : c.hits) hits.push_back(hitJson(h, c.rate));
    out["hits"] = std::move(hits);
    out["videoPath"] = textOrNull(c.videoPath);
    out["videoStartBar"] = c.videoStartBar;
    out["videoTC"] = tcOrNull(c.videoTC, c.rate);
    out["cueNumber"] = c.cueNumber;
    out["endTC"] = tcOrNull(c.endTC, c.rate);
    // An empty list is left out like an unset one, so after a save and a load it comes back as
    // unset.
    if (c.clickSwitches && !c.clickSwitches->empty()) {
        OJson switches = OJson::array();
        for (const ClickSwitch& s : *c.clickSwitches) switches.push_back(OJson{{"bar", s.bar}, {"on", s.on}});
        out["clickSwitches"] = std::move(switches);
    }
    out["musicPath"] = textOrNull(c.musicPath);
    out["musicStartBar"] = c.musicStartBar;
    out["musicOffsetSec"] = c.musicOffsetSec;
    out["musicLocked"] = c.musicLocked;
    OJson holds = OJson::array();
    for (const Hold& h : c.holds) {
        OJson j{{"bar", h.bar}, {"beat", h.beat}, {"seconds", h.seconds}};
        if (h.kind) j["kind"] = *h.kind == HoldKind::Caesura ? "caesura" : "fermata";
        holds.push_back(std::move(j));
    }
    out["holds"] = std::move(holds);
    if (c.lastSynced) {
        const SyncedStructure& s = *c.lastSynced;
        OJson synced{{"timeSignatures", signaturesJson(s.timeSignatures)},
                     {"tempoEvents", eventsJson(s.tempoEvents)},
                     {"beatUnit", s.beatUnit}};
        if (s.fermataBars && !s.fermataBars->empty()) synced["fermataBars"] = *s.fermataBars;
        out["lastSynced"] = std::move(synced);
    } else {
        out["lastSynced"] = nullptr;
    }
    return out;
}

// ---- reading ----

bool isNumber(const Json* v) { return v && v->is_number(); }
// Callers must check the type first: get<double>() throws on a value that is not a number, and
// nothing in this module catches it.
double number(const Json& v) { return v.get<double>(); }

// Answers null both for a missing key and for a parent that is not an object, so readers can step
// into malformed documents without checks of their own. The pointer leads into obj and is good
// only while that document lives.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

double numberOr(const Json& obj, const char* key, double fallback) {
    const Json* v = member(obj, key);
    return isNumber(v) ? number(*v) : fallback;
}

// A value of another type counts as missing: a cue whose name is the number 5 gets the default
// name, not "5".
std::optional<std::string> stringAt(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return (v && v->is_string()) ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

// JavaScript's notion of truth: null, false, 0 and "" are false, while any array or object, even
// an empty one, is true. A flag stored as 1 therefore reads as set.
bool truthy(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return number(*v) != 0;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    return true;
}

// "a number or 1, rounded, at least 1"
int barOr1(const Json& obj, const char* key) { return std::max(1, saturatingInt(roundHalfUp(numberOr(obj, key, 1)))); }

// Any note value from 1 to 64 is kept (rounded); zero, negative, huge or missing values would make
// the beat grid empty or unbounded, so they become the fallback.
int repairBeatUnit(const Json* v, int fallback) {
    if (!isNumber(v)) return fallback;
    const double rounded = roundHalfUp(number(*v));
    // The range is tested on the double, before the cast, because casting a value too large for
    // int is undefined. 0.5 rounds to 1 and is kept, 0.4 rounds to 0 and takes the fallback, 64.4
    // is kept as 64.
    return (rounded >= 1 && rounded <= 64) ? static_cast<int>(rounded) : fallback;
}

// An entry that is not an object still counts, as 4/4 from bar 1, since numberOr falls back on
// each field. readCue calls front() on the result, so a change here must keep at least one
// signature in it.
std::vector<TimeSignature> readSignatures(const Json* v) {
    if (!v || !v->is_array()) return {DEFAULT_TIME_SIGNATURE};
    std::vector<TimeSignature> sigs;
    for (const Json& e : *v)
        sigs.push_back({numberOr(e, "startBar", 1), numberOr(e, "numerator", 4), numberOr(e, "denominator", 4)});
    return normalizeTimeSignatures(sigs);
}

std::optional<Timecode> readTimecode(const Json& obj, const char* key) {
    const auto text = stringAt(obj, key);
    return text ? parseTC(*text) : std::nullopt;
}

// Parsing and validating are separate steps: a text may have the form of a timecode and still name
// no frame at this rate. Both failures end as nullopt.
std::optional<Timecode> readValidTimecode(const Json& obj, const char* key, RateKey rate) {
    const auto tc = readTimecode(obj, key);
    return (tc && validateTimecode(*tc, rate).ok) ? tc : std::nullopt;
}

// The cue's start: a label drop-frame counting skips (;00 or ;01 at a minute not divisible by ten) names no
// frame, and the nearest label that does is the same minute's ;02, two frames on; it is taken, and the
// composer told, since a start read anywhere else would move every deliverable. Anything else unreadable
// becomes 01:00:00:00.
Timecode readStartTimecode(const Json& cue, RateKey rate, std::vector<std::string>& warnings) {
    const auto tc = readTimecode(cue, "startTC");
    if (tc && validateTimecode(*tc, rate).ok) return *tc;
    // Only the skipped labels qualify: at a drop-frame rate 00:01:00;00 and 00:01:00;01 become
    // 00:01:00;02, while minute 10 keeps its ;00 and never comes here for that reason.
    if (tc && rateInfo(rate).drop && tc->ss == 0 && tc->mm % 10 != 0 && tc->ff >= 0 && tc->ff < 2) {
        Timecode repaired = *tc;
        repaired.ff = 2;
        // Validated again because the label may be wrong in another field as well; then the
        // default start below applies and no warning is added.
        if (validateTimecode(repaired, rate).ok) {
            warnings.push_back("start timecode " + formatTC(*tc, rate) + " is a label drop-frame skips; read as " +
                               formatTC(repaired, rate));
            return repaired;
        }
    }
    return Timecode{1, 0, 0, 0};
}

// An "events" array decides the form: once it is there, the first schema's fields are not looked
// at, even if no event in it is usable. The signatures and beat unit serve only the old form,
// whose ramp length is given in beats and has to be turned into a bar.
TempoMap readTempo(const Json& cue, const std::vector<TimeSignature>& sigs, int beatUnit) {
    const Json* tempo = member(cue, "tempo");
    const Json* events = tempo ? member(*tempo, "events") : nullptr;
    if (events && events->is_array()) {
        TempoMap map;
        for (const Json& e : *events) {
            TempoEvent ev;
            ev.startBar = barOr1(e, "startBar");
            const Json* beat = member(e, "beat");
            if (isNumber(beat) && number(*beat) > 1) ev.beat = roundHalfUp(number(*beat));
            ev.tempo = numberOr(e, "tempo", DEFAULT_TEMPO);
            ev.ramp = truthy(member(e, "ramp"));
            if (const Json* bend = member(e, "bend"); isNumber(bend)) ev.bend = number(*bend);
            // An event whose tempo is zero or negative is dropped without a warning. If that
            // empties the map, the default tempo stands in, so the cue always has a tempo event to
            // start from.
            if (ev.tempo > 0) map.events.push_back(ev);
        }
        return map.events.empty() ? constantTempoMap(DEFAULT_TEMPO) : map;
    }
    // The first schema: a base tempo with an optional opening ramp of some beats.
    const Json empty = Json::object();
    const Json& t = tempo ? *tempo : empty;
    const double base = numberOr(t, "baseTempo", DEFAULT_TEMPO);
    const Json* ramp = member(t, "ramp");
    if (ramp && ramp->is_object()) {
        const double beats = numberOr(*ramp, "beats", 0);
        const double startTempo = numberOr(*ramp, "startTempo", base);
        // A ramp of no length, or one that starts at the base tempo, changes nothing and is read
        // as a constant tempo.
        if (beats > 0 && std::abs(startTempo - base) > 1e-12) {
            // At least bar 2, or both events would fall on bar 1: a ramp of 2 beats in 4/4 ends
            // inside bar 1, so its arrival moves to bar 2. The ramp event at bar 1 holds the start
            // tempo and the second event the base tempo it reaches.
            const int endBar = std::max(2, beatIndexToBarBeat(beats, sigs, beatUnit).bar);
            return TempoMap{{TempoEvent{1, std::nullopt, startTempo, true, std::nullopt},
                             TempoEvent{static_cast<double>(endBar), std::nullopt, base, false, std::nullopt}}};
        }
    }
    return constantTempoMap(base);
}

// The timecode is the one field a hit cannot do without. If it is unreadable or invalid at the
// cue's rate, the hit is dropped and a warning names it by its label, or by its position counted
// from 1 when it has none. Every other field falls back to a default or stays unset.
std::optional<HitPoint> readHit(const Json& e, std::size_t index, RateKey rate, std::vector<std::string>& warnings) {
    const auto tc = readValidTimecode(e, "tc", rate);
    if (!tc) {
        const Json* raw = member(e, "tc");
        // Quotes the raw JSON value, so a number or an object where text belongs can still be
        // recognised in the warning.
        const std::string rawText = raw ? writeJsonText(*raw, -1) : "null";
        const auto label = stringAt(e, "label");
        if (label && !label->empty())
            warnings.push_back("dropped sync point “" + *label + "”: unreadable timecode " + rawText);
        else
            warnings.push_back("dropped sync point #" + std::to_string(index + 1) + ": unreadable timecode " + rawText);
        return std::nullopt;
    }
    HitPoint h;
    // The made-up id uses the position in the file counted from 0, dropped hits included, so the
    // third entry becomes "hit-2" even if the first was dropped.
    h.id = stringAt(e, "id").value_or("hit-" + std::to_string(index));
    h.tc = *tc;
    h.label = stringAt(e, "label").value_or("");
    h.important = truthy(member(e, "important"));
    if (const Json* lock = member(e, "lock"); lock && lock->is_object())
        h.lock = HitLock{saturatingInt(roundHalfUp(numberOr(*lock, "bar", 1))), numberOr(*lock, "beat", 1)};
    if (auto note = stringAt(e, "note"); note && !note->empty()) h.note = std::move(note);
    if (const Json* feet = member(e, "streamerFeet"); isNumber(feet)) {
        const double f = number(*feet);
        // Compared as doubles before the cast, so 3.5 leaves the length unset instead of being cut
        // to 3.
        if (f == 3 || f == 4 || f == 5) h.streamerFeet = static_cast<int>(f);
    }
    if (const auto color = stringAt(e, "streamerColor")) {
        const std::pair<const char*, StreamerColor> colors[] = {{"white", StreamerColor::White},
                                                                {"green", StreamerColor::Green},
                                                                {"yellow", StreamerColor::Yellow},
                                                                {"red", StreamerColor::Red}};
        for (const auto& [name, value] : colors)
            if (*color == name) h.streamerColor = value;
    }
    return h;
}

std::optional<SyncedStructure> readSynced(const Json& cue) {
    const Json* s = member(cue, "lastSynced");
    if (!s || !s->is_object()) return std::nullopt;
    const Json* sigs = member(*s, "timeSignatures");
    const Json* events = member(*s, "tempoEvents");
    // Both arrays must be there, or the whole record counts as absent: a structure with one half
    // filled from defaults would pass for one that had really been synced.
    if (!sigs || !sigs->is_array() || !events || !events->is_array()) return std::nullopt;
    SyncedStructure out;
    out.timeSignatures = readSignatures(sigs);
    for (const Json& e : *events) {
        TempoEvent ev;
        ev.startBar = barOr1(e, "startBar");
        ev.tempo = numberOr(e, "tempo", DEFAULT_TEMPO);
        ev.ramp = truthy(member(e, "ramp"));
        if (const Json* bend = member(e, "bend"); isNumber(bend)) ev.bend = number(*bend);
        if (ev.tempo > 0) out.tempoEvents.push_back(ev);
    }
    out.beatUnit = repairBeatUnit(member(*s, "beatUnit"), 4);
    if (const Json* bars = member(*s, "fermataBars"); bars && bars->is_array()) {
        std::vector<int> kept;
        for (const Json& b : *bars) {
            // Something that is not a number becomes 0 and is dropped by the next test; barOr1
            // would have turned it into bar 1 and so marked a fermata the file never had.
            const int bar = b.is_number() ? saturatingInt(roundHalfUp(number(b))) : 0;
            if (bar >= 1) kept.push_back(bar);
        }
        out.fermataBars = std::move(kept);
    }
    return out;
}

// The order of reading matters. The rate comes first because the start timecode and the hits are
// validated against it; the signatures come before the beat unit, which falls back on them, and
// both come before the tempo, which may need them to place an old ramp.
std::optional<Cue> readCue(const Json* v, std::vector<std::string>& warnings) {
    if (!v || !v->is_object()) return std::nullopt;
    const Json& j = *v;
    Cue c;
    c.rate = parseRateKey(stringAt(j, "rate").value_or("")).value_or(RateKey::R24);
    c.name = stringAt(j, "name").value_or("Untitled cue");
    c.notes = stringAt(j, "notes").value_or("");
    c.startTC = readStartTimecode(j, c.rate, warnings);
    c.timeSignatures = readSignatures(member(j, "timeSignatures"));
    // Without a usable beat unit the first signature's denominator serves: a cue in 6/8 counts in
    // eighths.
    c.beatUnit = repairBeatUnit(member(j, "beatUnit"), static_cast<int>(c.timeSignatures.front().denominator));
    c.tempo = readTempo(j, c.timeSignatures, c.beatUnit);
    const Json* tolerance = member(j, "toleranceFrames");
    // Zero is a legal tolerance and is kept; a negative one is raised to zero, and only a missing
    // or non-numeric one takes the default.
    c.toleranceFrames = isNumber(tolerance) ? std::max(0.0, number(*tolerance)) : DEFAULT_TOLERANCE_FRAMES;
    if (const Json* hits = member(j, "hits"); hits && hits->is_array())
        for (std::size_t i = 0; i < hits->size(); ++i)
            if (auto h = readHit((*hits)[i], i, c.rate, warnings)) c.hits.push_back(std::move(*h));
    c.videoPath = stringAt(j, "videoPath");
    const Json* vsb = member(j, "videoStartBar");
    c.videoStartBar = isNumber(vsb) ? std::max(1, saturatingInt(roundHalfUp(number(*vsb)))) : 1;
    c.videoTC = readTimecode(j, "videoTC");
    c.cueNumber = stringAt(j, "cueNumber").value_or("");
    c.endTC = readTimecode(j, "endTC");
    if (const Json* switches = member(j, "clickSwitches"); switches && switches->is_array()) {
        std::vector<ClickSwitch> list;
        for (const Json& s : *switches) list.push_back({barOr1(s, "bar"), truthy(member(s, "on"))});
        // Stable, so two switches on the same bar keep their order from the file.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.bar < b.bar; });
        c.clickSwitches = std::move(list);
    }
    c.musicPath = stringAt(j, "musicPath");
    const Json* msb = member(j, "musicStartBar");
    c.musicStartBar = isNumber(msb) ? std::max(1, saturatingInt(roundHalfUp(number(*msb)))) : 1;
    c.musicOffsetSec = numberOr(j, "musicOffsetSec", 0);
    const Json* locked = member(j, "musicLocked");
    // Locked unless the file says false outright: a missing key, null or even 0 leaves the music
    // locked, which truthy() would read the other way.
    c.musicLocked = !(locked && locked->is_boolean() && !locked->get<bool>());
    c.lastSynced = readSynced(j);
    if (const Json* holds = member(j, "holds"); holds && holds->is_array()) {
        for (const Json& h : *holds) {
            Hold hold{static_cast<double>(barOr1(h, "bar")), static_cast<double>(barOr1(h, "beat")),
                      numberOr(h, "seconds", 0), std::nullopt};
            const auto kind = stringAt(h, "kind");
            if (kind && *kind == "caesura") hold.kind = HoldKind::Caesura;
            // A hold that lasts no time, or whose length is missing, is dropped without a warning.
            if (hold.seconds > 0) c.holds.push_back(hold);
        }
    }
    return c;
}

// The envelope checks, in order; on success the parsed document.
std::optional<Json> readEnvelope(std::string_view text, std::optional<ProjectParseError>& error) {
    // The final false turns exceptions off, so malformed text comes back as a discarded value,
    // which the next test turns into an error.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        error = ProjectParseError{"File is not valid JSON"};
        return std::nullopt;
    }
    // An array passes this test but has no "app" member, so it is refused by the next check with
    // that check's message.
    if (!doc.is_object() && !doc.is_array()) {
        error = ProjectParseError{"File is not a Velvane project"};
        return std::nullopt;
    }
    const auto app = stringAt(doc, "app");
    if (!app || *app != PROJECT_APP_NAME) {
        error = ProjectParseError{"Not a Velvane project file"};
        return std::nullopt;
    }
    const Json* schema = member(doc, "schema");
    // Older schema numbers pass, and no reader is told which one it was: each recognises old
    // shapes by the members it finds. A schema that is missing or not a number is refused here
    // too.
    if (!isNumber(schema) || number(*schema) > PROJECT_SCHEMA_VERSION) {
        const std::string found = schema ? writeJsonText(*schema, -1) : "missing";
        error = ProjectParseError{"Project was made with a newer version (schema " + found + ")"};
        return std::nullopt;
    }
    return doc;
}

// Each public read clears this before it parses, so a document refused by readEnvelope leaves an
// empty list and not the warnings of the read before.
thread_local std::vector<std::string> lastLoadWarnings;

} // namespace

ProjectMeta emptyProjectMeta() { return ProjectMeta{}; }

// activeCue is written as given; the reader does the clamping. Pass at least one cue, since a
// document with an empty "cues" list is read back as having no cue. Meta and versions are left out
// when they hold nothing.
std::string serializeProjectFile(const std::vector<Cue>& cues, int activeCue, const std::optional<ProjectMeta>& meta,
                                 const std::optional<std::vector<VersionSnapshot>>& versions) {
    OJson project;
    project["activeCue"] = activeCue;
    OJson list = OJson::array();
    for (const Cue& c : cues) list.push_back(cueJson(c));
    project["cues"] = std::move(list);
    if (meta && (!meta->title.empty() || !meta->composer.empty()))
        project["meta"] = OJson{{"title", meta->title}, {"composer", meta->composer}};
    if (versions && !versions->empty()) {
        OJson vs = OJson::array();
        for (const VersionSnapshot& v : *versions) vs.push_back(OJson{{"name", v.name}, {"json", v.json}});
        project["versions"] = std::move(vs);
    }
    const OJson doc{{"app", PROJECT_APP_NAME}, {"schema", PROJECT_SCHEMA_VERSION}, {"project", std::move(project)}};
    return writeJsonText(doc);
}

// Writes the single-cue shape, with the cue directly under "cue" and no "project" member. Both
// deserializeProject and the fallback branch of deserializeProjectFile read it.
std::string serializeProject(const Cue& cue) {
    const OJson doc{{"app", PROJECT_APP_NAME}, {"schema", PROJECT_SCHEMA_VERSION}, {"cue", cueJson(cue)}};
    return writeJsonText(doc);
}

// Reads the "cues" list when it holds something, otherwise the single "cue" of older documents.
// One entry that is not an object fails the whole read, and project is set only at the end, so a
// caller never gets a partly filled one.
ProjectRead deserializeProjectFile(std::string_view text) {
    ProjectRead out;
    lastLoadWarnings.clear();
    const std::optional<Json> doc = readEnvelope(text, out.error);
    if (!doc) return out;
    ProjectContent content;
    const Json* project = member(*doc, "project");
    if (project) {
        if (const Json* meta = member(*project, "meta")) {
            content.meta.title = stringAt(*meta, "title").value_or("");
            content.meta.composer = stringAt(*meta, "composer").value_or("");
        }
        if (const Json* versions = member(*project, "versions"); versions && versions->is_array())
            for (const Json& v : *versions) {
                const auto name = stringAt(v, "name");
                const auto json = stringAt(v, "json");
                // A version needs both its name and its text, and is skipped without a warning
                // otherwise. The text is stored as it stands and is not parsed here.
                if (name && json) content.versions.push_back({*name, *json});
            }
    }
    const Json* cues = project ? member(*project, "cues") : nullptr;
    if (cues && cues->is_array() && !cues->empty()) {
        for (const Json& c : *cues) {
            auto cue = readCue(&c, out.warnings);
            if (!cue) {
                out.error = ProjectParseError{"Project has no cue"};
                lastLoadWarnings = out.warnings;
                return out;
            }
            content.cues.push_back(std::move(*cue));
        }
        const Json* active = member(*project, "activeCue");
        const double wanted = isNumber(active) ? roundHalfUp(number(*active)) : 0;
        // Clamped as a double, before the cast, so a huge value cannot overflow int. With three
        // cues, 9 becomes 2 and -4 becomes 0; size() - 1 cannot wrap, as this branch has at least
        // one cue.
        content.activeCue = static_cast<int>(std::clamp(wanted, 0.0, static_cast<double>(content.cues.size() - 1)));
    } else {
        auto cue = readCue(member(*doc, "cue"), out.warnings);
        if (!cue) {
            out.error = ProjectParseError{"Project has no cue"};
            lastLoadWarnings = out.warnings;
            return out;
        }
        content.cues.push_back(std::move(*cue));
        content.activeCue = 0;
    }
    lastLoadWarnings = out.warnings;
    out.project = std::move(content);
    return out;
}

// Looks only at the top-level "cue", so a document written by serializeProjectFile ends here with
// "Project has no cue".
CueRead deserializeProject(std::string_view text) {
    CueRead out;
    lastLoadWarnings.clear();
    const std::optional<Json> doc = readEnvelope(text, out.error);
    if (!doc) return out;
    out.cue = readCue(member(*doc, "cue"), out.warnings);
    if (!out.cue) out.error = ProjectParseError{"Project has no cue"};
    lastLoadWarnings = out.warnings;
    return out;
}

// Folds the optional project and error into a flag and a plain string, with a general message for
// an empty error. The warnings are not carried over; loadWarnings() still has them.
TryProjectRead tryDeserializeProjectFile(std::string_view text) {
    ProjectRead read = deserializeProjectFile(text);
    TryProjectRead out;
    if (read.project) {
        out.ok = true;
        out.project = std::move(*read.project);
    } else {
        out.error = (read.error && !read.error->message.empty()) ? read.error->message : "Could not read project";
    }
    return out;
}

// Hands out a reference to this thread's own list, which the next read on the thread clears and
// refills; copy it to keep it longer.
const std::vector<std::string>& loadWarnings() { return lastLoadWarnings; }

// Each run of other characters becomes one underscore, and underscores at both ends are then
// trimmed. Dots and hyphens stay, so a leading dot survives.
std::string safeFileBase(std::string_view name) {
    if (name.empty()) name = "cue";
    std::string out;
    bool inRun = false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The test below 128 comes first because isalnum depends on the locale above it. Bytes of
        // a UTF-8 letter such as é are therefore replaced, and its two bytes form a single run and
        // give one underscore.
        const bool safe = (c < 128 && std::isalnum(c)) || c == '_' || c == '.' || c == '-';
        if (safe) {
            out += ch;
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
    }
    const auto first = out.find_first_not_of('_');
    // A name with nothing but replaced characters or underscores, such as "!!!", would leave an
    // empty stem, so it takes the same "cue" as an empty name.
    if (first == std::string::npos) return "cue";
    const auto last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

} // namespace velvane
