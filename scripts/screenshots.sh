#!/usr/bin/env bash
# screenshots.sh -- the screenshot tour: starts the real tovarin once per entry of the
# table below, on a private X server under a real window manager (openbox, so sheets and
# dialogs get their frames, placement and focus as users see them), and saves what the
# screen shows as $BUILD_DIR/screenshots/<name>.png. For people to look at, not a test.
#
# As each entry ends, the program runs its layout check on the windows it shows (texts cut,
# widgets clipped or overlapping, sheets that scroll, missing or faint symbols, markup read
# from plain text); the tour collects the findings in $BUILD_DIR/screenshots/layout.txt,
# one line per problem prefixed with the entry's name, and ends with "layout: N problems".
#
# Each entry gets fresh XDG and HOME folders, which the fixture helper fills (saved
# connections to the test servers, selection, tabs, history, saved queries, secrets in a
# private Secret Service). The fixture may also leave, in that home, program.env (lines
# NAME=VALUE for the program's environment) and helpers.pid (processes it started for the
# entry, such as a scripted model server, stopped when the entry ends). The program runs
# with the Fusion style, en_US and a fixed screen; xdotool drives it; a failed entry fails
# the script. ONLY=REGEX shoots the entries whose names match.
#
# An entry whose name ends in "-dark" runs on a desktop with a dark palette (a KDE
# colour scheme in its config folder, which Qt's own desktop support reads);
# PALETTE=dark shoots every chosen entry that way, as <name>-dark.png.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
OUT=$BUILD_DIR/screenshots
SCREEN=${SCREEN:-1440x900}

