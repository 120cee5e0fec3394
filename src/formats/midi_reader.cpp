/*
 * Reads the notes of a Standard MIDI File and places them in bars and beats. parseMidiNotes checks
 * the header and steps from chunk to chunk by their stated lengths, and a TrackReader turns each
 * track's events into notes in ticks. Only then are ticks scaled to beats and laid over the given
 * meters; the file's own tempo and meter events are skipped. A damaged or cut track keeps the
 * notes finished before the break, and a file that yields no note at all gives nullopt.
 */
#include "formats/midi_reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace velvane {

namespace {

// Counted in file bytes before trimming; as UTF-8 the name can take up to twice as many.
constexpr std::size_t TRACK_NAME_MAX_BYTES = 40;
constexpr double MIN_LANE_BEATS = 0.05; // a one-tick note still shows on the lane

// Big-endian, as MIDI files store numbers. Neither this nor be16 checks bounds, so the caller
// makes sure the bytes are there. The casts come before the shifts to keep the top byte out of an
// int's sign bit.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

// The array has five places because a literal such as "MTrk" ends in a zero; only the four letters
// are compared. A tag that would run past the end is no match.
bool tagAt(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
    return at + 4 <= b.size() && std::equal(tag, tag + 4, b.begin() + std::ptrdiff_t(at));
}

// Times are in ticks from the track's start, and the length is above zero because read drops notes
// that end on their starting tick.
struct RawNote {
    std::uint64_t startTick;
    std::uint64_t lengthTicks;
    int key;
};

struct RawTrack {
    std::vector<RawNote> notes;
    std::string name;
};

// Reads one track's events within [pos, end). Stops quietly where the stream stops making sense: what
// was read before that point still counts.
class TrackReader {
  public:
    // The end must not lie beyond the bytes: every read is checked against end_ alone.
    // parseMidiNotes clamps it before the call.
    TrackReader(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t end)
        : b_(bytes), pos_(pos), end_(end) {}

    // Each round takes a delta time, a status and that status's data, and must leave pos_ exactly
    // on the next delta. Notes are stored when they end, so the list runs in order of endings, and
    // a note still held when reading stops is left out.
    RawTrack read() {
        RawTrack track;
        bool named = false;
        std::uint64_t tick = 0;
        // The last status byte, used again when an event opens with a data byte. After 90 3C 40,
        // the bytes 3C 00 following the next delta are another note on for key 3C, whose zero
        // velocity ends the note.
        std::optional<std::uint8_t> running;
        std::map<std::pair<int, int>, std::uint64_t> open; // (channel, key) -> start tick
        while (pos_ < end_) {
            const auto delta = varLength();
            if (!delta) break;
            // Added for each event, skipped kinds too, or all later notes would come early.
            tick += *delta;
            if (pos_ >= end_) break;
            std::uint8_t status = 0;
            // A set high bit marks a status byte. Otherwise the byte is already data, so pos_
            // stays on it.
            if (b_[pos_] & 0x80) {
                status = b_[pos_++];
            } else if (running) {
                status = *running;
            } else {
                break;
            }
            running = status;
            if (status == 0xFF) {
                if (pos_ >= end_) break;
                const std::uint8_t type = b_[pos_++];
                const auto length = varLength();
                if (!length) break;
                const std::size_t available = end_ - pos_;
                // Limited to what is left of the track, so a name cut off by the end is still
                // taken before the length check below stops the reading.
                const std::size_t dataLength = std::size_t(std::min<std::uint64_t>(*length, available));
                // The first name event counts, even when it trims to nothing.
                if (type == 0x03 && !named) {
                    named = true;
                    track.name = latin1Trimmed(pos_, std::min(dataLength, TRACK_NAME_MAX_BYTES));
                }
                if (*length > available) break;
                pos_ += dataLength;
            } else if (status == 0xF0 || status == 0xF7) {
                const auto length = varLength();
                if (!length || *length > end_ - pos_) break;
                pos_ += std::size_t(*length);
            } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
                if (end_ - pos_ < 2) break;
                const int key = b_[pos_];
                const int velocity = b_[pos_ + 1];
                pos_ += 2;
                // Keyed by channel as well, so the same key sounding on two channels makes two
                // separate notes.
                const std::pair<int, int> slot{status & 0x0F, key};
                // A note on with velocity 0 counts as a note off and goes to the branch below.
                if ((status & 0xF0) == 0x90 && velocity > 0) {
                    open.try_emplace(slot, tick); // a repeated note on keeps the first start
                } else if (const auto it = open.find(slot); it != open.end()) {
                    if (tick > it->second) track.notes.push_back(RawNote{it->second, tick - it->second, key});
                    open.erase(it);
                }
            } else if ((status & 0xF0) == 0xA0 || (status & 0xF0) == 0xB0 || (status & 0xF0) == 0xE0) {
                // These kinds carry two data bytes and the next branch's carry one; the values
                // don't matter here, but skipping the wrong number would lose the next event.
                if (end_ - pos_ < 2) break;
                pos_ += 2;
            } else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
                if (end_ - pos_ < 1) break;
                pos_ += 1;
            } else {
                break; // lost our place in the stream
            }
        }
        return track;
    }

  private:
    // At most four bytes of seven bits; none when the chunk ends inside it.
    std::optional<std::uint64_t> varLength() {
        // The high bit of each byte says another follows: 81 48 is 1 x 128 + 72 = 200. The fourth
        // byte ends the number whatever its high bit says.
        std::uint64_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= end_) return std::nullopt;
            const std::uint8_t byte = b_[pos_++];
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80)) return value;
        }
        return value;
    }

    // Single-byte characters (Latin-1), returned as UTF-8 and trimmed.
    std::string latin1Trimmed(std::size_t from, std::size_t count) const {
        // Trimmed while still one byte a character, so the no-break space A0 can be tested
        // directly.
        std::size_t first = from;
        std::size_t last = from + count;
        const auto space = [](std::uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; };
        while (first < last && space(b_[first])) ++first;
        while (last > first && space(b_[last - 1])) --last;
        std::string out;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint8_t c = b_[i];
            if (c < 0x80) {
                out += char(c);
            } else {
                // Latin-1 codes equal Unicode's first 256, so two bytes are enough: E9 becomes C3
                // A9.
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    std::span<const std::uint8_t> b_;
    std::size_t pos_;
    std::size_t end_;
};

} // namespace

