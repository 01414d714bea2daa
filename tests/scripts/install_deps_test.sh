#!/usr/bin/env bash
# Runs scripts/install-deps.sh against fake package tools on PATH and checks what it
# decides and what it leaves behind: which packages each mode asks for, the policy file
# that holds services back during the install, and the boot start of what it installed.
set -uo pipefail
SCRIPT=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir "$WORK/bin"
# dpkg-query: package status and the package list come from $WORK/installed.
cat > "$WORK/bin/dpkg-query" <<'SH'
#!/bin/sh
case "$2" in
  *Status*) shift 2; for p in "$@"; do grep -qx "$p" "$FAKE/installed" && printf '%s\tinstall ok installed\n' "$p"; done ;;
  *) cat "$FAKE/installed" ;;
esac
SH
# dpkg -L: every package ships one system unit named after it.
cat > "$WORK/bin/dpkg" <<'SH'
#!/bin/sh
echo "/lib/systemd/system/$2.service"
SH
# apt-get install: records whether the policy file held services back, installs the
# packages plus a dependency, and fails afterwards when asked to.
cat > "$WORK/bin/apt-get" <<'SH'
#!/bin/sh
[ "$1" = update ] && exit 0
[ -e "$POLICY_RC_D" ] && echo yes > "$FAKE/policy-during" || echo no > "$FAKE/policy-during"
for a in "$@"; do case "$a" in -*|install) ;; *) echo "$a" >> "$FAKE/installed"; echo "$a" >> "$FAKE/asked" ;; esac; done
echo pulled-in-dependency >> "$FAKE/installed"
[ -z "${FAKE_APT_FAIL:-}" ] || exit 100
SH
cat > "$WORK/bin/systemctl" <<'SH'
#!/bin/sh
case "$1" in
  is-enabled) echo enabled ;;
  disable) echo "$3" >> "$FAKE/disabled" ;;
esac
SH
for tool in node npm; do printf '#!/bin/sh\n' > "$WORK/bin/$tool"; done
# sudo: what a normal user's run goes through; the real one would reset PATH and leave
# the fakes behind.
printf '#!/bin/sh\nexec "$@"\n' > "$WORK/bin/sudo"
chmod +x "$WORK/bin"/*

# run NAME [ARGS...]: a fresh fake machine with only 'preinstalled-server' on it.
run() {
  export FAKE=$WORK/$1; shift
  mkdir -p "$FAKE"; echo preinstalled-server > "$FAKE/installed"
  : > "$FAKE/asked"; : > "$FAKE/disabled"
  PATH=$WORK/bin:$PATH POLICY_RC_D=$FAKE/policy-rc.d "$SCRIPT" "$@" > "$FAKE/out" 2>&1
}

# Which packages each mode asks for.
run dry-build --dry-run
grep -qw qt6-base-dev "$FAKE/out" || fail "build mode does not ask for the build packages"
grep -qw gnome-keyring "$FAKE/out" || fail "build mode does not ask for the Secret Service that saves passwords"
for client in postgresql-client mariadb-client; do
  grep -qE "(^| )$client( |$)" "$FAKE/out" || fail "build mode does not ask for $client, whose tools Back Up and Restore run"
done
for server in postgresql-15 mariadb-server openssh-server nodejs; do
  grep -qw "$server" "$FAKE/out" && fail "build mode installs the server package $server"
done
run dry-test --dry-run --test
for server in postgresql-15 mariadb-server openssh-server gnome-keyring; do
  grep -qw "$server" "$FAKE/out" || fail "--test does not install $server"
done
[ -s "$FAKE/asked" ] && fail "--dry-run ran apt-get"

# A successful install: policy in place during it and gone after; every newly installed
# package (dependencies too) loses its boot start, the one already there keeps it.
run ok --test || fail "install failed: $(cat "$FAKE/out")"
[ "$(cat "$FAKE/policy-during")" = yes ] || fail "services were not held back during the install"
[ -e "$FAKE/policy-rc.d" ] && fail "the policy file it created remained"
grep -qx postgresql-15.service "$FAKE/disabled" || fail "the installed server's unit stays enabled"
grep -qx pulled-in-dependency.service "$FAKE/disabled" || fail "a dependency's unit stays enabled"
grep -qx preinstalled-server.service "$FAKE/disabled" && fail "a unit that was there before was disabled"

# A failing install cleans up the same way.
FAKE_APT_FAIL=1 run failing --test && fail "a failed apt-get reported success"
[ -e "$FAKE/policy-rc.d" ] && fail "the policy file remained after a failed install"
grep -qx openssh-server.service "$FAKE/disabled" || fail "a failed install left a unit enabled"

# A policy file that was there before is the owner's: kept as it was.
export FAKE=$WORK/owned; mkdir -p "$FAKE"; echo 'exit 0' > "$FAKE/policy-rc.d"
echo preinstalled-server > "$FAKE/installed"; : > "$FAKE/asked"
PATH=$WORK/bin:$PATH POLICY_RC_D=$FAKE/policy-rc.d "$SCRIPT" > "$FAKE/out" 2>&1 || fail "install failed"
[ "$(cat "$FAKE/policy-rc.d" 2>/dev/null)" = 'exit 0' ] || fail "an existing policy file was changed or removed"

# Nothing missing: nothing runs.
export FAKE=$WORK/complete; mkdir -p "$FAKE"; : > "$FAKE/asked"
"$SCRIPT" --dry-run >/dev/null
PATH=$WORK/bin:$PATH POLICY_RC_D=$FAKE/policy-rc.d bash -c '
  "$0" --dry-run --test | sed "s/^install: //" | tr " " "\n" >> "$FAKE/installed"; true' "$SCRIPT"
PATH=$WORK/bin:$PATH POLICY_RC_D=$FAKE/policy-rc.d "$SCRIPT" --test > /dev/null 2>&1 || fail "complete machine failed"
[ -s "$FAKE/asked" ] && fail "apt-get ran with every package present"

[ "$failures" = 0 ] && echo "install-deps: all checks passed"
exit $((failures > 0))