# ---- the tour: one line per entry
# name                 | scenario   | window size | steps after the wait (see act below) | seconds to wait
ENTRIES='
welcome-empty          | empty      | 1280x820    |                     | 2
welcome                | saved      | 1280x820    |                     | 2
overlay-countdown      | countdown  | 1280x820    |                     | 1
overlay-connecting     | connecting | 1280x820    |                     | 5
overlay-failed         | failed     | 1280x820    |                     | 6
overlay-host-key       | host-key   | 1280x820    |                     | 9
workspace              | workspace  | 1280x820    |                     | 6
no-open-tabs           | no-tabs    | 1280x820    |                     | 6
narrow-window          | workspace  | 900x600     |                     | 6
menu-file              | workspace  | 1280x820    | alt+f               | 6
menu-edit              | workspace  | 1280x820    | alt+e               | 6
menu-view              | workspace  | 1280x820    | alt+v               | 6
menu-query             | workspace  | 1280x820    | alt+q               | 6
menu-connection        | workspace  | 1280x820    | alt+c               | 6
menu-help              | workspace  | 1280x820    | alt+h               | 6
query-idle             | query sqlite books     | 1280x820 |                                 | 6
query-results          | query sqlite books     | 1280x820 | ctrl+Return                     | 6
query-running          | query postgres sleep   | 1280x820 | ctrl+Return wait:2              | 6
query-completion       | query sqlite empty     | 1280x820 | type:SELECT~title~FROM~bo ctrl+space | 6
query-error            | query sqlite error     | 1280x820 | ctrl+Return                     | 6
query-parameters       | query sqlite parameters | 1280x820 | ctrl+Return                    | 6
query-confirm-delete   | query sqlite delete    | 1280x820 | ctrl+Return                     | 6
query-save             | query sqlite books     | 1280x820 | ctrl+s                          | 6
query-find             | query sqlite books     | 1280x820 | ctrl+f type:books               | 6
query-pad              | pad                    | 1280x820 |                                 | 6
query-pad-narrow       | pad                    | 900x600  |                                 | 6
results-script-error   | query sqlite script    | 1280x820 | ctrl+r                          | 6
results-statement-done | query sqlite update    | 1280x820 | ctrl+Return                     | 6
results-context-menu   | query sqlite all-books | 1280x820 | ctrl+Return wait:1 rclick:640,450 | 6
results-chart          | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 | 6
rail                   | rail                   | 1280x820 |                                 | 2
rail-search-no-match   | rail                   | 1280x820 | click:130,94 type:zzz           | 2
sidebar-postgres       | postgres-schema        | 1280x820 |                                 | 7
sidebar-mysql-no-database | mysql-no-database   | 1280x820 | Escape                          | 7
schema-tree-menu       | postgres-schema        | 1280x820 | rclick:300,191                  | 7
drop-confirmation      | postgres-schema        | 1280x820 | rclick:300,191 Up Return        | 7
rename-prompt          | postgres-schema        | 1280x820 | rclick:300,191 Up Up Up Return  | 7
connection-picker      | rail                   | 1280x820 | ctrl+o                          | 2
database-picker        | mysql-no-database      | 1280x820 |                                 | 7
editor-sqlite          | editor sqlite          | 1280x820 | alt+c Up Return                 | 2
editor-postgres        | editor postgres        | 1280x820 | alt+c Up Return                 | 2
editor-mysql           | editor mysql           | 1280x820 | alt+c Up Return                 | 2
editor-mongo           | editor mongo           | 1280x820 | alt+c Up Return                 | 2
editor-ssh-agent       | editor-ssh agent       | 1280x820 | alt+c Up Return wait:1 wheel:425,470 | 2
editor-ssh-key         | editor-ssh keyFile     | 1280x820 | alt+c Up Return wait:1 wheel:425,470 | 2
editor-ssh-password    | editor-ssh password    | 1280x820 | alt+c Up Return wait:1 wheel:425,470 | 2
editor-test-ok         | editor sqlite          | 1280x820 | alt+c Up Return wait:1 wclick:60,-22 wait:2 | 2
editor-test-failed     | failed                 | 1280x820 | alt+c Up Return wait:1 wclick:60,-22 wait:2 | 2
editor-test-unknown-key | editor-ssh keyFile    | 1280x820 | alt+c Up Return wait:1 wclick:60,-22 wait:4 wheel:425,470 | 2
backup-with-tool       | backup     | 1280x820    | rclick:86,172 Down Down Down Down Down Down Down Return wait:1 space wait:1 Return wait:1 click:893,546 wait:3 | 8
backup-missing-tool    | backup-mongo | 1280x820  | rclick:86,128 Down Down Down Down Down Down Down Return wait:1 | 8
restore-confirmed-log  | restore    | 1280x820    | rclick:86,172 Down Down Down Down Down Down Down Down Return wait:1 space wait:1 type:orders.sql Return wait:1 click:343,280 click:887,544 wait:3 | 8
inspector-row-edits    | inspector-customers | 1280x820 | click:620,299 wait:1 click:1078,403 ctrl+a type:brook.chen@example.org click:1078,549 ctrl+a type:Call~first click:1078,330 wait:1 | 7
inspector-search-empty | inspector-customers | 1280x820 | click:620,299 wait:1 click:1130,180 type:zzz | 7
inspector-cell-json    | inspector-customers | 1280x820 | click:620,299 wait:1 click:1078,476 click:1198,139 wait:1 click:1068,247 | 7
inspector-cell-null    | inspector-customers | 1280x820 | click:620,299 wait:1 click:1078,549 click:1198,139 wait:1 | 7
inspector-several-rows | inspector-customers | 1280x820 | click:620,299 shift+Down shift+Down wait:1 | 7
inspector-ai           | inspector-customers | 1280x820 | click:1238,71 wait:1 | 7
picker-results         | inspector-orders    | 1280x820 | click:540,299 Right Return wait:1 click:680,299 wait:2 | 7
picker-error           | inspector-returns   | 1280x820 | click:620,299 wait:1 Return wait:1 click:648,299 wait:2 | 9
connection-import-locked     | connection-import | 1280x820 | alt+f Down Down Down Return wait:1 space wait:1 type:work.tableplusconnection Return wait:2 click:587,445 | 3
connection-import-candidates | connection-import | 1280x820 | alt+f Down Down Down Return wait:1 space wait:1 type:work.tableplusconnection Return wait:2 click:587,445 type:tour-export Return wait:3 | 3
connection-import-done       | connection-import | 1280x820 | alt+f Down Down Down Return wait:1 space wait:1 type:work.tableplusconnection Return wait:2 click:587,445 type:tour-export Return wait:3 Return wait:3 | 3
grid-cell-editor       | bookshop-table books   | 1280x820 | dclick:697,305 wait:1 ctrl+a type:The~Quiet~Harbour~(2nd~ed.) | 7
grid-staged-edits      | bookshop-table books   | 1280x820 | dclick:697,305 wait:1 ctrl+a type:The~Quiet~Harbour~(2nd~ed.) Return wait:1 dclick:902,349 wait:1 ctrl+a type:19.99 Return wait:1 click:562,393 Delete wait:1 | 7
chart-line             | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 click:640,415 wait:1 Down Return | 6
chart-area             | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 click:640,415 wait:1 Down Down Return | 6
chart-scatter          | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 click:640,415 wait:1 Down Down Down Return | 6
chart-pie              | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 click:640,415 wait:1 Down Down Down Down Return | 6
terminate-dialog       | activity-postgres      | 1280x820 | ctrl+alt+a wait:2 click:1242,801 | 6
saved                  | bottom-saved           | 1280x820 | click:821,699       | 6
saved-empty            | bottom-sqlite          | 1280x820 | click:821,699       | 6
export-sheet-idle      | bookshop-table books   | 1280x820 | click:937,217 Down Return wait:1 | 7
export-sheet-running   | data-export            | 1280x820 | click:937,217 Down Return wait:1 Return wait:1 Return wait:1 | 7
export-sheet-done      | bookshop-table books   | 1280x820 | click:937,217 Down Return wait:1 Return wait:1 Return wait:2 | 7
export-sheet-failed    | bookshop-table books   | 1280x820 | click:937,217 Down Return wait:1 Return wait:1 ctrl+a type:/proc/books.csv Return wait:2 | 7
import-sheet-mapping   | data-import            | 1280x820 | click:937,217 Up Return wait:1 wclick:61,60 wait:1 type:new_books.csv Return wait:2 | 7
import-sheet-new-table | data-import            | 1280x820 | click:937,217 Up Return wait:1 wclick:61,60 wait:1 type:new_books.csv Return wait:2 wclick:618,26 wait:1 | 7
import-sheet-progress  | data-import            | 1280x820 | click:937,217 Up Return wait:1 wclick:61,60 wait:1 type:many_books.csv Return wait:2 Return wait:1 | 7
import-sheet-error     | data-import            | 1280x820 | click:937,217 Up Return wait:1 wclick:61,60 wait:1 type:clashing_books.csv Return wait:2 Return wait:2 | 7
transfer-choosing      | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return | 7
transfer-not-connected | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return wait:1 Down Down | 7
transfer-running       | transfer-large         | 1280x820 | rclick:300,227 Up Up Up Up Up Return wait:1 Down Down Down Down wait:1 click:512,419 wait:2 Return wait:1 | 7
transfer-done          | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return wait:1 Down Down Down Down wait:1 click:512,419 wait:2 Return wait:3 | 7
workspace-dark         | workspace  | 1280x820    |                     | 6
query-results-dark     | query sqlite books     | 1280x820 | ctrl+Return                     | 6
grid-staged-edits-dark | bookshop-table books   | 1280x820 | dclick:697,305 wait:1 ctrl+a type:The~Quiet~Harbour~(2nd~ed.) Return wait:1 dclick:902,349 wait:1 ctrl+a type:19.99 Return wait:1 click:562,393 Delete wait:1 | 7
overlay-failed-dark    | failed     | 1280x820    |                     | 6
chart-pie-dark         | query sqlite chart     | 1280x820 | ctrl+Return wait:1 click:588,661 click:640,415 wait:1 Down Down Down Down Return | 6
settings-dark          | bottom-sqlite | 1280x820 | ctrl+comma          | 6
settings               | bottom-sqlite | 1280x820 | ctrl+comma          | 6
messages-empty         | bottom-sqlite | 1280x820 |                     | 1
messages               | bottom-error | 1280x820  | ctrl+Return         | 6
activity-postgres      | activity-postgres | 1280x820 | ctrl+alt+a      | 6
activity-sqlite        | bottom-sqlite | 1280x820 | ctrl+alt+a          | 6
history                | bottom-history | 1280x820 | ctrl+alt+y         | 6
table-data             | table data filter   | 1280x820 |                                 | 7
table-structure        | table structure     | 1280x820 |                                 | 7
table-indexes          | table indexes       | 1280x820 |                                 | 7
table-ddl              | table ddl           | 1280x820 |                                 | 7
table-mongo-filter     | table-mongo         | 1280x820 |                                 | 7
table-loading          | table-slow          | 1280x820 | click:543,215                   | 11
table-apply            | table data filter   | 1280x820 | click:1042,388 Return type:fragile Return click:891,410 Return ctrl+a type:7 Return ctrl+alt+s | 7
table-row-undo         | table data filter   | 1280x820 | click:1042,388 Return type:fragile Return ctrl+alt+s wait:1 Return wait:2 click:844,217 | 7
table-info             | table data filter   | 1280x820 | rclick:317,191 Down Down Down Down Down Down Return wait:2 | 7

