/*
 * Fits a cue to its picture's frame rate and start timecode. Whether the cue has sync points
 * decides the path: without them cueTakingPicture changes a copy directly, with them
 * pictureRateQuestion supplies a question instead. relabelAtRate does the conversion that keeps
 * positions on the picture.
 */
#include "model/picture_rate.h"

#include "timing-core/rates.h"

namespace velvane {
namespace {

std::string fpsWords(RateKey key) {
    // The two 29.97 rates share a number, so the words must tell them apart.
    if (key == RateKey::R29_97df) return "29.97 fps drop-frame";
    if (key == RateKey::R29_97nd) return "29.97 fps non-drop";
    return std::string(rateKeyText(key)) + " fps";
}

} // namespace

std::optional<Cue> cueTakingPicture(const Cue& cue, const PictureFacts& facts) {
    if (!cue.hits.empty()) return std::nullopt;
    Cue taken = cue;
    if (facts.rate) taken.rate = *facts.rate;
    // Checked against the rate just taken, so the order matters: a timecode can exist at one rate
    // and not at another.
    if (facts.start && validateTimecode(*facts.start, taken.rate).ok) {
        if (!taken.videoTC) taken.videoTC = facts.start;
        // A start equal to a new cue's counts as untouched; any other start is kept.
        if (taken.startTC == defaultCue().startTC) taken.startTC = *facts.start;
    }
    // A copy that came out identical is reported as no change.
    if (taken == cue) return std::nullopt;
    return taken;
}

Cue relabelAtRate(const Cue& cue, RateKey to) {
    if (cue.rate == to) return cue;
    const RateKey from = cue.rate;
    const Timecode anchor = cue.videoTC ? *cue.videoTC : cue.startTC;
    const std::int64_t anchorFrom = tcToFrames(anchor, from);
    const std::int64_t anchorTo = tcToFrames(anchor, to);
    const auto moved = [&](const Timecode& tc) {
        // The offset is signed, so a point before the anchor stays before it. The anchor itself
        // has offset 0 and keeps its label, which is why videoTC needs no conversion.
        const std::int64_t offset = tcToFrames(tc, from) - anchorFrom;
        return framesToTC(static_cast<double>(anchorTo + framesAtRate(offset, from, to)), to);
    };
    Cue out = cue;
    out.rate = to;
    out.startTC = moved(cue.startTC);
    if (cue.endTC) out.endTC = moved(*cue.endTC);
    for (HitPoint& h : out.hits) h.tc = moved(h.tc);
    return out;
}

std::optional<RateQuestion> pictureRateQuestion(const Cue& cue, const PictureFacts& facts) {
    if (cue.hits.empty() || !facts.rate || *facts.rate == cue.rate) return std::nullopt;
    const std::string picture = fpsWords(*facts.rate);
    const std::string counted = fpsWords(cue.rate);
    return RateQuestion{*facts.rate,
                        "This picture runs at " + picture + ", and this cue counts " + counted +
                            ": its timecodes drift from the picture's. Change the cue to " + picture +
                            "? Every sync point stays on the picture frame it was marked on.",
                        {"Change to " + picture, "Keep " + counted}};
}

} // namespace velvane
