// velvane-cli: the headless front end. Music editors script it, and checks outside the test suite see
// the timing core through it, so its commands and output shapes stay stable once published.

#include "commands.h"
#include "host/app_identity.h"
#include "output.h"

#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The program picks one command function by the first command-line word, hands it the remaining
// words and returns its result as the exit status. Help and version requests are answered before
// the lookup, and an unknown word ends with the help text on standard error. The commands share no
// state here: each gets its own copy of its words. The help text and the command table are
// separate lists, so a new command has to be added to both to be runnable and documented.
constexpr const char* HELP = R"(velvane-cli: Velvane's headless front end

  velvane-cli --version                         the version, as the window's help card shows it
  velvane-cli tc TEXT --rate KEY [--json]       read and validate a timecode
  velvane-cli tc --frames N --rate KEY [--json] the timecode of an absolute frame count
  velvane-cli rates [--json]                    the frame-rate keys with their labels and hints
  velvane-cli example -o FILE.velvane           write the example chase cue as a one-cue project
  velvane-cli check FILE.velvane [--json]       read a project: its cues, sync points and load warnings
  velvane-cli report FILE.velvane [--cue N] [--json]
                                                where every sync point lands (N counts from 1;
                                                default: the open cue)
  velvane-cli suggest FILE.velvane --to HIT [--cue N] [--limit K] [--json]
  velvane-cli suggest FILE.velvane --from-bar B --from-sec S --to-sec T [--cue N] [--limit K] [--json]
                                                tempos and meters that land a stretch on a downbeat
  velvane-cli fit FILE.velvane --hits H1,H2[,...] [--cue N] [--json]
  velvane-cli fit FILE.velvane --from-bar B --from-sec S --at-secs T1,T2,... [--locked-bars L1,-,L3]
                  [--cue N] [--json]           one tempo (or ramp) that lands several sync points
  velvane-cli apply FILE.velvane --to HIT --option K [-o OUT]
                                                apply the K-th suggestion for the stretch to HIT
  velvane-cli fit-apply FILE.velvane --hits H1,H2,... --option K [-o OUT]
                                                apply the K-th region fit
  velvane-cli sync FILE.velvane SCORE [-o OUT]  take a score's meters and tempos into the open cue
  velvane-cli recut FILE.velvane --from TC --frames N [--all-cues] [-o OUT]
  velvane-cli respot FILE.velvane LIST [--add-new] [--remove-missing] [-o OUT]
  velvane-cli conform FILE.velvane OLD NEW [-o OUT]
                                                conform to a recut picture; without -o the
                                                project is saved in place with a backup
  velvane-cli host NAME [JSON-ARGS] [-o FILE]   run a host command; raw bytes go to FILE
  velvane-cli follow [--port 7391]              print MuseScore's playback reports until Ctrl-C
  velvane-cli probe VIDEO [--json]              container, codecs, size, exact frame rate, duration,
                                                frame count, audio streams, start timecode
  velvane-cli frame VIDEO (--index N | --time SECONDS) -o OUT.png
                                                the exact frame as a PNG
  velvane-cli filmstrip VIDEO -o FOLDER         the filmstrip tiles as JPEG files named by their time
  velvane-cli read-score FILE [--json]          a score's meters, tempos, marks, fermata bars and notes
                                                per staff (.mscz, .mscx, .musicxml, .xml)
  velvane-cli read-midi FILE [--meter 4/4] [--beat-unit 4] [--json]
                                                a MIDI mock-up's notes per track, placed on bars
  velvane-cli spotting FILE --rate KEY [--json] the sync points of a spotting list, marker export or EDL
                                                (also markers of Final Cut Pro XML, DaVinci
                                                Resolve marker EDLs and OpenTimelineIO)
  velvane-cli detect-cuts VIDEO [--rate KEY] [--json]
                                                candidate sync points at picture cuts: frame,
                                                timecode, confidence (0-1)
  velvane-cli detect-onsets MEDIA [--rate KEY] [--json]
                                                candidate sync points at sound onsets (impacts);
                                                --rate is needed when MEDIA has no picture
  velvane-cli export FILE.velvane --what WHAT [--cue N] [-o PATH] [--click-rate 44100|48000] [--ltc] [--json]
                                                one deliverable of a cue (WHAT: skeleton, midi, click,
                                                ltc, timing-sheet, hits-csv, measures-csv, master-html,
                                                master-csv); without -o its suggested name here;
                                                --ltc: click left, LTC right
  velvane-cli export-all FILE.velvane FOLDER [--click-rate 44100|48000] [--json]
                                                every cue's sheet, tempo map, score template,
                                                DAWproject and click track (and LTC track), then the
                                                master cue list
  velvane-cli mtc FILE.velvane --from TC --seconds S [--port NAME] [--midi auto|alsa|jack] [--cue N] [--json]
                                                send MIDI Time Code for a stretch of the cue (checking a
                                                studio's wiring): virtual port "Velvane MTC", or NAME

Rate keys: 24, 23.976, 25, 29.97nd, 29.97df, 30. Exit status 2 on bad input.
)";

} // namespace

