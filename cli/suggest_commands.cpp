// velvane-cli suggest FILE --to HIT [--cue N] [--limit K] [--json]
// velvane-cli suggest FILE --from-bar B --from-sec S --to-sec T [--cue N] [--limit K] [--json]
// velvane-cli fit FILE --hits H1,H2[,...] [--cue N] [--json]
// velvane-cli fit FILE --from-bar B --from-sec S --at-secs T1,T2,... [--locked-bars L1,-,L3] [--cue N] [--json]

#include "args.h"
#include "commands.h"
#include "hit_lookup.h"
#include "output.h"
#include "project_io.h"

#include "timing-core/json_text.h"
#include "timing-core/numbers.h"
#include "timing-core/stretches.h"
#include "timing-core/suggest.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

using OJson = nlohmann::ordered_json;

// Suggestions asked for when the target is pinned, so that keeping only its bar leaves depth.
constexpr int PINNED_DEPTH = 500;
constexpr const char* NO_FIT =
    "No single tempo catches all of these. Try fewer sync points, or ones that are neighbors.";

// The text must be one complete finite number. from_chars stops at the first character it can't
// use, so the res.ptr test is what turns away "12.5s", and since it also reads "inf" and "nan",
// isfinite is needed to keep those out of the timing maths. Empty text fails through res.ec.
std::optional<double> parseSeconds(const std::string& text) {
    double v = 0;
    const auto* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Strips a leading minus before parseCount and puts it back afterwards, so "-12" is read as 12 and
// returned as -12. The bound of 1000000 is tested before the cast, which keeps the count within
// int. Zero and negative bars pass here; a caller that needs a bar from 1 must test for that
// itself, as both --from-bar checks do.
std::optional<int> parseBar(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const auto count = parseCount(negative ? text.substr(1) : text);
    if (!count || *count > 1000000) return std::nullopt;
    return negative ? -static_cast<int>(*count) : static_cast<int>(*count);
}

// ordered_json writes keys in the order they were added, so the order of these statements is the
// order in the output. Moving one changes what the user sees.
OJson suggestionJson(const Suggestion& s) {
    OJson j{{"numerator", s.numerator},
            {"denominator", s.denominator},
            {"bars", s.bars},
            {"landsBar", s.landsBar},
            {"kind", s.kind == SuggestionKind::Ramp ? "ramp" : "constant"},
            {"tempo", s.tempo}};
    // The end values are left out when absent rather than written as null, so a reader of the JSON
    // has to test whether the key is there.
    if (s.endTempo) j["endTempo"] = *s.endTempo;
    j["tempoBU"] = s.tempoBU;
    if (s.endTempoBU) j["endTempoBU"] = *s.endTempoBU;
    j["framesOff"] = s.framesOff;
    j["exactFramesOff"] = s.exactFramesOff;
    j["isWhole"] = s.isWhole;
    j["withinTolerance"] = s.withinTolerance;
    j["label"] = s.label;
    return j;
}

OJson regionJson(const RegionTarget& t) {
    OJson pins = OJson::array();
    // Writes one pin per hit time whatever the length of lockedBars, with null for an unpinned
    // hit. Three times and an empty lockedBars give [null,null,null], so the two arrays in the
    // output can be matched by index.
    for (std::size_t i = 0; i < t.hitSecs.size(); ++i)
        pins.push_back(i < t.lockedBars.size() && t.lockedBars[i] ? OJson(*t.lockedBars[i]) : OJson());
    return OJson{{"fromBar", t.fromBar}, {"fromSec", t.fromSec}, {"hitSecs", t.hitSecs}, {"lockedBars", pins}};
}

OJson fitJson(const RegionSuggestion& f) {
    OJson j{{"numerator", f.numerator}, {"denominator", f.denominator}, {"tempo", f.tempo}, {"tempoBU", f.tempoBU}};
    // Testing endTempo alone covers both fields, so a suggestion that sets endTempo must set
    // endTempoBU as well.
    if (f.endTempo) {
        j["endTempo"] = *f.endTempo;
        j["endTempoBU"] = *f.endTempoBU;
    }
    j["isWhole"] = f.isWhole;
    OJson hits = OJson::array();
    for (const RegionHitFit& h : f.perHit)
        hits.push_back(OJson{{"framesOff", h.framesOff},
                             {"exactFramesOff", h.exactFramesOff},
                             {"bar", h.bar},
                             {"beat", h.beat},
                             {"withinTolerance", h.withinTolerance}});
    j["perHit"] = std::move(hits);
    j["worstFramesOff"] = f.worstFramesOff;
    j["totalFramesOff"] = f.totalFramesOff;
    j["allWithinTolerance"] = f.allWithinTolerance;
    j["label"] = f.label;
    return j;
}

} // namespace

