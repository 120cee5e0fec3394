// velvane-cli example -o FILE.velvane
// velvane-cli check FILE.velvane [--json]
// velvane-cli report FILE.velvane [--cue N] [--json]

#include "args.h"
#include "commands.h"
#include "files.h"
#include "output.h"
#include "project_io.h"
#include "uuid.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/example.h"
#include "timing-core/json_text.h"
#include "timing-core/numbers.h"
#include "timing-core/project_file.h"
#include "timing-core/report.h"
#include "timing-core/tempo_text.h"
#include "timing-core/verdict.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

using OJson = nlohmann::ordered_json;

// The three targets of a hit go through here, so they share one shape. The bar is written as the
// report holds it, while printReportTable passes it through displayBarOf first, so the two outputs
// may number the same bar differently.
OJson targetJson(const BeatHitTarget& t) {
    return OJson{{"bar", t.bar},
                 {"beat", t.beat},
                 {"beatIndex", t.beatIndex},
                 {"timeSec", t.timeSec},
                 {"framesOff",
                  {{"exact", t.framesOff.exact},
                   {"rounded", t.framesOff.rounded},
                   {"withinTolerance", t.framesOff.withinTolerance}}}};
}

// fixed(1.23456, 3) gives "1.235". snprintf cuts off what does not fit in the buffer, so a huge
// value is shortened, not written past its end.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The plus is added by hand because to_string writes a sign for negative numbers only: 3 gives
// "+3f", 0 gives "0f" and -2 gives "-2f".
std::string signedFrames(long long f) { return (f > 0 ? "+" : "") + std::to_string(f) + "f"; }

// r has to be the report made from this same cue: each row takes its timecode from cue.hits and
// the rest from r.reports, by the same index.
void printReportTable(const Cue& cue, const CueReport& r) {
    std::cout << cue.name << " · " << rateKeyText(cue.rate) << " · start " << formatTC(cue.startTC, cue.rate)
              << " · tolerance " << formatJsNumber(cue.toleranceFrames) << "f\n"
              << "tempo: " << describeTempoMap(cue) << "\n"
              << "grid: " << r.maxBar << " bars\n\n";
    // The widths here and in the row format below must match, or the headings drift off their
    // columns. The lines above go through std::cout and the table through printf; they come out in
    // order because the two are synchronised by default.
    std::printf("%-24s %-12s %10s  %-10s %-9s %-10s %-9s %s\n", "hit", "timecode", "seconds", "downbeat", "off",
                "target", "off", "verdict");
    for (std::size_t i = 0; i < r.reports.size(); ++i) {
        const HitReport& h = r.reports[i];
        // A hit without a label is named by its place, counting from 1: the third one is "#3".
        const std::string label = h.label.empty() ? "#" + std::to_string(i + 1) : h.label;
        // The c_str pointers into temporary strings stay valid until this whole statement ends, so
        // none of them may be kept for later. The ok or MISS column judges the target alone; the
        // downbeat's offset is shown but has no say in it.
        std::printf(
            "%-24s %-12s %10s  %-10s %-9s %-10s %-9s %s%s · %s\n", label.c_str(),
            formatTC(cue.hits[i].tc, cue.rate).c_str(), fixed(h.relSeconds, 3).c_str(),
            formatBarBeat({displayBarOf(cue, h.nearestDownbeat.bar), static_cast<double>(h.nearestDownbeat.beat), 0})
                .c_str(),
            signedFrames(h.nearestDownbeat.framesOff.rounded).c_str(),
            formatBarBeat({displayBarOf(cue, h.target.bar), static_cast<double>(h.target.beat), 0}).c_str(),
            signedFrames(h.target.framesOff.rounded).c_str(), h.target.framesOff.withinTolerance ? "ok" : "MISS",
            h.anchored ? " (pinned)" : "", hitVerdict(h).phrase.c_str());
    }
}

} // namespace

// Writes a ready-made cue as a new project. The cue is built and turned into text in memory and
// the file is written in one call at the end, so a refused command creates nothing.
int runExample(const std::vector<std::string>& words) {
    constexpr const char* usage = "usage: velvane-cli example -o FILE.velvane";
    std::vector<std::string> spelled;
    // "-o" is the documented spelling; "--o" reads the same.
    for (const auto& w : words) spelled.push_back(w == "-o" ? "--o" : w);
    const ArgsParse p = parseArgs(spelled, {"o"}, {});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    const auto out = p.args.option("o");
    // The command reads no file, so a stray word is refused rather than ignored.
    if (!out || !p.args.positional.empty()) return fail(false, usage);
    // It makes a new project only: an existing file there may be an edited project of the composer's.
    std::error_code ec;
    if (std::filesystem::exists(*out, ec))
        return fail(false, *out + " already exists; example writes a new project only");
    // Hands over the function itself, not one id, so the builder can call it as often as it needs
    // ids.
    const Cue cue = buildExampleCue(randomUuid);
    const std::string err = writeFileAtomically(*out, serializeProjectFile({cue}, 0));
    if (!err.empty()) return fail(false, err);
    std::cout << "wrote " << *out << " (" << cue.name << ", " << cue.hits.size() << " sync points)\n";
    return EXIT_OK;
}