// Runs at most one command per process. The checks go from no words, to help, to version, to the
// table, and each returns at once, so the lookup at the end can rely on there being a first word.
int main(int argc, char** argv) {
    using namespace velvane::cli;
    // Each entry has the same shape: it takes the words after the command name and returns an exit
    // status. Names match exactly, so "fit" and "fit-apply" are separate entries, and neither
    // "Fit" nor a shortened name is found.
    const std::map<std::string, std::function<int(const std::vector<std::string>&)>> commands{
        {"tc", runTc},
        {"rates", runRates},
        {"example", runExample},
        {"check", runCheck},
        {"report", runReport},
        {"suggest", runSuggest},
        {"fit", runFit},
        {"apply", runApply},
        {"fit-apply", runFitApply},
        {"sync", runSync},
        {"recut", runRecut},
        {"respot", runRespot},
        {"conform", runConform},
        {"host", runHost},
        {"follow", runFollow},
        {"probe", runProbe},
        {"frame", runFrame},
        {"filmstrip", runFilmstrip},
        {"export", runExport},
        {"export-all", runExportAll},
        {"read-score", runReadScore},
        {"read-midi", runReadMidi},
        {"spotting", runSpotting},
        {"detect-cuts", runDetectCuts},
        {"detect-onsets", runDetectOnsets},
        {"mtc", runMtc},
    };
    // The program's own name in argv[0] is left out, so words[0] is the command: "velvane-cli tc
    // --frames 48 --rate 24" gives tc, --frames, 48, --rate, 24.
    std::vector<std::string> words(argv + 1, argv + argc);
    // The empty test has to come first, because the other tests read words[0]. Help is recognised
    // only as the first word; in "tc --help" the flag goes to the tc command.
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << HELP;
        // A bare call and a request for help print the same text but differ in status: a script
        // that lost its arguments sees bad input, while someone asking for help sees success.
        return words.empty() ? EXIT_BAD_INPUT : EXIT_OK;
    }
    if (words[0] == "--version") {
        std::cout << velvane::versionLine() << "\n";
        return EXIT_OK;
    }
    // Looked up with find rather than the index operator, which does not compile on a const map
    // and would otherwise add an empty function for an unknown name.
    const auto it = commands.find(words[0]);
    if (it == commands.end()) {
        // This help goes to standard error, unlike the requested one above, so a script that reads
        // standard output does not take it for a result.
        std::cerr << "velvane-cli: unknown command \"" << words[0] << "\"\n" << HELP;
        return EXIT_BAD_INPUT;
    }
    try {
        // The command name is dropped before the call, so a command sees its own arguments from
        // index 0: "check a.velvane --json" passes a.velvane and --json.
        return it->second(std::vector<std::string>(words.begin() + 1, words.end()));
    } catch (const std::exception& e) {
        // Only a programming error reaches here; say so plainly rather than abort.
        std::cerr << "velvane-cli: internal error: " << e.what() << "\n";
        // Differs from the status 2 that the help text promises for bad input, so a script can
        // tell a failure inside the tool from a mistake in its arguments.
        return 70;
    }
}