// Both ways of naming the stretch end in one SegmentTarget, so the search and the printing below
// are shared. A --to hit may also bring a pinned bar, which changes how the limit is applied.
int runSuggest(const std::vector<std::string>& words) {
    // Read from the raw words, before parsing, so that even a parse error is reported in the form
    // the user asked for.
    const bool json = wantsJson(words);
    constexpr const char* usage =
        "usage: velvane-cli suggest FILE.velvane --to HIT [--cue N] [--limit K] [--json]\n"
        "       velvane-cli suggest FILE.velvane --from-bar B --from-sec S --to-sec T [--cue N] [--limit K] [--json]";
    const ArgsParse p = parseArgs(words, {"to", "cue", "limit", "from-bar", "from-sec", "to-sec"}, {"json"});
    if (!p.error.empty()) return fail(json, p.error + "\n" + usage);
    if (p.args.positional.size() != 1) return fail(json, usage);
    const ProjectCue loaded = loadProjectCue(p.args.positional[0], p.args.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);
    const Cue& cue = loaded.cue();

    std::optional<int> limit;
    if (const auto l = p.args.option("limit")) {
        const auto n = parseCount(*l);
        // The upper bound keeps the later cast to int in range.
        if (!n || *n < 1 || *n > 100000) return fail(json, "--limit must be a whole number from 1, got \"" + *l + "\"");
        limit = static_cast<int>(*n);
    }
    SegmentTarget target;
    std::optional<int> pinBar;
    if (const auto toHit = p.args.option("to")) {
        // A single explicit option beside --to is enough to refuse the command, because the
        // stretch would then have two sources.
        if (p.args.option("from-bar") || p.args.option("from-sec") || p.args.option("to-sec"))
            return fail(json, std::string("give either --to HIT or an explicit stretch, not both\n") + usage);
        const HitLookup found = findHit(cue, *toHit);
        if (!found.hit) return fail(json, found.error);
        const CueReport report = reportCue(cue);
        const std::vector<Segment> segments = cueSegments(report);
        // Segments are matched by the id of the hit they end at, so the stretch begins where that
        // segment begins and not at the start of the cue.
        const auto seg = std::find_if(segments.begin(), segments.end(),
                                      [&](const Segment& s) { return s.toHitId == found.hit->id; });
        const TempoSegments tempo = compileCueTempo(cue);
        // Time spent in holds is taken off the end, so the search sees just the seconds that the
        // bars have to fill. A segment from 10 s to 20 s with 2 s of holds becomes a target of 10
        // s to 18 s, and that shortened end is also what gets printed.
        target = {seg->fromBar, seg->fromSec, seg->toSec - holdSecondsBetween(cue, tempo, seg->fromSec, seg->toSec)};
        // A hit without a lock leaves pinBar empty, and suggestions landing on different bars are
        // then all kept.
        if (found.hit->lock) pinBar = found.hit->lock->bar;
    } else {
        const auto bar = p.args.option("from-bar");
        const auto from = p.args.option("from-sec");
        const auto to = p.args.option("to-sec");
        if (!bar || !from || !to)
            return fail(json, std::string("give --to HIT, or all of --from-bar, --from-sec and --to-sec\n") + usage);
        const auto b = parseBar(*bar);
        const auto f = parseSeconds(*from);
        const auto t = parseSeconds(*to);
        // parseBar lets zero and negative numbers through, so the lower bound is tested here.
        if (!b || *b < 1) return fail(json, "--from-bar must be a bar number from 1, got \"" + *bar + "\"");
        if (!f) return fail(json, "--from-sec must be a number of seconds, got \"" + *from + "\"");
        if (!t) return fail(json, "--to-sec must be a number of seconds, got \"" + *to + "\"");
        target = {*b, *f, *t};
    }
    SuggestOptions options;
    // With a pin, the user's limit must not reach the search. With --limit 3 and a pin on bar 12,
    // the three suggestions returned might all land on other bars and the filter below would leave
    // nothing. The search is asked for PINNED_DEPTH instead, and the limit is applied after
    // filtering. With neither pin nor limit, the default in SuggestOptions stands.
    if (pinBar)
        options.limit = PINNED_DEPTH;
    else if (limit)
        options.limit = *limit;
    std::vector<Suggestion> list = suggestSegment(cue, target, options);
    if (pinBar) {
        // Filter first, then cut: resizing before the erase would spend the user's limit on
        // suggestions that are about to be dropped. The size test also keeps resize from growing a
        // list that is already shorter than the limit.
        std::erase_if(list, [&](const Suggestion& s) { return s.landsBar != *pinBar; });
        if (limit && list.size() > static_cast<std::size_t>(*limit)) list.resize(static_cast<std::size_t>(*limit));
    }
    if (json) {
        OJson out{{"stretch", {{"fromBar", target.fromBar}, {"fromSec", target.fromSec}, {"toSec", target.toSec}}}};
        OJson items = OJson::array();
        for (const Suggestion& s : list) items.push_back(suggestionJson(s));
        out["suggestions"] = std::move(items);
        std::cout << writeJsonText(out, -1) << "\n";
        return EXIT_OK;
    }
    std::cout << "stretch from bar " << target.fromBar << " (" << formatJsNumber(target.fromSec) << " s) to "
              << formatJsNumber(target.toSec) << " s" << (pinBar ? " · pinned to bar " + std::to_string(*pinBar) : "")
              << "\n";
    // Finding nothing is a valid answer, not a failure: the exit code stays EXIT_OK, and the JSON
    // form gives an empty suggestions array.
    if (list.empty()) std::cout << "no tempo in range lands this stretch on a downbeat\n";
    for (std::size_t i = 0; i < list.size(); ++i) std::cout << "  " << i + 1 << ". " << list[i].label << "\n";
    return EXIT_OK;
}