// Reads the project and lists its cues. Warnings from the reader are shown but leave the status at
// EXIT_OK; a file that gives no project fails.
int runCheck(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    const ArgsParse p = parseArgs(words, {}, {"json"});
    constexpr const char* usage = "usage: velvane-cli check FILE.velvane [--json]";
    if (!p.error.empty()) return fail(json, p.error + "\n" + usage);
    if (p.args.positional.size() != 1) return fail(json, usage);
    // check judges the file itself: a damaged one fails, naming its newest good backup.
    const LoadedProject loaded = loadProjectFile(p.args.positional[0], DamagedProject::Refuse);
    if (!loaded.project) return fail(json, loaded.error);
    const ProjectContent& project = *loaded.project;
    if (json) {
        OJson cues = OJson::array();
        // Cues are counted from 1 in what the user sees: the first, 0 in memory, is printed as 1.
        // That index, and activeCue below, can be passed on to report --cue.
        for (std::size_t i = 0; i < project.cues.size(); ++i)
            cues.push_back(
                OJson{{"index", i + 1}, {"name", project.cues[i].name}, {"hits", project.cues[i].hits.size()}});
        const OJson out{{"ok", true},
                        {"cueCount", project.cues.size()},
                        {"activeCue", project.activeCue + 1},
                        {"cues", cues},
                        {"warnings", loaded.warnings}};
        std::cout << writeJsonText(out, -1) << "\n";
        return EXIT_OK;
    }
    std::cout << project.cues.size() << (project.cues.size() == 1 ? " cue" : " cues") << "\n";
    for (std::size_t i = 0; i < project.cues.size(); ++i) {
        const Cue& c = project.cues[i];
        std::cout << "  " << i + 1 << ". " << c.name << " · " << c.hits.size()
                  << (c.hits.size() == 1 ? " sync point" : " sync points")
                  << (static_cast<int>(i) == project.activeCue ? " (open)" : "") << "\n";
    }
    for (const std::string& w : loaded.warnings) std::cout << "warning: " << w << "\n";
    return EXIT_OK;
}

// Loads one cue, works out its report once and prints it as a table or as JSON, so both forms rest
// on the same numbers. A damaged project may be answered from its newest good backup; that notice
// goes to stderr, so stdout holds just the report.
int runReport(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    const ArgsParse p = parseArgs(words, {"cue"}, {"json"});
    constexpr const char* usage = "usage: velvane-cli report FILE.velvane [--cue N] [--json]   (N counts from 1)";
    if (!p.error.empty()) return fail(json, p.error + "\n" + usage);
    if (p.args.positional.size() != 1) return fail(json, usage);
    const ProjectCue loaded = loadProjectCue(p.args.positional[0], p.args.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);
    // A reference into loaded, which must outlive it. cue() dereferences the project without a
    // check of its own, so it may be called only after the test above.
    const Cue& cue = loaded.cue();
    const CueReport r = reportCue(cue);
    if (!json) {
        printReportTable(cue, r);
        return EXIT_OK;
    }
    OJson downbeats = OJson::array();
    for (const GridBeat& d : r.grid.downbeats) downbeats.push_back(OJson{{"bar", d.bar}, {"timeSec", d.timeSec}});
    OJson hits = OJson::array();
    for (std::size_t i = 0; i < r.reports.size(); ++i) {
        const HitReport& h = r.reports[i];
        // relSeconds keeps its full precision here, where the table shows three decimals. The
        // verdict is the same phrase in both.
        hits.push_back(OJson{{"id", h.hitId},
                             {"label", h.label},
                             {"tc", formatTC(cue.hits[i].tc, cue.rate)},
                             {"relSeconds", h.relSeconds},
                             {"anchored", h.anchored},
                             {"beyondGrid", h.beyondGrid},
                             {"nearestDownbeat", targetJson(h.nearestDownbeat)},
                             {"nearestBeat", targetJson(h.nearestBeat)},
                             {"target", targetJson(h.target)},
                             {"verdict", hitVerdict(h).phrase}});
    }
    // A finished report carries no "ok" key, unlike the object runCheck prints; a failure does
    // carry "ok": false.
    const OJson out{{"cue",
                     {{"name", cue.name},
                      {"rate", rateKeyText(cue.rate)},
                      {"startTC", formatTC(cue.startTC, cue.rate)},
                      {"beatUnit", cue.beatUnit},
                      {"toleranceFrames", cue.toleranceFrames}}},
                    {"maxBar", r.maxBar},
                    {"tempo", describeTempoMap(cue)},
                    {"downbeats", downbeats},
                    {"hits", hits}};
    std::cout << writeJsonText(out, -1) << "\n";
    return EXIT_OK;
}

} // namespace velvane::cli
