// velvane-cli apply FILE --to HIT --option K [-o OUT]
// velvane-cli fit-apply FILE --hits H1,H2,... --option K [-o OUT]
// velvane-cli sync FILE SCORE [-o OUT]
// velvane-cli recut FILE --from TC --frames N [--all-cues] [-o OUT]
// velvane-cli respot FILE LIST [--add-new] [--remove-missing] [-o OUT]
// velvane-cli conform FILE OLD NEW [-o OUT]
//
// Each loads the project into a cue store and runs the same store operation the application runs, so
// the project it writes is the one the composer would have after doing the same by hand. Without -o, or
// with -o naming the project itself, the project is written back in place as a manual save writes it:
// the old file rotated into the backups, then the new one written atomically. An -o naming another input
// (a score, a list) is refused before anything is done. What an edit did is printed only once it is
// written, so a failed write never follows a success line.

#include "args.h"
#include "commands.h"
#include "files.h"
#include "hit_lookup.h"
#include "output.h"
#include "project_io.h"
#include "uuid.h"

#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "formats/spotting.h"
#include "host/file_services.h"
#include "model/cue_store.h"
#include "model/landing_text.h"
#include "model/score_sync.h"
#include "timing-core/suggest.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <span>
#include <sstream>

namespace velvane::cli {
namespace {

// Suggestions asked for when the target is pinned, so that keeping only its bar leaves depth.
constexpr int PINNED_DEPTH = 500;

// Holds either a store with an empty error, or a null store with the reason. It owns the store,
// and the commands work through a reference to it, so the OpenedProject must live until the
// command has finished saving.
struct OpenedProject {
    std::unique_ptr<CueStore> store;
    std::string error;
};

// Reads the project file and moves its content into a fresh store, which is what the edit commands
// then change. Callers test the store for null before using it.
OpenedProject openProject(const std::string& path) {
    // An edit saves over the file: a damaged project is never silently replaced by an edited backup.
    LoadedProject loaded = loadProjectFile(path, DamagedProject::Refuse);
    if (!loaded.project) return {nullptr, loaded.error};
    auto store = std::make_unique<CueStore>(StorePlatform{nullptr, nullptr, randomUuid});
    ProjectContent& p = *loaded.project;
    // The cues, meta and versions are moved out, so loaded must not be read after this call. The
    // store gets only the file name, not the folder: "music/chase.velvane" arrives as
    // "chase.velvane".
    store->loadProject(std::move(p.cues), p.activeCue, std::filesystem::path(path).filename().string(),
                       std::move(p.meta), std::move(p.versions));
    return {std::move(store), {}};
}

// Empty on success, otherwise the reason.
std::string saveProject(const CueStore& store, const std::string& path, const std::optional<std::string>& out) {
    // The whole project is serialized in memory before any file is touched, so an exception thrown
    // here leaves the disk as it was.
    const std::string text = store.serialize();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // In place: saved like the app saves, backups first; to another file: a plain atomic write.
    if (out && !sameFile(*out, path)) {
        // A bare file name has no parent path, so the current folder stands in: "out.velvane"
        // gives ".", while "cuts/out.velvane" gives "cuts".
        removeStaleTemporariesIn(std::filesystem::path(*out).has_parent_path()
                                     ? std::filesystem::path(*out).parent_path()
                                     : std::filesystem::path("."));
        return writeAtomic(*out, bytes).value_or("");
    }
    // Reached without -o, and also when -o names the project itself, perhaps spelled differently:
    // sameFile decides, not a comparison of the two strings.
    return writeProjectFile(path, bytes, true, unixSecondsNow()).value_or("");
}

// Refuses an output that would replace one of the inputs the edit reads besides its project.
std::optional<std::string> outputOverInput(const std::optional<std::string>& out,
                                           const std::vector<std::string>& otherInputs) {
    // Without -o the result goes back into the project file, so none of the other inputs can be
    // the target.
    if (!out) return std::nullopt;
    // Callers pass only the score or the lists. The project is left out on purpose, since an -o
    // naming it means saving in place.
    for (const std::string& input : otherInputs)
        if (sameFile(*out, input)) return std::string(OUTPUT_IS_INPUT) + ": " + *out;
    return std::nullopt;
}

// Reads --option as a number counted from 1. A missing value, one that parseCount rejects and 0
// all give nullopt. The callers index with K - 1, and with K at 0 that unsigned subtraction would
// wrap to a huge index.
std::optional<std::size_t> parseOption(const Args& args) {
    const auto k = args.option("option");
    if (!k) return std::nullopt;
    const auto n = parseCount(*k);
    if (!n || *n < 1) return std::nullopt;
    return *n;
}

// The last step of each edit command: it saves, then prints what the caller collected. On failure
// that text is dropped and the error names the file being written, which is the project when there
// is no -o.
int finish(const CueStore& store, const std::string& path, const std::optional<std::string>& out,
           const std::string& said) {
    const std::string error = saveProject(store, path, out);
    if (!error.empty()) return fail(false, "could not write " + out.value_or(path) + ": " + error);
    std::cout << said;
    return EXIT_OK;
}

// "-o OUT" is the short form of "--output OUT".
std::vector<std::string> withOutputOption(std::vector<std::string> words) {
    // parseArgs is told only about the long name "output", so the short form has to be rewritten
    // before parsing. The words are taken by value, which leaves the caller's list unchanged.
    for (std::string& w : words)
        if (w == "-o") w = "--output";
    return words;
}

// The result keeps its dot, so "Score.MSCZ" gives ".mscz" and a name without an extension gives an
// empty string. The cast to unsigned char is needed because std::tolower is undefined for negative
// values other than EOF.
std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

// Selects the sync point so that the store works out the stretch leading to it, computes the
// suggestions for that stretch again, and applies the K-th. Nothing is stored between calls: K
// refers to the list as computed from the project's present state.
int runApply(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli apply FILE.velvane --to HIT --option K [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"to", "option", "output"}, {});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 1 || !p.args.option("to")) return fail(false, usage);
    const auto k = parseOption(p.args);
    if (!k) return fail(false, std::string("--option must be a suggestion number from 1\n") + usage);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    const HitLookup found = findHit(store.cue(), *p.args.option("to"));
    if (!found.hit) return fail(false, found.error);
    // The id and the lock are copied out of the hit here, so the later steps do not depend on the
    // pointer staying valid while the store is being changed.
    const std::string hitId = found.hit->id;
    const std::optional<HitLock> pin = found.hit->lock;
    // selectedSegment takes no argument and answers for the current selection, so the selection
    // has to be made first.
    store.selectHit(hitId);
    const std::optional<Segment> seg = store.selectedSegment();
    if (!seg) return fail(false, "the sync point has no stretch to solve");

