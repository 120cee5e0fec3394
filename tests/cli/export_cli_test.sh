#!/usr/bin/env bash
# velvane-cli export / export-all, and the deliverables read back by the programs that consume them:
# ffprobe reads the click WAV (format, rate, length, broadcast-wave time reference), MuseScore 3 imports
# the score skeleton without errors and reads the MIDI tempo map's tempos, and mido (when installed)
# times every marker and downbeat of the tempo map.
set -u
# Debian's interpreter, which sees Debian's python3-mido, even where another python3 comes first in PATH.
[ -x /usr/bin/python3 ] && python3() { /usr/bin/python3 "$@"; }
cli=${1:?path to velvane-cli}
schemas=$(cd "$(dirname "$0")/../fixtures/dawproject" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
has() { case "$1" in *"$2"*) ;; *) fail "$3: lacks $2" ;; esac; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/xdg" HOME="$tmp/home"
mkdir -p "$tmp/xdg" "$tmp/home"; chmod 700 "$tmp/xdg"

# A cue with a ramp, a bent ramp, a 7/8 bar and a fermata; a label with a comma and non-ASCII letters.
cat > "$tmp/p.velvane" <<'JSON'
{"app":"Velvane","schema":3,"project":{"activeCue":0,"title":"","composer":"","cues":[{
 "cueNumber":"1m01","name":"Reel 1 / Chase","notes":"","rate":"24","startTC":"01:00:00:00",
 "timeSignatures":[{"startBar":1,"numerator":4,"denominator":4},{"startBar":3,"numerator":7,"denominator":8},
                   {"startBar":4,"numerator":4,"denominator":4}],
 "beatUnit":4,"toleranceFrames":2,
 "tempo":{"events":[{"startBar":1,"tempo":90,"ramp":true},{"startBar":3,"tempo":120,"ramp":false},
                    {"startBar":5,"tempo":120,"ramp":true,"bend":0.8},{"startBar":7,"tempo":80,"ramp":false}]},
 "holds":[{"bar":8,"beat":1,"seconds":2}],
 "hits":[{"id":"a","tc":"01:00:03:07","label":"Café, “door”","important":true},
         {"id":"b","tc":"01:00:09:12","label":"","important":false},
         {"id":"c","tc":"01:00:17:03","label":"impact","important":true}]}]}}
JSON
cd "$tmp"

out=$("$cli" export p.velvane --what midi) || fail "export midi exit $?"
[ "$out" = $'1m01_Reel_1_Chase-tempo.mid\nExported MIDI tempo track' ] || fail "export midi said: $out"
out=$("$cli" export p.velvane --what click --click-rate 44100 -o c44.wav --json)
has "$out" '"path":"c44.wav"' "click --json"
has "$out" '"notice":"Exported click track: 44.1 kHz, 2-bar count-off, timestamped to the cue (spot to TC in your DAW)"' "click --json"
for w in skeleton click timing-sheet hits-csv measures-csv master-html master-csv; do
  "$cli" export p.velvane --what "$w" >/dev/null || fail "export $w exit $?"
done
for f in 1m01_Reel_1_Chase-template.musicxml 1m01_Reel_1_Chase-click.wav 1m01_Reel_1_Chase-timing.html \
         1m01_Reel_1_Chase-hits.csv 1m01_Reel_1_Chase-measures.csv "master-cue-list cue list.html" \
         "master-cue-list cue list.csv"; do
  [ -s "$f" ] || fail "no $f"
done
grep -q '^01:00:03:07,"Café, “door”",yes,' 1m01_Reel_1_Chase-hits.csv || fail "hits csv: $(cat 1m01_Reel_1_Chase-hits.csv)"
"$cli" export p.velvane --what pdf >/dev/null 2>&1; [ $? = 2 ] || fail "unknown export"
"$cli" export p.velvane --what click --click-rate 96000 >/dev/null 2>&1; [ $? = 2 ] || fail "bad click rate"
"$cli" export p.velvane --what midi -o "$tmp/no/such/dir/x.mid" >/dev/null 2>&1; [ $? = 2 ] || fail "missing folder"