int runFit(const std::vector<std::string>& words) {
    const bool json = wantsJson(words);
    constexpr const char* usage =
        "usage: velvane-cli fit FILE.velvane --hits H1,H2[,...] [--cue N] [--json]\n"
        "       velvane-cli fit FILE.velvane --from-bar B --from-sec S --at-secs T1,T2,... [--locked-bars L1,-,L3] "
        "[--cue N] [--json]";
    const ArgsParse p = parseArgs(words, {"hits", "cue", "from-bar", "from-sec", "at-secs", "locked-bars"}, {"json"});
    if (!p.error.empty()) return fail(json, p.error + "\n" + usage);
    if (p.args.positional.size() != 1) return fail(json, usage);
    const ProjectCue loaded = loadProjectCue(p.args.positional[0], p.args.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);
    const Cue& cue = loaded.cue();

    RegionTarget target;
    // As in runSuggest, either named hits or explicit numbers fill one target. Here --locked-bars
    // also counts as part of the explicit form, since named hits go through regionTargetFor
    // instead.
    if (const auto hits = p.args.option("hits")) {
        if (p.args.option("from-bar") || p.args.option("from-sec") || p.args.option("at-secs") ||
            p.args.option("locked-bars"))
            return fail(json, std::string("give either --hits or an explicit region, not both\n") + usage);
        std::vector<std::string> ids;
        // Keys are resolved one at a time, and the first that findHit can't resolve ends the
        // command with its error.
        for (const std::string& key : splitCommas(*hits)) {
            const HitLookup found = findHit(cue, key);
            if (!found.hit) return fail(json, found.error);
            ids.push_back(found.hit->id);
        }
        const TempoSegments tempo = compileCueTempo(cue);
        const auto region = regionTargetFor(cue, tempo, reportCue(cue), ids);
        // An empty result means the ids did not give two different sync points, so repeating one
        // hit does not make a region.
        if (!region) return fail(json, "a region fit needs at least two different sync points");
        target = *region;
    } else {
        const auto bar = p.args.option("from-bar");
        const auto from = p.args.option("from-sec");
        const auto at = p.args.option("at-secs");
        if (!bar || !from || !at)
            return fail(json, std::string("give --hits, or all of --from-bar, --from-sec and --at-secs\n") + usage);
        const auto b = parseBar(*bar);
        const auto f = parseSeconds(*from);
        if (!b || *b < 1) return fail(json, "--from-bar must be a bar number from 1, got \"" + *bar + "\"");
        if (!f) return fail(json, "--from-sec must be a number of seconds, got \"" + *from + "\"");
        target.fromBar = *b;
        target.fromSec = *f;
        // Times are kept in the order given, because --locked-bars refers to them by position.
        for (const std::string& t : splitCommas(*at)) {
            const auto sec = parseSeconds(t);
            if (!sec) return fail(json, "--at-secs must list numbers of seconds, got \"" + t + "\"");
            target.hitSecs.push_back(*sec);
        }
        // Entries pair with --at-secs by index: times 10,20,30 with bars 5,-,9 pin the first hit
        // to bar 5 and the third to bar 9, and leave the second free. Without the option
        // lockedBars stays empty, which regionJson shows as nulls.
        if (const auto locked = p.args.option("locked-bars")) {
            for (const std::string& l : splitCommas(*locked)) {
                if (l == "-") {
                    target.lockedBars.push_back(std::nullopt);
                    continue;
                }
                // Unlike --from-bar, a pin has no lower bound here, so zero and negative bars are
                // accepted.
                const auto pin = parseBar(l);
                if (!pin) return fail(json, "--locked-bars must list bar numbers or -, got \"" + l + "\"");
                target.lockedBars.push_back(*pin);
            }
            // A shorter or longer list would leave it unclear which time a pin belongs to, so "-"
            // has to be written out for each free hit.
            if (target.lockedBars.size() != target.hitSecs.size())
                return fail(json, "--locked-bars must have one entry per time in --at-secs");
        }
    }
    const std::vector<RegionSuggestion> fits = suggestRegion(cue, target);
    if (json) {
        OJson out{{"region", regionJson(target)}};
        OJson items = OJson::array();
        for (const RegionSuggestion& f : fits) items.push_back(fitJson(f));
        out["fits"] = std::move(items);
        std::cout << writeJsonText(out, -1) << "\n";
        return EXIT_OK;
    }
    std::cout << "region from bar " << target.fromBar << " (" << formatJsNumber(target.fromSec) << " s), "
              << target.hitSecs.size() << " sync points\n";
    if (fits.empty()) std::cout << NO_FIT << "\n";
    for (std::size_t i = 0; i < fits.size(); ++i) {
        std::cout << "  " << i + 1 << ". " << fits[i].label << " · bars";
        // to_string supplies the minus sign but no plus, so the plus is added by hand: 3 prints as
        // "(+3f)", -2 as "(-2f)", and an exact hit shows its bar alone.
        for (const RegionHitFit& h : fits[i].perHit)
            std::cout << " " << h.bar
                      << (h.framesOff == 0 ? ""
                                           : (h.framesOff > 0 ? " (+" : " (") + std::to_string(h.framesOff) + "f)");
        std::cout << " · worst " << fits[i].worstFramesOff << "f\n";
    }
    return EXIT_OK;
}

} // namespace velvane::cli
