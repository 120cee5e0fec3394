// velvane-cli probe VIDEO [--json]
// velvane-cli frame VIDEO (--index N | --time SECONDS) -o OUT.png
// velvane-cli filmstrip VIDEO -o FOLDER

#include "args.h"
#include "commands.h"
#include "files.h"
#include "output.h"

#include "media/picture_decoder.h"
#include "media/picture_encode.h"
#include "media/picture_filmstrip.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

// Looks for the exact word --json before the words are parsed, so that a command line parseArgs
// rejects is still answered in the form the caller asked for.
bool jsonWanted(const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (w == "--json") return true;
    return false;
}

std::string openFailureText(const PictureOpenFailure& f) {
    return std::string(pictureOpenErrorName(f.kind)) + ": " + f.message;
}

// "-o" is the documented spelling; "--o" reads the same.
std::vector<std::string> spelledOut(const std::vector<std::string>& words) {
    std::vector<std::string> spelled;
    for (const auto& w : words) spelled.push_back(w == "-o" ? "--o" : w);
    return spelled;
}

// Six decimals whatever the size of the number: 1.5 gives "1.500000". runFilmstrip builds file
// names from this text, so another precision renames its output, and with fewer digits two close
// tiles could end up under one name.
std::string seconds(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

} // namespace

// Opens the video and prints what the decoder reports about it, as JSON or as rows of text; no
// frame is asked for.
int runProbe(const std::vector<std::string>& words) {
    const bool json = jsonWanted(words);
    const ArgsParse parsed = parseArgs(words, {}, {"json"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\nusage: velvane-cli probe VIDEO [--json]");
    if (parsed.args.positional.size() != 1) return fail(json, "usage: velvane-cli probe VIDEO [--json]");
    auto opened = PictureDecoder::open(parsed.args.positional[0]);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) return fail(json, openFailureText(*failure));
    // A reference into the decoder that opened owns, so opened has to stay alive until the last
    // line is printed.
    const PictureInfo& info = std::get<std::unique_ptr<PictureDecoder>>(opened)->info();
    // Kept as a fraction because a decimal loses the exact value: 24000 over 1001 prints as
    // "24000/1001", with 23.976 beside it in the text form.
    const std::string rate = std::to_string(info.frameRate.num) + "/" + std::to_string(info.frameRate.den);
    if (json) {
        // Starts as an array so that a video without sound gives "audio": [] and not null.
        nlohmann::ordered_json audio = nlohmann::ordered_json::array();
        for (const auto& a : info.audioStreams)
            audio.push_back({{"codec", a.codecName}, {"sampleRate", a.sampleRate}, {"channels", a.channels}});
        // ordered_json keeps the keys in the order written here. startTimecode is there in either
        // case, null when the video has none, so a reader can rely on the key.
        nlohmann::ordered_json out{{"ok", true},
                                   {"container", info.containerName},
                                   {"codec", info.codecName},
                                   {"width", info.displayWidth},
                                   {"height", info.displayHeight},
                                   {"codedWidth", info.codedWidth},
                                   {"codedHeight", info.codedHeight},
                                   {"frameRate", rate},
                                   {"fps", info.frameRate.fps()},
                                   {"duration", info.durationSeconds},
                                   {"frames", info.frameCount},
                                   {"audio", audio},
                                   {"startTimecode", info.startTimecode ? nlohmann::ordered_json(*info.startTimecode)
                                                                        : nlohmann::ordered_json(nullptr)}};
        std::cout << out.dump() << "\n";
        return EXIT_OK;
    }
    std::cout << "container      " << info.containerName << "\n"
              << "codec          " << info.codecName << "\n"
              << "size           " << info.displayWidth << "x" << info.displayHeight << "\n"
              << "frame rate     " << rate << " (" << info.frameRate.fps() << " fps)\n"
              << "duration       " << seconds(info.durationSeconds) << " s\n"
              << "frames         " << info.frameCount << "\n";
    for (const auto& a : info.audioStreams)
        std::cout << "audio          " << a.codecName << ", " << a.sampleRate << " Hz, " << a.channels << " ch\n";
    if (info.audioStreams.empty()) std::cout << "audio          none\n";
    std::cout << "start timecode " << info.startTimecode.value_or("none") << "\n";
    return EXIT_OK;
}

// Settles the arguments, opens the video, turns --index or --time into one frame index, decodes
// that frame and encodes it in memory. The output is written last, after each check has passed, so
// a refusal on the way leaves OUT.png as it was.
int runFrame(const std::vector<std::string>& words) {
    constexpr const char* usage = "usage: velvane-cli frame VIDEO (--index N | --time SECONDS) -o OUT.png";
    const ArgsParse parsed = parseArgs(spelledOut(words), {"index", "time", "o"}, {});
    if (!parsed.error.empty()) return fail(false, parsed.error + "\n" + usage);
    const Args& a = parsed.args;
    const auto out = a.option("o");
    // Comparing the two has_value results is true when both options are given and also when
    // neither is, so this one test demands exactly one of them.
    if (a.positional.size() != 1 || !out || a.option("index").has_value() == a.option("time").has_value())
        return fail(false, usage);
    // Comes before anything is opened or written: with one path for both, the PNG would replace
    // the video.
    if (sameFile(*out, a.positional[0])) return fail(false, std::string(OUTPUT_IS_INPUT) + ": " + *out);
    auto opened = PictureDecoder::open(a.positional[0]);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) return fail(false, openFailureText(*failure));
    PictureDecoder& decoder = *std::get<std::unique_ptr<PictureDecoder>>(opened);
    std::int64_t index = 0;
    if (const auto text = a.option("index")) {
        const auto n = parseCount(*text);
        if (!n) return fail(false, "--index needs a whole, non-negative frame index, got \"" + *text + "\"");
        index = static_cast<std::int64_t>(*n);
    } else {
        const std::string seconds = *a.option("time"); // a copy: strtod's end pointer points into it
        char* end = nullptr;
        const double t = std::strtod(seconds.c_str(), &end);
        // Three kinds of text are refused: no number at all ("abc", where end stays at the start),
        // something left over ("1.5s", where end stops at the s) and a value that is not at least
        // 0. The last is written as !(t >= 0) because t < 0 would let NaN through.
        if (end == seconds.c_str() || *end != '\0' || !(t >= 0))
            return fail(false, "--time needs non-negative seconds, got \"" + seconds + "\"");
        // The video's own rate turns the time into an index, which is why the decoder is opened
        // before --time is read.
        index = frameIndexAt(t, decoder.info().frameRate);
    }
    // One check for both options. Indexes count from 0, so a picture of 240 frames takes 0 to 239
    // and refuses 240.
    if (index >= decoder.info().frameCount)
        return fail(false, "the picture has " + std::to_string(decoder.info().frameCount) + " frames");
    const RgbFramePtr frame = decoder.frameAt(index);
    if (!frame) return fail(false, "frame " + std::to_string(index) + " could not be decoded");
    // The container may promise more frames than its data holds (a copy cut short): the last frame that
    // decodes is not the one asked for, so no picture is written under its number.
    if (const std::optional<std::int64_t> last = decoder.endOfData(); last && *last < index)
        return fail(false, "frame " + std::to_string(index) + " is past the end of the file's data: the last frame " +
                               "that decodes is " + std::to_string(*last));
    const auto png = encodeFramePng(*frame);
    if (!png) return fail(false, "frame " + std::to_string(index) + " could not be encoded as PNG");
    if (const std::string error = writeFileAtomically(*out, *png); !error.empty()) return fail(false, error);
    std::cout << "frame " << index << " -> " << *out << "\n";
    return EXIT_OK;
}