    SuggestOptions options;
    if (pin) options.limit = PINNED_DEPTH;
    // Time held within the stretch is taken off the target, because no bars pass during it. From
    // 10 s to 30 s with 2 s of holds, the target becomes 28 s, so the tempo is solved for 18 s of
    // music rather than 20.
    const SegmentTarget target{seg->fromBar, seg->fromSec,
                               seg->toSec - store.holdSecondsBetween(seg->fromSec, seg->toSec)};
    std::vector<Suggestion> list = suggestSegment(store.cue(), target, options);
    // K counts in the filtered list. With suggestions landing on bars 9, 10 and 9 and a lock on
    // bar 9, option 2 is the third of the original three.
    if (pin) std::erase_if(list, [&](const Suggestion& s) { return s.landsBar != pin->bar; });
    // parseOption ensures K is at least 1, so this upper check is all the index below still needs.
    // An empty list refuses any K.
    if (*k > list.size())
        return fail(false, "there are " + std::to_string(list.size()) + " suggestions for this stretch; --option " +
                               std::to_string(*k) + " is not one of them");
    const Suggestion& s = list[*k - 1];
    const ApplySegmentOpts opts{seg->fromBar, s.landsBar, s.tempoBU, s.endTempoBU, s.numerator, s.denominator};
    // Read before the edit, because applySegment may change the cue's beat unit and the notice
    // needs the earlier value.
    const int beatUnitBefore = store.cue().beatUnit;
    if (const std::optional<std::string> refused = store.applySegment(opts)) return fail(false, *refused);