# DAWproject: a zip a plain unzip opens, whose project.xml and metadata.xml the published schemas accept, with
# the click inside; markers in each editor's format.
out=$("$cli" export p.velvane --what dawproject) || fail "export dawproject exit $?"
has "$out" "1m01_Reel_1_Chase.dawproject" "export dawproject"
has "$out" "bar 1 at SMPTE 01:00:00:00 (24 fps)" "export dawproject"
unzip -tq 1m01_Reel_1_Chase.dawproject >/dev/null || fail "unzip -t dawproject"
mkdir dp && (cd dp && unzip -q ../1m01_Reel_1_Chase.dawproject) || fail "unzip dawproject"
[ -s dp/audio/1m01_Reel_1_Chase-click.wav ] || fail "dawproject without its click"
if command -v xmllint >/dev/null; then
  xmllint --noout --schema "$schemas/Project.xsd" dp/project.xml 2>/dev/null || fail "project.xml against Project.xsd"
  xmllint --noout --schema "$schemas/MetaData.xsd" dp/metadata.xml 2>/dev/null || fail "metadata.xml against MetaData.xsd"
fi
for f in fcpxml:fcpxml xmeml:xml edl:edl otio:otio csv:csv; do
  out=$("$cli" export p.velvane --what markers --format "${f%%:*}") || fail "export markers ${f%%:*} exit $?"
  [ -s "1m01_Reel_1_Chase-markers.${f##*:}" ] || fail "no markers file for ${f%%:*}: $out"
done
xmllint --noout 1m01_Reel_1_Chase-markers.fcpxml 1m01_Reel_1_Chase-markers.xml 2>/dev/null || fail "marker XML not well-formed"
"$cli" export p.velvane --what markers >/dev/null 2>&1; [ $? = 2 ] || fail "markers without a format"
"$cli" export p.velvane --what markers --format aaf >/dev/null 2>&1; [ $? = 2 ] || fail "unknown marker format"
"$cli" export p.velvane --what midi --format csv >/dev/null 2>&1; [ $? = 2 ] || fail "--format with midi"

mkdir pkg
out=$("$cli" export-all p.velvane pkg) || fail "export-all exit $?"
has "$out" "Exported 7 files for 1 cue" "export-all"
[ "$(LC_ALL=C ls pkg | tr '\n' '|')" = "1m01_Reel_1_Chase-click.wav|1m01_Reel_1_Chase-ltc.wav|1m01_Reel_1_Chase-template.musicxml|1m01_Reel_1_Chase-tempo.mid|1m01_Reel_1_Chase-timing.html|1m01_Reel_1_Chase.dawproject|master cue list.html|" ] \
  || fail "package: $(ls pkg)"
unzip -tq pkg/1m01_Reel_1_Chase.dawproject >/dev/null || fail "unzip -t the package's dawproject"
"$cli" export-all p.velvane "$tmp/nowhere" >/dev/null 2>&1; [ $? = 2 ] || fail "export-all into a missing folder"

# ffprobe: mono 16-bit PCM at the chosen rate; the time reference is the cue's start minus the count-off, in
# samples. The count-off is two bars of bar 1's first beat: the ramp from 90 to 120 over 8 beats makes that
# beat last 16 ln(93.75/90) s.
probe=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration:format_tags=time_reference,comment \
        -of default=noprint_wrappers=1 1m01_Reel_1_Chase-click.wav)
has "$probe" "codec_name=pcm_s16le" "ffprobe"
has "$probe" "sample_rate=48000" "ffprobe"
has "$probe" "channels=1" "ffprobe"
has "$probe" "TAG:comment=Velvane click" "ffprobe"
countoff=$(python3 -c "import math; print(8 * 16 * math.log(93.75 / 90))")
has "$probe" "TAG:time_reference=$(python3 -c "print(round((3600 - $countoff) * 48000))")" "ffprobe time reference"
probe44=$(ffprobe -v error -show_entries stream=sample_rate:format_tags=time_reference -of default=noprint_wrappers=1 c44.wav)
has "$probe44" "sample_rate=44100" "ffprobe 44.1"
has "$probe44" "TAG:time_reference=$(python3 -c "print(round((3600 - $countoff) * 44100))")" "ffprobe 44.1 reference"

