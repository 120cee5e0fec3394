/*
 * Hands raw bytes to one reader per function and drops the result, since only the reader's
 * behaviour on them matters. The marker and spotting readers also need a frame rate: they run once
 * for every rate, or in the OneRate forms once at a rate taken from the input.
 */
#include "formats/fuzz_entry.h"

#include "formats/marker_files.h"
#include "formats/midi_reader.h"
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "formats/spotting.h"

#include <string_view>

namespace velvane {

namespace {
std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The remainder keeps the index inside RATE_KEYS for any byte value. Empty input has no last byte,
// so it gets the first rate. The byte also stays part of the text.
RateKey rateOfLastByte(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? RATE_KEYS[0] : RATE_KEYS[data[size - 1] % RATE_KEYS.size()];
}
} // namespace

int fuzzMusicXml(const std::uint8_t* data, std::size_t size) {
    (void)parseMusicXmlStructure(asText(data, size));
    return 0;
}

int fuzzMscx(const std::uint8_t* data, std::size_t size) {
    (void)parseMscxStructure(asText(data, size));
    return 0;
}

int fuzzMscz(const std::uint8_t* data, std::size_t size) {
    (void)parseMsczStructure({data, size});
    return 0;
}

int fuzzMidi(const std::uint8_t* data, std::size_t size) {
    // Fixed meters keep a run repeatable: the same bytes always meet the same context.
    const std::vector<TimeSignature> meters{{1, 4, 4}, {3, 7, 8}};
    (void)parseMidiNotes({data, size}, meters, 4);
    return 0;
}

int fuzzSpotting(const std::uint8_t* data, std::size_t size) {
    for (RateKey rate : RATE_KEYS) (void)parseSpottingText(asText(data, size), rate);
    return 0;
}

int fuzzMarkerFile(const std::uint8_t* data, std::size_t size) {
    for (RateKey rate : RATE_KEYS) (void)readMarkerFile(asText(data, size), rate);
    return 0;
}

int fuzzSpottingOneRate(const std::uint8_t* data, std::size_t size) {
    (void)parseSpottingText(asText(data, size), rateOfLastByte(data, size));
    return 0;
}

int fuzzMarkerFileOneRate(const std::uint8_t* data, std::size_t size) {
    (void)readMarkerFile(asText(data, size), rateOfLastByte(data, size));
    return 0;
}

} // namespace velvane
