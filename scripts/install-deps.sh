#!/usr/bin/env bash
# install-deps.sh [--test] [--fuzz] [--dry-run]
# Installs the Debian packages Tovarin needs and leaves the machine otherwise as it was.
#   (no option)  what building and running the program needs (`make run`)
#   --test       also the servers and clients of the test services (`make test`, `make bench`)
#   --fuzz       also the clang toolchain with libFuzzer (`make fuzz`)
#   --dry-run    prints the packages it would install and changes nothing
# Idempotent: when every package is present it does nothing. No service starts during the
# install (a refusing /usr/sbin/policy-rc.d is put in place when there is none, and removed
# again afterwards, also on failure), and the system units of every package it installed
# are disabled, so no server of the test set starts at the next boot.
set -euo pipefail

# Overridable so that the script's own test can run it without touching the system.
POLICY_RC_D=${POLICY_RC_D:-/usr/sbin/policy-rc.d}

build_pkgs=(
  cmake g++ make ninja-build pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev qcoro-qt6-dev
  libgtest-dev libgmock-dev
  libpq-dev libmariadb-dev libsqlite3-dev libmongoc-dev libbson-dev libsecret-1-dev libssl-dev libplist-dev
  xvfb xauth
  breeze-icon-theme
  # The Secret Service that saved passwords go to; the desktop session starts it.
  gnome-keyring
  # The engines' own clients that Back Up and Restore run (pg_dump, pg_restore, psql,
  # mariadb-dump, mariadb).
  postgresql-client mariadb-client
)
test_pkgs=(
  postgresql-15 postgresql-client-15 mariadb-server
  openssh-server openssh-client openssl
  libsecret-tools dbus-daemon dbus-bin
  sqlite3 iproute2
  xdotool imagemagick openbox x11-utils
  desktop-file-utils appstream
  iso-codes
)
fuzz_pkgs=(clang libclang-rt-14-dev)

with_test=0 with_fuzz=0 dry_run=0
for arg in "$@"; do
  case "$arg" in
    --test) with_test=1 ;;
    --fuzz) with_fuzz=1 ;;
    --dry-run) dry_run=1 ;;
    *) echo "usage: $0 [--test] [--fuzz] [--dry-run]" >&2; exit 2 ;;
  esac
done

wanted=("${build_pkgs[@]}")
((with_test)) && wanted+=("${test_pkgs[@]}")
((with_fuzz)) && wanted+=("${fuzz_pkgs[@]}")

# One query for all of them: the names of those that are fully installed.
present=" $(dpkg-query -W -f='${Package}\t${Status}\n' "${wanted[@]}" 2>/dev/null \
  | awk -F'\t' '$2 == "install ok installed" { printf "%s ", $1 }' || true)"
missing=()
for p in "${wanted[@]}"; do [[ "$present" == *" $p "* ]] || missing+=("$p"); done
# Node may come from another repository than Debian's; only its commands matter.
if ((with_test)) && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  missing+=(nodejs npm)
fi

if ((dry_run)); then
  echo "install: ${missing[*]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)

all_packages() { dpkg-query -W -f='${Package}\n' | sort; }

# The boot-time starters a package ships: systemd units, or init scripts where the
# machine has no systemd.
package_units() {
  dpkg -L "$1" 2>/dev/null | grep -E '^(/usr)?/lib/systemd/system/[^/]+\.(service|socket|timer)$' \
    | xargs -r -n1 basename || true
}
package_init_scripts() {
  dpkg -L "$1" 2>/dev/null | grep -E '^/etc/init\.d/[^/]+$' | xargs -r -n1 basename || true
}

# Boot start of what this install brought in is switched off; what was there before
# (the user's own servers) is left alone.
disable_boot_start() {
  local pkg unit
  for pkg in "$@"; do
    if command -v systemctl >/dev/null; then
      for unit in $(package_units "$pkg"); do
        if [ "$(systemctl is-enabled "$unit" 2>/dev/null || true)" = enabled ]; then
          echo "[install] disabling boot start of $unit" >&2
          "${sudo[@]}" systemctl disable --quiet "$unit" || true
        fi
      done
    else
      for unit in $(package_init_scripts "$pkg"); do
        "${sudo[@]}" update-rc.d "$unit" disable >/dev/null 2>&1 || true
      done
    fi
  done
}

# Runs on every way out, a failed install included: packages that did get installed
# lose their boot start, and the policy file goes if this script made it.
created_policy=0 before=
cleanup() {
  if [ -n "$before" ]; then
    local new_packages
    mapfile -t new_packages < <(comm -13 <(echo "$before") <(all_packages))
    disable_boot_start "${new_packages[@]}"
  fi
  if ((created_policy)); then "${sudo[@]}" rm -f "$POLICY_RC_D"; fi
}
trap cleanup EXIT
if [ ! -e "$POLICY_RC_D" ]; then
  created_policy=1
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$POLICY_RC_D" >/dev/null
  "${sudo[@]}" chmod 755 "$POLICY_RC_D"
fi

before=$(all_packages)
echo "[install] installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
