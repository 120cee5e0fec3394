#!/usr/bin/env bash
# Signs a release for the self-updater and writes the manifest the update service serves as
# /updates/latest.json. The private key never enters the repository: it comes from a file named on the
# command line or, failing that, from the environment variable VELVANE_SIGNING_KEY (the PEM text itself,
# as a CI secret would hold it).
#
#   scripts/sign-release.sh new-key FILE              make a new Ed25519 private key (PEM, mode 600)
#   scripts/sign-release.sh public-key [--key FILE]   print the public key to build with:
#                                                     cmake -DVELVANE_UPDATE_PUBLIC_KEY=...
#   scripts/sign-release.sh sign PACKAGE.tar.gz [--key FILE] [--url URL] [-o latest.json]
#                                                     sign the release tarball and write its manifest
#                                                     (stdout without -o); URL defaults to the package's
#                                                     file name, fetched beside the manifest
#
# The package must be a gzip tarball of a user-install tree whose velvane-tree.json names its version;
# that version goes into the manifest. Needs openssl 3 (Ed25519), tar, base64 and stat.
set -euo pipefail

die() {
  echo "sign-release: $*" >&2
  exit 2
}

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

command=${1:-}
[ -n "$command" ] || usage
shift

key_file=""
url=""
out=""
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    --key) key_file=${2:?--key needs a file}; shift 2 ;;
    --url) url=${2:?--url needs an address}; shift 2 ;;
    -o) out=${2:?-o needs a file}; shift 2 ;;
    -h | --help) usage ;;
    *) positional+=("$1"); shift ;;
  esac
done

# Runs openssl with the private key on file descriptor 3, from the file or the environment, so an
# environment-held key is never written to disk.
with_key() {
  if [ -n "$key_file" ]; then
    [ -r "$key_file" ] || die "can't read the key file $key_file"
    "$@" 3<"$key_file"
  elif [ -n "${VELVANE_SIGNING_KEY:-}" ]; then
    "$@" 3< <(printf '%s\n' "$VELVANE_SIGNING_KEY")
  else
    die "no key: give --key FILE or set VELVANE_SIGNING_KEY"
  fi
}

public_key() {
  # The DER public key of Ed25519 ends with the key's 32 raw bytes.
  with_key openssl pkey -in /dev/fd/3 -pubout -outform DER | tail -c 32 | base64 -w0
}

case $command in
  new-key)
    [ ${#positional[@]} -eq 1 ] || die "new-key needs one FILE"
    [ ! -e "${positional[0]}" ] || die "${positional[0]} exists; not overwriting a key"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "${positional[0]}")
    echo "wrote ${positional[0]}; keep it secret. Public key: $(key_file=${positional[0]} public_key)" >&2
    ;;
  public-key)
    [ ${#positional[@]} -eq 0 ] || die "public-key takes no file"
    public_key
    echo
    ;;
  sign)
    [ ${#positional[@]} -eq 1 ] || die "sign needs one PACKAGE.tar.gz"
    package=${positional[0]}
    [ -f "$package" ] || die "no package $package"
    marker=$(tar -xzOf "$package" --wildcards --no-wildcards-match-slash 'velvane-tree.json' '*/velvane-tree.json' \
      2>/dev/null | head -c 4096) || true
    version=$(printf '%s' "$marker" | sed -n 's/.*"version"[[:space:]]*:[[:space:]]*"\([0-9][0-9.]*\)".*/\1/p' | head -1)
    [[ "$version" =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || die "$package holds no velvane-tree.json with a version"
    [ -n "$url" ] || url=$(basename "$package")
    case $url in *[\"\\[:space:][:cntrl:]]*) die "the URL has characters a manifest can't carry" ;; esac
    size=$(stat -c %s "$package")
    signature=$(with_key openssl pkeyutl -sign -rawin -inkey /dev/fd/3 -in "$package" | base64 -w0)
    [ ${#signature} -eq 88 ] || die "openssl made no Ed25519 signature (is the key an Ed25519 key?)"
    manifest=$(printf '{\n  "app": "Velvane",\n  "version": "%s",\n  "package": "%s",\n  "size": %s,\n  "signature": "%s"\n}\n' \
      "$version" "$url" "$size" "$signature")
    if [ -n "$out" ]; then
      printf '%s\n' "$manifest" >"$out.tmp" && mv "$out.tmp" "$out"
      echo "signed $package (version $version, $size bytes) into $out" >&2
    else
      printf '%s\n' "$manifest"
    fi
    ;;
  *) usage ;;
esac
