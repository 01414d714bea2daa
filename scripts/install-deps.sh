#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tovarin need.
# Idempotent: when every package is present it does nothing. It never starts a
# system service (a policy-rc.d that refuses is put in place first when missing).
set -euo pipefail

build_pkgs=(
  cmake g++ make ninja-build pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev qcoro-qt6-dev
  libgtest-dev libgmock-dev
  libpq-dev libmariadb-dev libsqlite3-dev libmongoc-dev libbson-dev libsecret-1-dev libssl-dev
  xvfb xauth
)
service_pkgs=(
  postgresql-15 postgresql-client-15 mariadb-server mariadb-client
  openssh-server openssh-client openssl
  gnome-keyring libsecret-tools dbus-daemon dbus-bin
  sqlite3 iproute2
)

# --fuzz: the clang toolchain with libFuzzer for `make fuzz`.
fuzz_pkgs=()
[ "${1:-}" = --fuzz ] && fuzz_pkgs=(clang libclang-rt-14-dev)

missing=()
for p in "${build_pkgs[@]}" "${service_pkgs[@]}" "${fuzz_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
# Node may come from another repository than Debian's; only its commands matter.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
  "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
fi
echo "[install] installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
