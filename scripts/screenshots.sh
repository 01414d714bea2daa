#!/usr/bin/env bash
# screenshots.sh -- the screenshot tour: starts the real program (tovarin's own code, with the
# reports the tour asks for) once per entry of the table below, on a private X server under
# a real window manager (openbox, so sheets and dialogs get their frames, placement and focus
# as users see them), and saves what the screen shows as $BUILD_DIR/screenshots/<name>.png.
# For people to look at, not a test.
#
# The program is tovarin as the tour runs it (tests/screenshots/program): as each entry
# ends, it runs the layout check (tests/layoutcheck) on the windows it shows (texts cut,
# widgets clipped or overlapping, sheets that scroll, missing or faint symbols, markup read
# from plain text); the tour collects the findings in $BUILD_DIR/screenshots/layout.txt,
# one line per problem prefixed with the entry's name, and ends with "layout: N problems".
#
# Between steps the tour does not sleep for fixed times: it asks the program (SIGUSR1, with
# MARLOX_READY_REPORT naming a file) to say when its window has settled, and goes on when
# the answer is there. Only the faces of work in progress wait a fixed time.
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
# name                 | scenario   | window size | steps (see act below) | start: idle (the window has
#                                                    settled) or seconds to wait (a face of work in progress)
ENTRIES='
welcome-empty          | empty      | 1280x820    |                     | idle
welcome                | saved      | 1280x820    |                     | idle
overlay-countdown      | countdown  | 1280x820    |                     | 1
overlay-connecting     | connecting | 1280x820    |                     | 5
overlay-failed         | failed     | 1280x820    |                     | idle
overlay-no-password    | no-password | 1280x820   |                     | idle
overlay-host-key       | host-key   | 1280x820    |                     | 9
workspace              | workspace  | 1280x820    |                     | idle
no-open-tabs           | no-tabs    | 1280x820    |                     | idle
narrow-window          | workspace  | 900x600     |                     | idle
menu-file              | workspace  | 1280x820    | alt+f               | idle
menu-edit              | workspace  | 1280x820    | click:674,311 alt+e | idle
menu-view              | workspace  | 1280x820    | alt+v               | idle
menu-query             | workspace  | 1280x820    | alt+q               | idle
menu-connection        | workspace  | 1280x820    | alt+c               | idle
menu-help              | workspace  | 1280x820    | alt+h               | idle
about                  | workspace  | 1280x820    | alt+h Up Return     | idle
query-idle             | query sqlite books     | 1280x820 |                                 | idle
query-results          | query sqlite books     | 1280x820 | ctrl+Return                     | idle
query-results-narrow   | query sqlite books     | 900x600  | ctrl+Return                     | idle
query-running          | query postgres sleep   | 1280x820 | ctrl+Return wait:2              | idle
query-completion       | query sqlite empty     | 1280x820 | type:SELECT~title~FROM~bo ctrl+space | idle
query-error            | query sqlite error     | 1280x820 | ctrl+Return                     | idle
query-error-narrow     | query sqlite error     | 900x600  | ctrl+Return                     | idle
query-error-long       | query sqlite long-error | 1280x820 | ctrl+Return                    | idle
query-error-long-narrow | query sqlite long-error | 900x600 | ctrl+Return                    | idle
query-error-edited     | query postgres error   | 1280x820 | ctrl+Return idle ctrl+End type:~ | idle
query-parameters       | query sqlite parameters | 1280x820 | ctrl+Return                    | idle
query-confirm-delete   | query sqlite delete    | 1280x820 | ctrl+Return                     | idle
query-save             | query sqlite books     | 1280x820 | ctrl+s                          | idle
query-find             | query sqlite books     | 1280x820 | ctrl+f type:books               | idle
menu-edit-editor       | query sqlite books     | 1280x820 | ctrl+a alt+e                    | idle
query-pad              | pad                    | 1280x820 |                                 | idle
query-pad-narrow       | pad                    | 900x600  |                                 | idle
results-script-error   | query sqlite script    | 1280x820 | ctrl+r                          | idle
results-statement-done | query sqlite update    | 1280x820 | ctrl+Return                     | idle
results-context-menu   | query sqlite all-books | 1280x820 | ctrl+Return idle rclick:640,450   | idle
results-chart          | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634   | idle
chart-narrow           | query sqlite chart     | 900x600  | ctrl+Return idle click:543,472   | idle
chart-switch-narrow    | query sqlite chart     | 900x600  | ctrl+Return idle click:748,511 idle click:543,472 idle click:543,472 | idle
rail                   | rail                   | 1280x820 |                                 | idle
rail-search-no-match   | rail                   | 1280x820 | click:130,94 type:zzz           | idle
sidebar-postgres       | postgres-schema        | 1280x820 |                                 | idle
sidebar-mysql-no-database | mysql-no-database   | 1280x820 | Escape                          | idle
schema-tree-menu       | postgres-schema        | 1280x820 | rclick:300,191                  | idle
drop-confirmation      | postgres-schema        | 1280x820 | rclick:300,191 Up Return        | idle
rename-prompt          | postgres-schema        | 1280x820 | rclick:300,191 Up Up Up Return  | idle
connection-picker      | rail                   | 1280x820 | ctrl+o                          | idle
database-picker        | mysql-no-database      | 1280x820 |                                 | idle
editor-sqlite          | editor sqlite          | 1280x820 | alt+c Up Return                 | idle
editor-postgres        | editor postgres        | 1280x820 | alt+c Up Return                 | idle
editor-mysql           | editor mysql           | 1280x820 | alt+c Up Return                 | idle
editor-mongo           | editor mongo           | 1280x820 | alt+c Up Return                 | idle
editor-postgres-dark   | editor postgres        | 1280x820 | alt+c Up Return                 | idle
editor-ssh-agent       | editor-ssh agent       | 1280x820 | alt+c Up Return idle wheel:425,470   | idle
editor-ssh-key         | editor-ssh keyFile     | 1280x820 | alt+c Up Return idle wheel:425,470   | idle
editor-ssh-password    | editor-ssh password    | 1280x820 | alt+c Up Return idle wheel:425,470   | idle
editor-test-ok         | editor sqlite          | 1280x820 | alt+c Up Return idle wclick:60,-22          | idle
editor-test-failed     | failed                 | 1280x820 | alt+c Up Return idle wclick:60,-22          | idle
editor-test-unknown-key | editor-ssh keyFile    | 1280x820 | alt+c Up Return idle wclick:60,-22 idle wheel:425,470     | idle
editor-test-unknown-key-narrow | editor-ssh keyFile | 900x600 | alt+c Up Return idle wclick:60,-22            | idle
editor-new             | saved                  | 1280x820 | ctrl+n                          | idle
editor-ssh-key-path    | editor-ssh keyFile long-path | 1280x820 | alt+c Up Return idle wheel:425,470 | idle
editor-ssh-method      | editor-ssh keyFile     | 1280x820 | alt+c Up Return idle wclick:368,537 idle Down Return | idle
backup-with-tool       | backup     | 1280x820    | rclick:86,172 Down Down Down Down Down Down Down Return idle space idle Return idle click:893,560              | idle
backup-missing-tool    | backup-mongo | 1280x820  | rclick:86,128 Down Down Down Down Down Down Down Return        | idle
backup-events-left-out | backup-reader | 1280x820  | rclick:86,130 Down Down Down Down Down Down Down Return idle space idle Return idle click:893,560 | idle
restore-confirmed-log  | restore    | 1280x820    | rclick:86,172 Down Down Down Down Down Down Down Down Return idle Tab space idle type:orders.sql Return idle Tab space Tab Tab Tab space | idle
inspector-row-edits    | inspector-customers | 1280x820 | click:620,299 idle click:1078,403 ctrl+a type:brook.chen@example.org click:1078,549 ctrl+a type:Call~first click:1078,330          | idle
inspector-search-empty | inspector-customers | 1280x820 | click:620,299 idle click:1130,180 type:zzz   | idle
inspector-cell-json    | inspector-customers | 1280x820 | click:620,299 idle click:1078,476 click:1198,139 idle click:1068,247     | idle
inspector-cell-null    | inspector-customers | 1280x820 | click:620,299 idle click:1078,549 click:1198,139          | idle
inspector-several-rows | inspector-customers | 1280x820 | click:620,299 shift+Down shift+Down        | idle
inspector-cell-long    | inspector-logs      | 1280x820 | click:620,266 idle click:1078,403 click:1198,139          | idle
inspector-cell-long-edited | inspector-logs  | 1280x820 | click:620,288 idle click:1078,403 click:1198,139 idle click:1068,300 ctrl+End type:~GET~/api/health~200~1~ms;  | idle
inspector-ai           | inspector-customers | 1280x820 | click:1238,83        | idle
inspector-narrow       | inspector-customers | 900x600  |                      | idle
tables-narrow-inspector-aside | inspector-customers | 900x600 | ctrl+alt+shift+s idle | idle
picker-results         | inspector-orders    | 1280x820 | click:540,299 Right Return idle click:710,299          | idle
picker-error           | inspector-returns   | 1280x820 | click:620,299 idle Return idle click:685,299 wait:2     | idle
connection-import-locked     | connection-import | 1280x820 | alt+f Down Down Down Return idle space idle type:work.tableplusconnection Return idle click:587,445       | idle
connection-import-candidates | connection-import | 1280x820 | alt+f Down Down Down Return idle space idle type:work.tableplusconnection Return idle click:587,445 type:tour-export Return              | idle
connection-import-done       | connection-import | 1280x820 | alt+f Down Down Down Return idle space idle type:work.tableplusconnection Return idle click:587,445 type:tour-export Return idle Return                | idle
grid-cell-editor       | bookshop-table books   | 1280x820 | dclick:697,305 idle ctrl+a type:The~Quiet~Harbour~(2nd~ed.)   | idle
grid-staged-edits      | bookshop-table books   | 1280x820 | dclick:697,305 idle ctrl+a type:The~Quiet~Harbour~(2nd~ed.) Return idle dclick:902,349 idle ctrl+a type:19.99 Return idle click:562,393 Delete                | idle
close-tab-edits        | bookshop-table books   | 1280x820 | dclick:697,305 idle ctrl+a type:The~Quiet~Harbour~(2nd~ed.) Return idle ctrl+w | idle
chart-line             | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634 click:640,415 idle Down Return     | idle
chart-area             | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634 click:640,415 idle Down Down Return     | idle
chart-scatter          | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634 click:640,415 idle Down Down Down Return     | idle
chart-pie              | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634 click:640,415 idle Down Down Down Down Return     | idle
terminate-dialog       | activity-postgres      | 1280x820 | ctrl+alt+a idle click:1235,742   | idle
saved                  | bottom-saved           | 1280x820 | click:781,674       | idle
saved-empty            | bottom-sqlite          | 1280x820 | click:781,674       | idle
export-sheet-idle      | bookshop-table books   | 1280x820 | click:937,217 Down Return        | idle
export-sheet-after-save-dialog | bookshop-table books | 1280x820 | click:937,217 Down Return idle Return idle Escape | idle
export-sheet-running   | data-export            | 1280x820 | click:937,217 Down Return idle Return idle Return wait:1     | idle
export-sheet-done      | bookshop-table books   | 1280x820 | click:937,217 Down Return idle Return idle Return            | idle
export-sheet-failed    | bookshop-table books   | 1280x820 | click:937,217 Down Return idle Return idle ctrl+a type:old-exports/books.csv Return | idle
import-sheet-mapping   | data-import            | 1280x820 | click:937,217 Up Return idle wclick:61,60 idle type:new_books.csv Return            | idle
import-sheet-new-table | data-import            | 1280x820 | click:937,217 Up Return idle wclick:61,60 idle type:new_books.csv Return idle wclick:618,26              | idle
import-sheet-progress  | data-import            | 1280x820 | click:937,217 Up Return idle wclick:61,60 idle type:many_books.csv Return idle Return wait:1       | idle
import-sheet-error     | data-import            | 1280x820 | click:937,217 Up Return idle wclick:61,60 idle type:clashing_books.csv Return idle Return              | idle
transfer-choosing      | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return | idle
transfer-not-connected | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return idle Down Down   | idle
transfer-running       | transfer-large         | 1280x820 | rclick:300,227 Up Up Up Up Up Return idle Down Down Down Down idle click:512,419 idle Return wait:1       | idle
transfer-done          | transfer               | 1280x820 | rclick:300,209 Up Up Up Up Up Return idle Down Down Down Down idle click:512,419 idle Return              | idle
workspace-dark         | workspace  | 1280x820    |                     | idle
query-results-dark     | query sqlite books     | 1280x820 | ctrl+Return                     | idle
grid-staged-edits-dark | bookshop-table books   | 1280x820 | dclick:697,305 idle ctrl+a type:The~Quiet~Harbour~(2nd~ed.) Return idle dclick:902,349 idle ctrl+a type:19.99 Return idle click:562,393 Delete                | idle
overlay-failed-dark    | failed     | 1280x820    |                     | idle
chart-pie-dark         | query sqlite chart     | 1280x820 | ctrl+Return idle click:588,634 click:640,415 idle Down Down Down Down Return     | idle
settings-dark          | bottom-sqlite | 1280x820 | ctrl+comma          | idle
settings               | bottom-sqlite | 1280x820 | ctrl+comma          | idle
messages-empty         | bottom-sqlite | 1280x820 | click:1204,674      | idle
messages               | bottom-error | 1280x820  | ctrl+Return         | idle
activity-postgres      | activity-postgres | 1280x820 | ctrl+alt+a      | idle
activity-narrow        | activity-postgres | 900x600  | ctrl+alt+a idle ctrl+Return wait:1 ctrl+period | idle
activity-inspector     | activity-postgres-inspector | 1024x700 | ctrl+alt+a | idle
activity-running       | activity-postgres | 1280x820 | ctrl+alt+a idle ctrl+Return wait:2 | idle
activity-running-narrow | activity-postgres | 900x600 | ctrl+alt+a idle ctrl+Return wait:2 | idle
activity-sqlite        | bottom-sqlite | 1280x820 | ctrl+alt+a          | idle
history                | bottom-history | 1280x820 | ctrl+alt+y         | idle
history-menu           | bottom-history | 1280x820 | ctrl+alt+y idle rclick:700,780 | idle
history-narrow         | bottom-history | 900x600  | ctrl+alt+y         | idle
history-search-dark    | bottom-history | 1280x820 | ctrl+alt+y         | idle
table-data             | table data filter   | 1280x820 |                                 | idle
table-data-narrow      | table data filter   | 900x600  |                                 | idle
table-staged-narrow    | table data filter   | 900x600  | click:570,397 Delete            | idle
table-structure        | table structure     | 1280x820 |                                 | idle
table-indexes          | table indexes       | 1280x820 |                                 | idle
table-ddl              | table ddl           | 1280x820 |                                 | idle
table-mongo-filter     | table-mongo         | 1280x820 |                                 | idle
table-loading          | table-slow          | 1280x820 | ctrl+r wait:1                   | idle
table-apply            | table data filter   | 1280x820 | click:1042,388 Return type:fragile Return click:891,410 Return ctrl+a type:7 Return ctrl+alt+s | idle
table-row-undo         | table data filter   | 1280x820 | click:1042,388 Return type:fragile Return ctrl+alt+s idle Return idle click:844,217     | idle
table-info             | table data filter   | 1280x820 | rclick:317,191 Down Down Down Down Down Down Return        | idle

