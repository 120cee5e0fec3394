#pragma once
// One entry point per reader taking raw bytes, for fuzzers (libFuzzer's LLVMFuzzerTestOneInput can call
// these directly) and for the garbage-input tests. Each returns 0 and must never crash, hang or leak.

#include <cstddef>
#include <cstdint>

namespace velvane {

int fuzzMusicXml(const std::uint8_t* data, std::size_t size);
int fuzzMscx(const std::uint8_t* data, std::size_t size);
int fuzzMscz(const std::uint8_t* data, std::size_t size);
int fuzzMidi(const std::uint8_t* data, std::size_t size);
int fuzzSpotting(const std::uint8_t* data, std::size_t size);
int fuzzMarkerFile(const std::uint8_t* data, std::size_t size);
// The same two readers at one frame rate per input, picked by its last byte: a fuzzer then varies the rate as
// it varies the text, instead of paying for every rate on every input.
int fuzzSpottingOneRate(const std::uint8_t* data, std::size_t size);
int fuzzMarkerFileOneRate(const std::uint8_t* data, std::size_t size);

} // namespace velvane