// Gives nullopt for a missing or short header, for SMPTE time and when no track holds a note.
std::optional<MidiNotes> parseMidiNotes(std::span<const std::uint8_t> bytes, const std::vector<TimeSignature>& meters,
                                        int beatUnit) {
    // Fourteen bytes are the tag, the length and three 16-bit fields, which covers the fixed reads
    // up to the division at 12.
    if (bytes.size() < 14 || !tagAt(bytes, 0, "MThd")) return std::nullopt;
    const std::uint16_t division = be16(bytes, 12);
    if (division & 0x8000) return std::nullopt; // SMPTE time: mock-ups count in beats
    // A division of zero would make the scaling below divide by zero, so 480 stands in.
    const double ticksPerQuarter = division == 0 ? 480 : division;
    const int declaredTracks = be16(bytes, 10);
    // Follows the stated header length, so a longer header is stepped over. With the usual 6 the
    // first track is at 14. 64 bits keep a huge length from wrapping round.
    std::uint64_t pos = 8 + std::uint64_t(be32(bytes, 4));

    std::vector<RawTrack> tracks;
    // Ends at the declared count, at a chunk that is no track, or when fewer than eight bytes
    // remain for a chunk's tag and length.
    for (int t = 0; t < declaredTracks && pos + 8 <= bytes.size(); ++t) {
        if (!tagAt(bytes, std::size_t(pos), "MTrk")) break;
        const std::uint64_t length = be32(bytes, std::size_t(pos) + 4);
        const std::uint64_t dataStart = pos + 8;
        const std::uint64_t dataEnd = std::min<std::uint64_t>(dataStart + length, bytes.size());
        RawTrack track = TrackReader(bytes, std::size_t(dataStart), std::size_t(dataEnd)).read();
        // Tracks without notes, such as one holding only tempo, are dropped, so staff numbers and
        // the track count cover just those with notes.
        if (!track.notes.empty()) tracks.push_back(std::move(track));
        // Steps by the stated length, not by where the reader stopped, so a track that broke off
        // early does not hide the next. A length past the end finishes the loop.
        pos = dataStart + length;
    }
    if (tracks.empty()) return std::nullopt;

    const double unit = beatUnit > 0 ? beatUnit : 4;
    const std::vector<BarSegment> segments = barSegments(meters, unit);
    // MIDI division counts ticks to a quarter note. With beatUnit 8 and 480 ticks, a quarter is
    // 480 x 8 / 4 / 480 = 2 beats.
    const double beatsPerTick = unit / 4.0 / ticksPerQuarter;
    MidiNotes out;
    out.tracks = int(tracks.size());
    for (std::size_t staff = 0; staff < tracks.size(); ++staff) {
        const RawTrack& track = tracks[staff];
        for (const RawNote& raw : track.notes) {
            const BarBeat at = beatIndexToBarBeat(double(raw.startTick) * beatsPerTick, segments);
            ScoreNote n;
            n.bar = at.bar;
            // The beat within the bar counts from 1 and the offset from 0, so a note on the
            // downbeat has offset 0.
            n.offBeats = at.beat - 1;
            // Only the length is raised, the start stays: one tick at 480 to the beat is about
            // 0.002 beats and becomes 0.05.
            n.durBeats = std::max(MIN_LANE_BEATS, double(raw.lengthTicks) * beatsPerTick);
            n.midi = raw.key;
            n.staff = int(staff);
            if (!track.name.empty()) n.staffName = track.name;
            out.notes.push_back(std::move(n));
        }
    }
    return out;
}

} // namespace velvane