plan-postgres          | query postgres report  | 1280x820 | ctrl+shift+e        | idle
plan-postgres-raw      | query postgres report  | 1280x820 | ctrl+shift+e idle alt+r   | idle
plan-postgres-narrow   | query postgres report  | 900x600  | ctrl+shift+e        | idle
plan-sqlite            | query sqlite books     | 1280x820 | ctrl+shift+e        | idle
plan-long-filter       | query postgres long-filter | 1280x820 | ctrl+shift+e    | idle
er-diagram             | library                | 1280x820 | click:506,157 Up Up Return        | idle
er-diagram-postgres    | postgres-schema        | 1280x820 | click:506,157 Up Up Return        | idle
designer-new           | postgres-schema        | 1280x820 | click:506,157 Down Return idle wclick:694,27 type:invoices wclick:56,279 wclick:131,133 type:customer_id wclick:351,133 ctrl+a type:integer wclick:231,279 wclick:56,279 wclick:131,163 type:total wclick:351,163 ctrl+a type:numeric(10,2) wclick:496,163 wclick:629,163 type:0 | idle
designer-alter-error   | library                | 1280x820 | rclick:300,198 Up Up Up Up Return idle wclick:131,163 ctrl+a type:birth_year wclick:56,278 wclick:131,193 type:country wclick:496,193 Return | idle
assistant-unavailable  | assistant none books   | 1280x820 | ctrl+k                          | idle
assistant-conversation | assistant conversation books | 1280x820 | ctrl+k idle click:1109,746 type:Which~authors~have~the~most~books? Return          | idle
assistant-streaming    | assistant explaining books | 1280x820 | ctrl+k idle click:1149,605 wait:6   | idle
assistant-write-sql    | assistant write-sql books | 1280x820 | ctrl+k idle click:1109,746 type:books~under~10~published~after~2015 click:1035,605          | idle
assistant-fix-error    | assistant fix-error error | 1280x820 | ctrl+Return idle ctrl+k idle click:1026,634            | idle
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
cmake --build "$BUILD_DIR" -j "${JOBS:-3}" --target tovarin_tour screenshot_fixture >/dev/null
# The program with the reports the tour asks for (tests/screenshots/program).
TOVARIN=$BUILD_DIR/tests/tovarin_tour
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

