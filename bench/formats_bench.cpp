// Reading a large orchestral MusicXML file against a bare pugixml parse of the same text: the reader
// (parse, structure from the first part, every note of every part, tie merge) should cost no more
// than twice the parse alone.
//
// The score is made at start-up from the committed MuseScore export of the demo "Reunion": its part
// repeated as 24 instruments, each holding the demo's measures twice (46 bars of 24 staves, about 100 pages
// of full score).
#include "formats/marker_files.h"
#include "formats/musicxml_reader.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int INSTRUMENTS = 24;
constexpr int REPEATS = 2;

std::string makeOrchestralScore() {
    std::ifstream in(std::string(VELVANE_FIXTURES) + "/scores/Reunion.musicxml", std::ios::binary);
    const std::string demo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t partStart = demo.find("<part id=");
    const std::size_t partEnd = demo.rfind("</part>");
    const std::size_t measuresStart = demo.find("<measure", partStart);
    if (partStart == std::string::npos || partEnd == std::string::npos || measuresStart == std::string::npos) return {};
    const std::string measures = demo.substr(measuresStart, partEnd - measuresStart);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>";
    for (int p = 1; p <= INSTRUMENTS; ++p)
        out << "<score-part id=\"P" << p << "\"><part-name>Instrument " << p << "</part-name></score-part>";
    out << "</part-list>";
    for (int p = 1; p <= INSTRUMENTS; ++p) {
        out << "<part id=\"P" << p << "\">";
        for (int r = 0; r < REPEATS; ++r) out << measures;
        out << "</part>";
    }
    out << "</score-partwise>\n";
    return out.str();
}

const std::string& score() {
#if defined(__GLIBC__)
    // glibc hands freed memory back to the system between iterations and maps large blocks afresh, so
    // whichever benchmark runs first pays page faults the other does not. Keep the heap for both.
    static const bool heapKept = (mallopt(M_TRIM_THRESHOLD, 1 << 30), mallopt(M_MMAP_THRESHOLD, 1 << 30), true);
    (void)heapKept;
#endif
    static const std::string text = makeOrchestralScore();
    return text;
}

void BM_BarePugixmlParse(benchmark::State& state) {
    const std::string& text = score();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_ParseMusicXmlStructure(benchmark::State& state) {
    const std::string& text = score();
    std::size_t notes = 0;
    for (auto _ : state) {
        const velvane::ImportResult r = velvane::parseMusicXmlStructure(text);
        notes = r.ok() ? r.data->notes.size() : 0;
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = double(notes);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// 100,000 markers an editor's file may hold, one a line; half of them with a time that cannot be read, so
// the line count of every unread one is measured too. Reading them must stay well under a second.
std::string manyMarkers(bool fcpxml) {
    std::string text = fcpxml ? "<fcpxml version=\"1.9\"><library><event><project><sequence tcStart=\"0s\"><spine>"
                                "<gap offset=\"0s\" start=\"0s\">\n"
                              : "<xmeml version=\"4\"><sequence><rate><timebase>24</timebase></rate>\n";
    for (int i = 0; i < 100'000; ++i) {
        const std::string at = i % 2 ? "x" : std::to_string(i);
        text += fcpxml ? "<marker start=\"" + at + "/24s\" value=\"m\"/>\n"
                       : "<marker><name>m</name><in>" + at + "</in><out>-1</out></marker>\n";
    }
    return text + (fcpxml ? "</gap></spine></sequence></project></event></library></fcpxml>" : "</sequence></xmeml>");
}

void BM_ReadMarkerFile(benchmark::State& state) {
    const std::string text = manyMarkers(state.range(0) == 0);
    std::size_t read = 0;
    for (auto _ : state) {
        const auto markers = velvane::readMarkerFile(text, velvane::RateKey::R24);
        read = markers ? markers->hits.size() + markers->unread.size() : 0;
        benchmark::DoNotOptimize(read);
    }
    state.counters["markers"] = double(read);
}

BENCHMARK(BM_BarePugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMusicXmlStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMarkerFile)->Arg(0)->Arg(1)->ArgNames({"xmeml"})->Unit(benchmark::kMillisecond);

} // namespace