// Builds the whole strip first, then writes one JPEG per tile, named by its time in seconds. If a
// tile fails, the command stops with an error and the tiles written before it stay in the folder.
int runFilmstrip(const std::vector<std::string>& words) {
    constexpr const char* usage = "usage: velvane-cli filmstrip VIDEO -o FOLDER";
    const ArgsParse parsed = parseArgs(spelledOut(words), {"o"}, {});
    if (!parsed.error.empty()) return fail(false, parsed.error + "\n" + usage);
    const auto folder = parsed.args.option("o");
    if (parsed.args.positional.size() != 1 || !folder) return fail(false, usage);
    auto built = buildFilmstrip(parsed.args.positional[0]);
    if (auto* failure = std::get_if<PictureOpenFailure>(&built)) return fail(false, openFailureText(*failure));
    std::error_code ec;
    // Makes missing parent folders too; a folder that is already there is no error.
    std::filesystem::create_directories(*folder, ec);
    for (const FilmstripFrame& tile : std::get<std::vector<FilmstripFrame>>(built)) {
        const auto jpeg = encodeFrameJpeg(*tile.frame, 0.55);
        // A tile at 2.5 s becomes 2.500000.jpg. The names are not padded, so sorted as text
        // 10.000000.jpg comes before 2.500000.jpg.
        const std::filesystem::path path = std::filesystem::path(*folder) / (seconds(tile.t) + ".jpg");
        if (!jpeg) return fail(false, "the tile at " + seconds(tile.t) + " s could not be encoded as JPEG");
        if (const std::string error = writeFileAtomically(path.string(), *jpeg); !error.empty())
            return fail(false, error);
        std::cout << path.string() << "\n";
    }
    return EXIT_OK;
}

} // namespace velvane::cli