# Waits until the program reports that its window has settled: nothing under way, no
# busy indicator, the sheet or menu just opened shown and active (see ReadinessReport).
# The program answers SIGUSR1 by writing its report file once that has lasted a moment.
settle() {
  local report=$current_home/ready tenths
  rm -f "$report"
  kill -USR1 "$current_pid" 2>/dev/null || return 0
  for ((tenths = 0; tenths < ${SETTLE_LIMIT:-30} * 10; tenths++)); do
    [ -e "$report" ] && return 0
    sleep 0.1
  done
  log "$current: still busy after ${SETTLE_LIMIT:-30} s"
}

# The steps of an entry, in turn: a key ("ctrl+t"), "type:TEXT" (a "~" types a space),
# "click:X,Y", "dclick:X,Y" or "rclick:X,Y" (main window coordinates), "wclick:X,Y" (in
# the focused window, a sheet or dialog, wherever the window manager placed it; a
# negative X or Y counts from its right or bottom edge), "wheel:X,Y" (scrolls down
# there), "idle" (waits until the window has settled) and "wait:SECONDS" (a fixed time,
# for a picture of work in progress). STEPSHOTS=1 saves the screen after every step as
# <name>.step-N.png, to see where an entry goes astray.
act() {
  local window=$1 step taken=0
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
      idle) settle ;;
      *) xdotool key --clearmodifiers "$step" ;;
    esac
    sleep 0.15
    if [ -n "${STEPSHOTS:-}" ]; then
      taken=$((taken + 1))
      import -window root "$OUT/$current.step-$taken.png"
    fi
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
shoot() { # shoot NAME SCENARIO SIZE KEYS START
  current=$1 current_home=$WORK/$1
  local name=$1 scenario=$2 size=$3 keys=$4 start=$5 home=$WORK/$1 pid window desktop=()
  # Fresh even when a name comes twice (PALETTE=dark makes "x" and "x-dark" one name).
  rm -rf "$home"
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
    MARLOX_READY_REPORT="$home/ready" \
    "${desktop[@]}" "${environment[@]}" \
    "$TOVARIN" >"$WORK/$name.log" 2>&1 &
  pid=$!
  current_pid=$pid
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name . 2>/dev/null | head -n1) \
    || { log "$name: no window"; kill -9 "$pid" 2>/dev/null; stop_helpers "$home"; return 1; }
  xdotool windowmove "$window" 0 0 windowsize "$window" "${size%x*}" "${size#*x}" windowactivate --sync "$window" 2>/dev/null || true
  if [ "$start" = idle ]; then settle; else sleep "$start"; fi
  # shellcheck disable=SC2086 # the steps are words
  [ -n "$keys" ] && act "$window" $keys
  # An entry whose steps end in a fixed wait pictures work in progress; every other one
  # is pictured once the window has settled.
  [ -n "$keys" ] && [[ ${keys##* } != wait:* ]] && settle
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
while IFS='|' read -r name scenario size keys start; do
  # read trims the fields itself: a process per field costs minutes over the whole table.
  read -r name <<<"$name"
  [ -n "$name" ] || continue
  [[ $name =~ ${ONLY:-.} ]] || continue
  [ "${PALETTE:-}" = dark ] && [[ $name != *-dark ]] && name=$name-dark
  read -r scenario <<<"$scenario"
  read -r size <<<"$size"
  read -r keys <<<"$keys"
  read -r start <<<"$start"
  shoot "$name" "$scenario" "$size" "$keys" "$start" || failed=1
done <<<"$ENTRIES"
echo "layout: $(wc -l <"$LAYOUT") problems"
((failed == 0)) || die "some entries failed"
log "pictures in $OUT, layout problems in $LAYOUT"
