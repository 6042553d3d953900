#!/usr/bin/env bash
# Runs the README's test command in a minimal Debian root made fresh from the same
# release and package sources as this machine, so a missing install step shows here
# instead of being hidden by what this machine already has.
#
#   sudo bash scripts/fresh_root_check.sh [--keep] [--root DIR] [--command "bash scripts/run.sh --help"]
#
# Needs root and debootstrap. The repository's committed HEAD is cloned into the root;
# uncommitted changes are not part of the check.
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
root=""
command="bash scripts/test.sh"
while (($#)); do
  case "$1" in
    --keep) keep=1 ;;
    --root) root="$2"; shift ;;
    --command) command="$2"; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

[ "$(id -u)" -eq 0 ] || { echo "needs root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap

. /etc/os-release
codename="${VERSION_CODENAME:?this machine does not name its Debian release}"

# The first archive address this machine's apt uses for its release.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror=$(awk -v rel="$codename" '
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel) { print uri; exit } }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk -v rel="$codename" '$1 == "deb" && $3 == rel { print $2; exit }' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "no Debian archive for $codename in this machine's apt sources" >&2; exit 2; }

root="${root:-$(mktemp -d /tmp/kestrova-root.XXXXXX)}"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if ((keep == 0)); then rm -rf --one-file-system "$root"; else echo "root kept in $root"; fi
}
trap cleanup EXIT

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== making a minimal $codename root in $root"
  debootstrap --variant=minbase "$codename" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
fi
# mktemp made the folder for its owner only; as "/" it must let every user in (the
# tests run PostgreSQL as an unprivileged user).
chmod 755 "$root"
# The same package sources as this machine (release, updates and security).
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"

rm -rf "$root/src"
git clone -q --no-local . "$root/src"

for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$m"
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done

echo "== running '$command' in the fresh root"
start=$(date +%s)
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 \
  /bin/bash -c "cd /src && $command" || status=$?
echo "== '$command' ended with status $status after $(($(date +%s) - start)) s"
exit "$status"