plan-postgres          | query postgres report  | 1280x820 | ctrl+shift+e wait:2 | 6
plan-postgres-raw      | query postgres report  | 1280x820 | ctrl+shift+e wait:2 alt+r | 6
plan-sqlite            | query sqlite books     | 1280x820 | ctrl+shift+e wait:2 | 6
er-diagram             | library                | 1280x820 | click:529,157 Up Up Return wait:2 | 6
er-diagram-postgres    | postgres-schema        | 1280x820 | click:506,157 Up Up Return wait:2 | 7
designer-new           | postgres-schema        | 1280x820 | click:506,157 Down Return wait:2 click:913,124 type:invoices click:276,389 click:352,230 type:customer_id click:570,230 ctrl+a type:integer click:450,389 click:276,389 click:352,260 type:total click:570,260 ctrl+a type:numeric(10,2) click:715,260 click:849,260 type:0 | 7
designer-alter-error   | library                | 1280x820 | rclick:300,191 Up Up Up Up Return wait:2 click:352,261 ctrl+a type:birth_year click:276,389 click:352,291 type:country click:715,291 click:964,614 wait:2 | 6
assistant-unavailable  | assistant none books   | 1280x820 | ctrl+k wait:2                   | 6
assistant-conversation | assistant conversation books | 1280x820 | ctrl+k wait:1 click:1109,746 type:Which~authors~have~the~most~books? Return wait:4 | 6
assistant-streaming    | assistant explaining books | 1280x820 | ctrl+k wait:1 click:1149,668 wait:6 | 6
assistant-write-sql    | assistant write-sql books | 1280x820 | ctrl+k wait:1 click:1109,746 type:books~under~10~published~after~2015 click:1035,668 wait:3 | 6
assistant-fix-error    | assistant fix-error error | 1280x820 | ctrl+Return wait:1 ctrl+k wait:1 click:1230,668 wait:3 | 6
'

