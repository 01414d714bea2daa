#!/usr/bin/env bash
# with-secrets.sh CMD [ARGS...] -- runs CMD inside a private D-Bus session bus that has
# an unlocked Secret Service (gnome-keyring's secrets component) with throwaway keyring
# files, and sets MARLOX_TEST_SECRETS=1 there. Exits with CMD's status. The user's own
# keyring and session bus are never touched. The bus starts no service on demand: a
# request that needs a prompt (creating a default keyring, say) is refused at once rather
# than waiting on a prompter window nobody answers, and a keyring daemon that dies is not
# replaced by the user's own.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }
KEYRING_DIR=$(mktemp -d "${TMPDIR:-/tmp}/marlox-secrets.XXXXXX")
trap 'rm -rf "$KEYRING_DIR"' EXIT
mkdir -m 700 "$KEYRING_DIR/run"
cat > "$KEYRING_DIR/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$KEYRING_DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
export KEYRING_DIR KEYRING_PASSWORD=${KEYRING_PASSWORD:-test-keyring-pass}
rc=0
dbus-run-session --config-file="$KEYRING_DIR/bus.conf" -- bash -c '
  set -u
  # --unlock reads the password on stdin and, with no keyring yet, creates the default
  # collection unlocked. The XDG folders apply to the daemon only.
  printf %s "$KEYRING_PASSWORD" | XDG_DATA_HOME=$KEYRING_DIR XDG_RUNTIME_DIR=$KEYRING_DIR/run \
    gnome-keyring-daemon --foreground --unlock --components=secrets > "$KEYRING_DIR/daemon.log" 2>&1 &
  daemon=$!
  owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; }
  for _ in $(seq 200); do owned && break; kill -0 $daemon 2>/dev/null || break; sleep 0.05; done
  owned || { echo "with-secrets: the Secret Service did not start:" >&2; cat "$KEYRING_DIR/daemon.log" >&2; exit 70; }
  unset KEYRING_DIR KEYRING_PASSWORD
  export MARLOX_TEST_SECRETS=1
  "$@"; rc=$?
  kill $daemon 2>/dev/null; wait $daemon 2>/dev/null
  exit $rc
' with-secrets "$@" || rc=$?
exit $rc