    // Built after the edit so that the report describes the new landings. The bar numbers go
    // through displayBar for the reader, while opts keeps the store's own numbering.
    said << applySegmentNotice(store.displayBar(opts.fromBar), store.displayBar(opts.landsBar), opts, beatUnitBefore,
                               store.report(), seg->toHitId, seg->toLabel)
         << "\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

// Builds a selection from the listed sync points, lets the store turn it into a region, and
// applies the K-th fit for that region. Any key that cannot be found ends the command before
// anything is changed on disk.
int runFitApply(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli fit-apply FILE.velvane --hits H1,H2,... --option K [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"hits", "option", "output"}, {});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 1 || !p.args.option("hits")) return fail(false, usage);
    const auto k = parseOption(p.args);
    if (!k) return fail(false, std::string("--option must be a fit number from 1\n") + usage);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    // The same sync point can be listed twice, for instance by id and by label. Toggling it a
    // second time would take it out of the selection again, so one that is already selected is
    // skipped.
    for (const std::string& key : splitCommas(*p.args.option("hits"))) {
        const HitLookup found = findHit(store.cue(), key);
        if (!found.hit) return fail(false, found.error);
        if (std::find(store.selectedHitIds().begin(), store.selectedHitIds().end(), found.hit->id) ==
            store.selectedHitIds().end())
            store.toggleHitSelection(found.hit->id);
    }
    const std::optional<RegionTarget> region = store.regionTarget();
    if (!region) return fail(false, "a region fit needs at least two different sync points");
    const std::vector<RegionSuggestion> fits = suggestRegion(store.cue(), *region);
    if (*k > fits.size())
        return fail(false, "there are " + std::to_string(fits.size()) + " fits for these sync points; --option " +
                               std::to_string(*k) + " is not one of them");
    const RegionSuggestion& fit = fits[*k - 1];
    // The fit has to reach the last bar on which any of its sync points lands. From bar 5 with
    // landings on 9, 17 and 13, through becomes 17. Starting at the first bar keeps the range
    // valid even if perHit is empty.
    int through = region->fromBar;
    for (const RegionHitFit& h : fit.perHit) through = std::max(through, h.bar);
    // The fields are filled by position, and here the meter comes before the end tempo, whereas
    // ApplySegmentOpts in runApply has the end tempo before the meter. Copying one argument order
    // to the other would mix up the values.
    store.applyRegion(RegionFit{region->fromBar, through, fit.tempoBU, fit.numerator, fit.denominator, fit.endTempoBU});
    said << "Bars " << store.displayBar(region->fromBar) << "\u2013" << store.displayBar(through) << ": " << fit.label
         << "\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

// Chooses a reader by the score's extension, hands the parsed structure to takeScoreIn, then lists
// the warnings and whatever is still to be written into the score.
int runSync(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli sync FILE.velvane SCORE [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"output"}, {});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 2) return fail(false, usage);
    if (auto refused = outputOverInput(p.args.option("output"), {p.args.positional[1]})) return fail(false, *refused);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    const std::string& scorePath = p.args.positional[1];
    const std::string ext = lowerExtension(scorePath);
    std::optional<std::string> xml;
    ImportResult read;
    // The .mscz file is passed on as raw bytes. The span only views the text held by bytes, so
    // parsing has to happen inside this block.
    if (ext == ".mscz") {
        const FileText bytes = readWholeFile(scorePath, SCORE_LIMIT);
        if (!bytes.text) return fail(false, bytes.error);
        read = parseMsczStructure(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.text->data()), bytes.text->size()));
    } else {
        const FileText text = readWholeFile(scorePath, SCORE_LIMIT);
        if (!text.text) return fail(false, text.error);
        if (ext == ".mscx") {
            read = parseMscxStructure(*text.text);
        } else {
            // Any extension other than .mscz and .mscx is tried as MusicXML, and a file that is
            // something else fails at the check below. Only this branch keeps the source text for
            // takeScoreIn; for the MuseScore formats xml stays empty.
            read = parseMusicXmlStructure(*text.text);
            xml = *text.text;
        }
    }
    if (!read.ok()) return fail(false, "Couldn't read that score: " + read.error);
    const ScoreSyncResult result =
        takeScoreIn(store, std::filesystem::path(scorePath).filename().string(), *read.data, std::move(xml));
    // The window offers the warnings behind "(show)"; here they are printed, one a line.
    std::string notice = result.notice;
    if (notice.ends_with(" (show)")) notice.resize(notice.size() - std::string(" (show)").size());
    said << notice << "\n";
    for (const std::string& w : read.data->warnings) said << "  warning: " << w << "\n";
    // Asked for after takeScoreIn, so the items reflect the cue and score as they stand after the
    // sync.
    const std::vector<WriteInItem>& items = store.writeInItems();
    if (items.empty()) said << "Nothing to write in: the score matches the cue\n";
    for (const WriteInItem& item : items) said << "  " << item.text << "\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