log() { printf '[screenshots] %s\n' "$*" >&2; }
die() { log "ERROR: $*"; exit 1; }

# Inside a private Secret Service, like the tests.
if [ -z "${MARLOX_TEST_SECRETS:-}" ]; then
  exec "$HERE/with-secrets.sh" "$0" "$@"
fi

for tool in Xvfb openbox xprop xdotool import; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh --test)"
done

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-3}" --target tovarin screenshot_fixture >/dev/null
TOVARIN=$BUILD_DIR/src/tovarin
FIXTURE=$BUILD_DIR/tests/screenshot_fixture

WORK=$(mktemp -d "${TMPDIR:-/tmp}/marlox-screenshots.XXXXXX")
pids=()
stop_helpers() { # stop_helpers HOME: ends what the fixture started for that entry
  local file=$1/helpers.pid p
  [ -s "$file" ] || return 0
  while read -r p; do kill "$p" 2>/dev/null || true; done <"$file"
  rm -f "$file"
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for home in "$WORK"/*/; do stop_helpers "$home"; done
  if [ -n "${started_services:-}" ]; then SERVICES_DIR=$SERVICES_DIR "$HERE/test-services.sh" stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The test services, unless the caller has a set running already. Their folder is not
# inside $WORK: that one is private to this user, and the servers run as postgres and as
# the ssh test account, who must reach their files.
if [ -z "${MARLOX_TEST_PG:-}" ]; then
  export SERVICES_DIR=${SERVICES_DIR:-$(mktemp -u "${TMPDIR:-/tmp}/marlox-screenshot-services.XXXXXX")}
  started_services=1
  services_env=$("$HERE/test-services.sh" start) || die "the test services did not start"
  # shellcheck disable=SC1090
  source "$services_env"
fi

# A private X server on the first free display.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${SCREEN}x24" -nolisten tcp -ardelay 5000 >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || die "Xvfb did not start"

# The window manager, with its stock configuration and no session manager. It is ready
# once it has claimed the screen with its supporting-window mark.
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || die "openbox did not start"

# A loopback port that accepts and never answers, for the connecting face.
"$FIXTURE" hold-port >"$WORK/held-port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$WORK/held-port" ] && break; sleep 0.1; done
HELD_PORT=$(cat "$WORK/held-port")

# The steps of an entry, in turn: a key ("ctrl+t"), "type:TEXT" (a "~" types a space),
# "click:X,Y", "dclick:X,Y" or "rclick:X,Y" (main window coordinates), "wclick:X,Y" (in
# the focused window, a sheet or dialog, wherever the window manager placed it; a
# negative X or Y counts from its right or bottom edge), "wheel:X,Y" (scrolls down
# there), "wait:SECONDS".
act() {
  local window=$1 step
  shift
  for step in "$@"; do
    case $step in
      type:*) xdotool type --delay 40 --window "$window" "$(echo "${step#type:}" | tr '~' ' ')" ;;
      click:* | rclick:*)
        local at=${step#*:} button=1
        [ "${step%%:*}" = rclick ] && button=3
        xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click "$button" ;;
      wclick:*)
        local spot=${step#*:} focused width height
        focused=$(xdotool getactivewindow)
        eval "$(xdotool getwindowgeometry --shell "$focused" | grep -E '^(WIDTH|HEIGHT)=')"
        local x=${spot%,*} y=${spot#*,}
        ((x < 0)) && x=$((WIDTH + x))
        ((y < 0)) && y=$((HEIGHT + y))
        xdotool mousemove --window "$focused" "$x" "$y" click 1 ;;
      dclick:*)
        local spot=${step#*:}
        xdotool mousemove --window "$window" "${spot%,*}" "${spot#*,}" click --repeat 2 --delay 80 1 ;;
      wheel:*) # forty notches down over that point
        local over=${step#*:}
        xdotool mousemove --window "$window" "${over%,*}" "${over#*,}" click --repeat 40 --delay 20 5 ;;
      wait:*) sleep "${step#wait:}" ;;
      *) xdotool key --clearmodifiers "$step" ;;
    esac
    sleep 0.15
  done
}

# A dark desktop colour scheme, in the format of KDE's kdeglobals. Qt takes the palette
# from it; the font stays the one of the plain X session.
dark_desktop() { # dark_desktop CONFIG_DIR
  cat >"$1/kdeglobals" <<'KDE'
[General]
font=Sans Serif,9,-1,5,50,0,0,0,0,0
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=27,30,32
BackgroundAlternate=35,38,41
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundVisited=155,89,182
[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177
KDE
}

# The program runs in US English. Where the system lacks that locale it is compiled for
# the tour, so that the tools the program starts (pg_dump's wrapper) do not print
# locale warnings into the logs the pictures show.
if ! locale -a 2>/dev/null | grep -qix 'en_US\.utf-\?8'; then
  mkdir -p "$WORK/locales"
  localedef -i en_US -f UTF-8 "$WORK/locales/en_US.UTF-8" 2>/dev/null && export LOCPATH=$WORK/locales
fi

mkdir -p "$OUT"
LAYOUT=$OUT/layout.txt
: >"$LAYOUT"
shoot() { # shoot NAME SCENARIO SIZE KEYS WAIT
  local name=$1 scenario=$2 size=$3 keys=$4 wait=$5 home=$WORK/$1 pid window desktop=()
  mkdir -p "$home/data" "$home/config"
  if [[ $name == *-dark ]]; then
    dark_desktop "$home/config"
    desktop=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5)
  fi
  # shellcheck disable=SC2206 # a scenario may take words of its own
  local args=($scenario)
  [ "$scenario" = connecting ] && args+=("$HELD_PORT")
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config "$FIXTURE" "${args[@]}" \
    || { log "$name: the fixture failed"; stop_helpers "$home"; return 1; }
  local environment=()
  [ -s "$home/program.env" ] && mapfile -t environment <"$home/program.env"

  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
    QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1 MARLOX_LAYOUT_REPORT="$home/layout.txt" \
    "${desktop[@]}" "${environment[@]}" \
    "$TOVARIN" >"$WORK/$name.log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name . 2>/dev/null | head -n1) \
    || { log "$name: no window"; kill -9 "$pid" 2>/dev/null; stop_helpers "$home"; return 1; }
  xdotool windowmove "$window" 0 0 windowsize "$window" "${size%x*}" "${size#*x}" windowactivate --sync "$window" 2>/dev/null || true
  sleep "$wait"
  if [ -n "$keys" ]; then
    act "$window" $keys
    sleep 1
  fi
  import -window root "$OUT/$name.png"
  # SIGTERM saves and ends it like a quit; a refusal cannot stop that.
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_helpers "$home"
  [ -f "$home/layout.txt" ] || { log "$name: no layout report"; return 1; }
  sed "s/^/$name: /" "$home/layout.txt" >>"$LAYOUT"
  [ -s "$OUT/$name.png" ] || { log "$name: no picture"; return 1; }
  log "$name.png"
}

failed=0
while IFS='|' read -r name scenario size keys wait; do
  name=$(echo "$name" | xargs)
  [ -n "$name" ] || continue
  [[ $name =~ ${ONLY:-.} ]] || continue
  [ "${PALETTE:-}" = dark ] && [[ $name != *-dark ]] && name=$name-dark
  shoot "$name" "$(echo "$scenario" | xargs)" "$(echo "$size" | xargs)" "$(echo "$keys" | xargs)" "$(echo "$wait" | xargs)" \
    || failed=1
done <<<"$ENTRIES"
echo "layout: $(wc -l <"$LAYOUT") problems"
((failed == 0)) || die "some entries failed"
log "pictures in $OUT, layout problems in $LAYOUT"
