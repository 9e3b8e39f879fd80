#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing. Idempotent:
# when all are present it touches nothing and needs no network. When another
# apt-get or dpkg holds the package lock (an update running in the
# background), it says so and waits for it, up to 10 minutes.
# Usage: scripts/apt-install.sh PACKAGE...
#        scripts/apt-install.sh --update   (only apt-get update, waiting the same way)
set -euo pipefail

lock_wait=600
apt_opts=(-q -o "DPkg::Lock::Timeout=$lock_wait")

# The locks apt-get and dpkg hold while they run (fcntl locks, as lslocks lists them).
apt_locked() { lslocks -n -o PATH 2>/dev/null | grep -qE '^/var/lib/(dpkg/lock|apt/lists/lock)'; }

wait_for_apt() {
  local waited=0
  while apt_locked; do
    if [ "$waited" -eq 0 ]; then
      echo "apt-install: another apt-get or dpkg is running (it holds the package lock); waiting for it to finish, up to $((lock_wait / 60)) minutes" >&2
    fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "apt-install: the package lock is still held after $((lock_wait / 60)) minutes; run this again when the other apt-get or dpkg is done" >&2
      exit 1
    fi
    sleep 3
    waited=$((waited + 3))
  done
  [ "$waited" -gt 0 ] && echo "apt-install: the package lock is free again after ${waited} s" >&2
  return 0
}

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

if [ "${1:-}" = --update ]; then
  wait_for_apt
  "${sudo_cmd[@]}" apt-get update "${apt_opts[@]}"
  exit 0
fi

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
wait_for_apt
"${sudo_cmd[@]}" apt-get update "${apt_opts[@]}"
wait_for_apt
"${sudo_cmd[@]}" apt-get install -y "${apt_opts[@]}" --no-install-recommends "${missing[@]}"