int runRecut(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli recut FILE.velvane --from TC --frames N [--all-cues] [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"from", "frames", "output"}, {"all-cues"});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 1 || !p.args.option("from") || !p.args.option("frames")) return fail(false, usage);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    // The timecode is checked and converted at the open cue's rate, also when --all-cues is given.
    const TCParse from = parseAndValidateTC(*p.args.option("from"), store.cue().rate);
    if (!from.tc) return fail(false, "--from: " + from.reason);
    const std::string framesText = *p.args.option("frames"); // a copy: option() returns a temporary
    // The sign is split off so that parseCount sees only the digits: "-12" gives 12 and then -12,
    // while "+12" and "12" both give 12.
    const bool negative = !framesText.empty() && framesText[0] == '-';
    const bool positive = !framesText.empty() && framesText[0] == '+';
    const auto size = parseCount(negative || positive ? framesText.substr(1) : framesText);
    if (!size) return fail(false, "--frames must be a whole number of frames, got \"" + framesText + "\"");
    const std::int64_t delta = negative ? -static_cast<std::int64_t>(*size) : static_cast<std::int64_t>(*size);
    // Catches 0 as well as +0 and -0, so a move of nothing does not rewrite the project or rotate
    // its backups.
    if (delta == 0) return fail(false, "Set how many frames the picture moved (\u00b1)");
    said << store.recutRipple(tcToFrames(*from.tc, store.cue().rate), delta, p.args.has("all-cues")) << "\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

int runRespot(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli respot FILE.velvane LIST [--add-new] [--remove-missing] [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"output"}, {"add-new", "remove-missing"});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 2) return fail(false, usage);
    if (auto refused = outputOverInput(p.args.option("output"), {p.args.positional[1]})) return fail(false, *refused);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    const FileText list = readWholeFile(p.args.positional[1], LIST_LIMIT);
    if (!list.text) return fail(false, list.error);
    const SpottingRead read = readSpottingText(*list.text, store.cue().rate);
    const std::vector<SpottedHit>& entries = read.hits;
    // Ends the command before the comparison, so a file that yielded no timecodes cannot make the
    // cue's sync points look missing when --remove-missing is given.
    if (entries.empty()) return fail(false, "no timecodes found in " + p.args.positional[1]);
    reportUnreadLines(read.unread);
    // The comparison is worked out in full first and applied in one step. Names it finds ambiguous
    // are reported ahead of the counts.
    const RespotDiff diff = respotDiff(store.cue(), entries, store.cue().rate);
    for (const std::string& name : diff.ambiguous) said << "  ambiguous, left alone: " << name << "\n";
    const RespotCounts n =
        store.applyRespotDiff(diff, RespotOptions{p.args.has("add-new"), p.args.has("remove-missing")});
    // The moved count is printed even when it is 0, the others only when they are not: "Respotted:
    // 3 moved, 1 added. Check the landings".
    std::string text = "Respotted: " + std::to_string(n.moved) + " moved";
    if (n.added != 0) text += ", " + std::to_string(n.added) + " added";
    if (n.removed != 0) text += ", " + std::to_string(n.removed) + " removed";
    said << text << ". Check the landings\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

int runConform(const std::vector<std::string>& words) {
    std::ostringstream said;
    constexpr const char* usage = "usage: velvane-cli conform FILE.velvane OLD NEW [-o OUT]";
    const ArgsParse p = parseArgs(withOutputOption(words), {"output"}, {});
    if (!p.error.empty()) return fail(false, p.error + "\n" + usage);
    if (p.args.positional.size() != 3) return fail(false, usage);
    if (auto refused = outputOverInput(p.args.option("output"), {p.args.positional[1], p.args.positional[2]}))
        return fail(false, *refused);
    OpenedProject opened = openProject(p.args.positional[0]);
    if (!opened.store) return fail(false, opened.error);
    CueStore& store = *opened.store;

    const RateKey rate = store.cue().rate;
    std::vector<ChangeEvent> lists[2];
    for (int i = 0; i < 2; ++i) {
        // Positional 0 is the project, so i = 0 reads OLD and i = 1 reads NEW.
        const std::string& path = p.args.positional[static_cast<std::size_t>(i) + 1];
        const FileText text = readWholeFile(path, LIST_LIMIT);
        if (!text.text) return fail(false, text.error);
        const SpottingRead read = readSpottingText(*text.text, rate);
        // Events are compared in seconds, so each timecode goes to a frame count and then to time:
        // frame 48 at 24 frames per second becomes 2 s. Both lists use the open cue's rate.
        for (const SpottedHit& e : read.hits)
            lists[i].push_back(
                ChangeEvent{framesToSeconds(static_cast<double>(tcToFrames(e.tc, rate)), rate), e.label});
        reportUnreadLines(read.unread);
        if (lists[i].empty()) return fail(false, "no timecodes found in " + path);
    }
    // The order of the arguments carries the direction: the old list comes first, and swapping
    // them would describe the change from the new picture back to the old one.
    const int moved = store.applyChangeList(changeListShifts(lists[0], lists[1]));
    said << "Conformed to the change list: " << moved << (moved == 1 ? " sync point" : " sync points")
         << " moved across all cues\n";
    return finish(store, p.args.positional[0], p.args.option("output"), said.str());
}

} // namespace velvane::cli