# The LTC track: alone (mono, the click file's length and time reference) and on the click's right channel.
out=$("$cli" export p.velvane --what ltc) || fail "export ltc exit $?"
# The count-off is 5.2257 s: the file's first sample lies in frame 18 of 00:59:54.
[ "$out" = $'1m01_Reel_1_Chase-ltc.wav\nExported LTC track: 48 kHz, 24 from 00:59:54:18 at its first sample (bar 1 at 01:00:00:00), lined up with the click track' ] \
  || fail "export ltc said: $out"
out=$("$cli" export p.velvane --what click --ltc -o stereo.wav) || fail "export click --ltc exit $?"
has "$out" "LTC on the right channel" "click --ltc"
ltcprobe=$(ffprobe -v error -show_entries stream=channels,duration:format_tags=time_reference -of default=noprint_wrappers=1 \
           1m01_Reel_1_Chase-ltc.wav)
has "$ltcprobe" "channels=1" "ffprobe ltc"
has "$ltcprobe" "TAG:time_reference=$(python3 -c "print(round((3600 - $countoff) * 48000))")" "ffprobe ltc reference"
stereoprobe=$(ffprobe -v error -show_entries stream=channels:format_tags=time_reference -of default=noprint_wrappers=1 stereo.wav)
has "$stereoprobe" "channels=2" "ffprobe click --ltc"
[ "$(wc -c < pkg/1m01_Reel_1_Chase-ltc.wav)" = "$(wc -c < 1m01_Reel_1_Chase-ltc.wav)" ] || fail "package ltc differs"
"$cli" export p.velvane --what midi --ltc >/dev/null 2>&1; [ $? = 2 ] || fail "--ltc with midi"

# MuseScore 3 imports the skeleton without an error; the score has our bars, meters, tempos and marks.
log=$(timeout 120 mscore3 -o skel.mscx 1m01_Reel_1_Chase-template.musicxml 2>&1) || fail "mscore3 skeleton exit $?"
case "$log" in *rror*) fail "mscore3 reported: $log" ;; esac
python3 - 1m01_Reel_1_Chase-template.musicxml skel.mscx <<'PY' || fail "skeleton in MuseScore"
import sys, xml.etree.ElementTree as ET
ours, theirs = ET.parse(sys.argv[1]).getroot(), ET.parse(sys.argv[2]).getroot()
staff = theirs.find("./Score/Staff")
measures = staff.findall("Measure")
want = len(ours.findall("./part/measure"))
assert len(measures) == want, (len(measures), want)
sigs = [(i + 1, m.findtext(".//TimeSig/sigN"), m.findtext(".//TimeSig/sigD")) for i, m in enumerate(measures) if m.find(".//TimeSig") is not None]
assert sigs == [(1, "4", "4"), (3, "7", "8"), (4, "4", "4")], sigs
# The marks the page shows, as they read; the blank texts are the tempos that play the ramps and the hold.
import re
text = lambda t: "".join(t.find("text").itertext())
shown = lambda t: text(t).strip("\u200b \u00a0") != ""
tempos = [(i + 1, float(re.search(r"=\s*([0-9.]+)", text(t)).group(1))) for i, m in enumerate(measures)
          for t in m.iter("Tempo") if shown(t)]
assert tempos == [(1, 90.0), (3, 120.0), (5, 120.0), (7, 80.0)], tempos
played = sorted({i + 1 for i, m in enumerate(measures) for t in m.iter("Tempo") if not shown(t)})
assert played == [1, 2, 5, 6, 8], played
marks = [(i + 1, "".join(r.find("text").itertext())) for i, m in enumerate(measures) for r in m.iter("RehearsalMark")]
assert [t for _, t in marks] == ["Café, “door”", "sync point", "impact"], marks
PY

# MuseScore 3 builds no bars from a file without notes, so the tempo map is paired with a track of one note
# per beat (a format-1 copy: our track unchanged) before import; MuseScore must then show our tempos.
python3 - 1m01_Reel_1_Chase-tempo.mid paired.mid <<'PY' || fail "pairing the MIDI file"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"MThd" and struct.unpack(">HHH", data[8:14]) == (0, 1, 480)
ours = data[14:]
notes = bytearray()
for _ in range(40):
    notes += bytes([0x00, 0x90, 60, 80, 0x83, 0x60, 0x80, 60, 0])  # a quarter note on middle C
