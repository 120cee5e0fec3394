#!/usr/bin/env bash
# velvane-cli host / follow: results, raw bytes to a file, error texts with exit status 2.
set -u
cli=${1:?path to velvane-cli}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_DATA_HOME="$dir/data"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=8000:duration=2 "$dir/tone.wav" </dev/null || fail "ffmpeg"
out=$("$cli" host media_peaks "{\"path\":\"$dir/tone.wav\",\"buckets\":2000}"); status=$?
[ "$status" = 0 ] && [[ "$out" == *'"duration":2.0}' ]] || fail "media_peaks: $status $out"
"$cli" host media_pcm "{\"path\":\"$dir/tone.wav\"}" -o "$dir/tone.vlpc" || fail "media_pcm status"
[ "$(head -c 4 "$dir/tone.vlpc")" = VLPC ] && [ "$(stat -c %s "$dir/tone.vlpc")" = $((16 + 16000 * 2)) ] \
  || fail "media_pcm blob"
err=$("$cli" host write_file_bytes "{\"path\":\"$dir/x\",\"contents_b64\":\"QQ==\"}" 2>&1 >/dev/null); status=$?
[ "$status" = 2 ] && [[ "$err" == *contentsB64* ]] && [ ! -e "$dir/x" ] || fail "argument error: $status $err"
"$cli" host write_file_bytes "{\"path\":\"$dir/x\",\"contentsB64\":\"QQ==\"}" >/dev/null && [ "$(cat "$dir/x")" = A ] \
  || fail "write_file_bytes"
"$cli" host log_error '{"line":"from the cli"}' >/dev/null || fail "log_error"
out=$("$cli" host read_error_log)
[[ "$out" == *'] from the cli\n"' ]] || fail "read_error_log: $out"
err=$("$cli" host follow_command '{"cmd":"{\"command\":\"play\",\"bpm\":1e400}"}' 2>&1); status=$?
[ "$status" = 2 ] && [[ "$err" == "bad command json: "* ]] || fail "follow_command 1e400: $status $err"
err=$("$cli" host no_such_command 2>&1); [ $? = 2 ] || fail "unknown command: $err"
err=$("$cli" host media_pcm "{\"path\":\"$dir/none.wav\"}" 2>&1); status=$?
[ "$status" = 2 ] && [ "$err" = "No such file or directory" ] || fail "missing file: $status $err"
"$cli" follow --port notaport 2>/dev/null; [ $? = 2 ] || fail "follow bad port"

[ "$failures" = 0 ] && echo "host cli: all checks passed"
exit $((failures > 0))
