#!/usr/bin/env bash
# Compiles every header of app/, platform/, server/ and host/ on its own, without the
# precompiled header, with the flags its library builds with (from the build folder's
# compile_commands.json). A header that only compiles because the precompiled header
# or an earlier include brought in what it uses fails here.
# Not part of CI (it costs minutes of compile time): run it after changing a header's
# includes, before a change that moves headers, and before a release.
#   bash scripts/check_headers.sh [build-folder] [parallel-jobs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${2:-2}
database=$build/compile_commands.json
if [ ! -f "$database" ]; then
    echo "No $database: configure the build folder first." >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compile command of one source of the area, without its precompiled header,
# output and input: one argument per line, as the shell reads the command.
flags_of() {
    local area=$1 line
    line=$(grep '"command":' "$database" | grep -m1 -- "-c $root/$area/[^ ]*\\.cpp\"" || true)
    if [ -z "$line" ]; then
        echo "No compile command for $area/ in $database" >&2
        return 1
    fi
    line=${line#*\"command\": \"}
    line=${line%\",}
    line=${line%\"}
    # JSON text to shell text (\" and \\), then the shell's own quoting.
    line=$(printf '%s' "$line" | sed -e 's/\\\(.\)/\1/g')
    eval "set -- $line"
    local skip=
    for arg in "$@"; do
        if [ -n "$skip" ]; then skip=; continue; fi
        case $arg in
            -include | -o | -c) skip=1 ;;
            -Winvalid-pch) ;;
            *) printf '%s\n' "$arg" ;;
        esac
    done
}

for area in app platform server host; do
    flags_of "$area" > "$work/$area.flags"
    (cd "$root" && find "$area" -name '*.h' | sort) > "$work/$area.headers"
done

check() {
    local work=$1 root=$2 header=$3 area=${3%%/*}
    local -a flags
    mapfile -t flags < "$work/$area.flags"
    if ! printf '#include "%s"\n' "$header" |
        (cd "$root" && "${flags[@]}" -fsyntax-only -x c++ - 2> "$work/${header//\//_}.log"); then
        echo "FAILED: $header"
        sed 's/^/    /' "$work/${header//\//_}.log" | head -20
        return 1
    fi
}
export -f check

status=0
cat "$work"/*.headers | xargs -P "$jobs" -I{} bash -c 'check "$0" "$1" "$2"' "$work" "$root" {} || status=1
total=$(cat "$work"/*.headers | wc -l)
if [ $status -eq 0 ]; then
    echo "All $total headers compile on their own."
else
    echo "Some of the $total headers do not compile on their own (above)." >&2
fi
exit $status