notes += b"\x00\xff\x2f\x00"
open(sys.argv[2], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480) + ours + b"MTrk" + struct.pack(">I", len(notes)) + notes)
PY
log=$(timeout 120 mscore3 -o paired.musicxml paired.mid 2>&1) || fail "mscore3 midi exit $?"
python3 - 1m01_Reel_1_Chase-tempo.mid paired.musicxml <<'PY' || fail "tempo map in MuseScore"
import sys, struct, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
i, tick, steps = 22, 0, []
def vlq():
    global i
    v = 0
    while True:
        b = data[i]; i += 1; v = (v << 7) | (b & 0x7F)
        if not b & 0x80: return v
while i < len(data):
    tick += vlq(); assert data[i] == 0xFF; kind = data[i + 1]; i += 2; n = vlq()
    if kind == 0x51: steps.append((tick, 60e6 / int.from_bytes(data[i:i + 3], "big")))
    i += n
root = ET.parse(sys.argv[2]).getroot()
theirs = [float(s.get("tempo")) for s in root.iter("sound") if s.get("tempo")]
# Ramps give one step per beat and MuseScore keeps each (rounded to whole beats per minute, and not always
# in order within a bar): the same tempos, over the 40 beats of notes.
want = [bpm for t, bpm in steps if t < 40 * 480]
assert len(theirs) == len(want), (theirs, want)
for a, b in zip(sorted(want), sorted(theirs)):
    assert abs(a - b) <= 0.51, (sorted(want), sorted(theirs))
meters = [(m.get("number"), t.findtext("beats"), t.findtext("beat-type")) for m in root.iter("measure") for t in m.iter("time")]
assert meters == [("1", "4", "4"), ("3", "7", "8"), ("4", "4", "4")], meters
PY

# mido, an independent MIDI reader: every marker at its hit's time, every downbeat at the report's time.
if python3 -c "import mido" 2>/dev/null; then
  "$cli" report p.velvane --json > report.json
  python3 - 1m01_Reel_1_Chase-tempo.mid report.json <<'PY' || fail "tempo map read by mido"
import json, sys, mido
report = json.load(open(sys.argv[2]))
midi = mido.MidiFile(sys.argv[1])
tempo, seconds, tick, markers, ticks_at = 500000, 0.0, 0, [], []
events = []
for msg in midi.tracks[0]:
    tick += msg.time
    events.append((tick, msg))
def time_at(target):
    t, last, tempo = 0.0, 0, 500000
    for tk, msg in events:
        if tk > target: break
        t += (tk - last) * tempo / 480 / 1e6; last = tk
        if msg.type == "set_tempo": tempo = msg.tempo
    return t + (target - last) * tempo / 480 / 1e6
marks = [(tk, msg.text) for tk, msg in events if msg.type == "marker"]
# Bar 1 at the cue's start timecode: 01:00:00:00 at 24 fps, before anything with a time.
offsets = [(tk, msg) for tk, msg in events if msg.type == "smpte_offset"]
assert len(offsets) == 1 and offsets[0][0] == 0, offsets
o = offsets[0][1]
assert (o.frame_rate, o.hours, o.minutes, o.seconds, o.frames) == (24, 1, 0, 0, 0), o
hits = [h for h in report["hits"] if h["relSeconds"] >= 0]
assert len(marks) == len(hits), (marks, hits)
for (tk, _), h in zip(marks, hits):
    assert abs(time_at(tk) - h["relSeconds"]) < 1e-3, (tk, h)
# Bars 1-2 of 4/4, bar 3 of 7/8 (1680 ticks), 4/4 from bar 4: through the bent ramp and the fermata.
def downbeat_tick(bar):
    return {1: 0, 2: 1920, 3: 3840, 4: 5520}.get(bar, 5520 + (bar - 4) * 1920)
for d in report["downbeats"]:
    assert abs(time_at(downbeat_tick(d["bar"])) - d["timeSec"]) < 1e-3, d
PY
else
  echo "note: python3-mido not installed; the mido check did not run"
fi

[ $failures = 0 ] && echo "export CLI: all checks passed"
exit $((failures > 0))
