#!/usr/bin/env bash
# test-services.sh start|stop|status -- throwaway servers on 127.0.0.1 for the
# integration tests: PostgreSQL 15 (TLS, scram), MariaDB 10.11 (one with TLS, one
# without), OpenSSH (host key,
# password, a plain and a passphrase key, TCP forwarding) and a MongoDB-wire server.
#   scripts/test-services.sh start   # installs the servers' packages when missing
#                                    # (install-deps.sh --test), prints the path of an
#                                    # env file to source
#   scripts/test-services.sh status  # lists the services of the set and whether they run
#   scripts/test-services.sh stop    # kills by the saved pids, ends what runs as the ssh test
#                                    # account and removes all state
# State lives in $SERVICES_DIR (default /tmp/marlox-test-services). Needs root (it
# switches to the postgres user and creates the ssh test account): a normal user's run
# goes through sudo, and the files the tests read are handed to that user. No systemd
# needed. The ssh test account is made for this set with a random password and removed
# again by stop, so nothing outlives the set but its packages.
# The Secret Service is not here: it needs a private D-Bus session around the test
# run, see scripts/with-secrets.sh.
set -euo pipefail

if [ "$(id -u)" != 0 ] && [ "${1:-}" != status ]; then
  # Only the variables this script reads travel through sudo.
  pass=(MARLOX_SERVICES_USER="$(id -un)")
  for v in SERVICES_DIR PGBIN PG_PASSWORD PG_SUPERPASS MY_PASSWORD SSH_USER SSH_PASSWORD SSH_KEY_PASSPHRASE; do
    [ -n "${!v+x}" ] && pass+=("$v=${!v}")
  done
  exec sudo -- env "${pass[@]}" "$0" "$@"
fi
# Who runs the tests: they must be able to read the client keys and known-hosts file.
TEST_USER=${MARLOX_SERVICES_USER:-root}

HERE=$(cd "$(dirname "$0")" && pwd)
DIR=${SERVICES_DIR:-/tmp/marlox-test-services}
PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
# Throwaway credentials of throwaway servers; override through the environment.
PG_USER=marlox PG_DB=marlox_test PG_PASSWORD=${PG_PASSWORD:-pg-test-pass} PG_SUPERPASS=${PG_SUPERPASS:-pg-super-pass}
MY_USER=marlox MY_DB=marlox_test MY_PASSWORD=${MY_PASSWORD:-my-test-pass}
SSH_USER=${SSH_USER:-marlox-$(openssl rand -hex 4)} SSH_PASSWORD=${SSH_PASSWORD:-$(openssl rand -hex 16)}
SSH_KEY_PASSPHRASE=${SSH_KEY_PASSPHRASE:-key-test-pass}

log() { printf '[services] %s\n' "$*" >&2; }
die() { log "ERROR: $*"; exit 1; }
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# A port nobody listens on, from a range per service; several service sets (parallel
# developers) may run at once, so the search starts at a random offset.
free_port() {
  local p=$(($1 + RANDOM % 500))
  while port_busy "$p"; do p=$((p + 1)); done
  echo "$p"
}
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }
gone() { ! alive "$1"; }
wait_until() { # wait_until SECONDS CMD... : poll CMD every 0.1 s
  local n=$(($1 * 10)); shift
  while ((n-- > 0)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
q() { printf '%q' "$1"; }
export_line() { echo "export $1=$(q "$2")" >> "$DIR/env"; }

make_tls() { # a CA made now, and a server certificate for localhost and 127.0.0.1
  local t=$DIR/tls; mkdir -p "$t"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj /CN=marlox-test-ca \
    -keyout "$t/ca.key" -out "$t/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj /CN=localhost \
    -keyout "$t/server.key" -out "$t/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > "$t/san.ext"
  openssl x509 -req -in "$t/server.csr" -CA "$t/ca.crt" -CAkey "$t/ca.key" \
    -CAcreateserial -days 3 -extfile "$t/san.ext" -out "$t/server.crt" 2>/dev/null
  chmod 644 "$t/ca.crt" "$t/server.crt"; chmod 600 "$t/server.key" "$t/ca.key"
  export_line MARLOX_TEST_TLS_CA "$t/ca.crt"
}

start_postgres() {
  local d=$DIR/pg port attempt
  [ -x "$PGBIN/initdb" ] || die "no PostgreSQL server binaries (scripts/install-deps.sh)"
  mkdir -p "$d/data" "$d/run"
  chown postgres:postgres "$d/data" "$d/run"; chmod 700 "$d/data"; chmod 755 "$d/run"
  printf '%s\n' "$PG_SUPERPASS" > "$d/run/pwfile"
  chown postgres "$d/run/pwfile"; chmod 600 "$d/run/pwfile"
  install -m 600 -o postgres -g postgres "$DIR/tls/server.key" "$d/run/server.key"
  install -m 644 -o postgres -g postgres "$DIR/tls/server.crt" "$d/run/server.crt"
  runuser -u postgres -- "$PGBIN/initdb" --no-sync -D "$d/data" -U postgres --pwfile="$d/run/pwfile" \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    > "$d/run/initdb.log" 2>&1 || { cat "$d/run/initdb.log" >&2; die "initdb failed"; }
  rm -f "$d/run/pwfile"
  cat >> "$d/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$d/run'
ssl = on
ssl_cert_file = '$d/run/server.crt'
ssl_key_file = '$d/run/server.key'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  # The port goes on the command line, so that a port another set took meanwhile can be
  # swapped for the next free one.
  for attempt in 1 2 3 4 5; do
    port=$(free_port 55432)
    rm -f "$d/run/postgres.log"
    runuser -u postgres -- "$PGBIN/pg_ctl" -D "$d/data" -l "$d/run/postgres.log" -o "-p $port" -w -t 60 -s start \
      < /dev/null > /dev/null 2>&1 && break
    if ((attempt < 5)) && grep -q 'Address already in use' "$d/run/postgres.log"; then
      log "postgres: port $port was taken, trying another"
      continue
    fi
    tail -20 "$d/run/postgres.log" >&2; die "postgres did not start"
  done
  head -n1 "$d/data/postmaster.pid" > "$DIR/pids/postgres"
  PGPASSWORD=$PG_SUPERPASS psql -X -q -v ON_ERROR_STOP=1 -h "$d/run" -p "$port" -U postgres -d postgres \
    -v u="$PG_USER" -v p="$PG_PASSWORD" -v db="$PG_DB" <<'SQL' >&2
CREATE ROLE :"u" LOGIN PASSWORD :'p';
CREATE DATABASE :"db" OWNER :"u";
SQL
  PGPASSWORD=$PG_PASSWORD psql -X -Atq -c 'select 1' \
    "host=127.0.0.1 port=$port user=$PG_USER dbname=$PG_DB sslmode=verify-full sslrootcert=$DIR/tls/ca.crt" \
    > /dev/null || die "postgres TLS login check failed"
  export_line MARLOX_TEST_PG "127.0.0.1:$port"
  export_line MARLOX_TEST_PG_USER "$PG_USER"
  export_line MARLOX_TEST_PG_PASSWORD "$PG_PASSWORD"
  export_line MARLOX_TEST_PG_DATABASE "$PG_DB"
  export_line MARLOX_TEST_PG_SUPERUSER postgres
  export_line MARLOX_TEST_PG_SUPERPASSWORD "$PG_SUPERPASS"
  log "postgres on 127.0.0.1:$port"
}

start_mariadb() { # start_mariadb NAME VAR_PREFIX tls|plain FIRST_PORT
  # The two servers start side by side, so each searches a range of its own.
  local name=$1 var=$2 tls=$3 first_port=$4 d=$DIR/$1 port pid attempt
  # A temp folder of its own: two servers installing side by side must not share /tmp.
  local opts=(--datadir="$d/data" --tmpdir="$d/tmp" --user=root --skip-name-resolve --innodb-log-file-size=16M)
  local tls_opts=()
  [ "$tls" = tls ] && tls_opts=(--ssl-ca="$DIR/tls/ca.crt" --ssl-cert="$DIR/tls/server.crt" --ssl-key="$DIR/tls/server.key")
  mkdir -p "$d/tmp"
  mariadb-install-db --no-defaults "${opts[@]}" --auth-root-authentication-method=socket --skip-test-db \
    > "$d/install.log" 2>&1 || { cat "$d/install.log" >&2; die "mariadb-install-db ($name) failed"; }
  ready() { alive "$pid" && mariadb-admin --no-defaults --socket="$d/mysqld.sock" -uroot ping; }
  # Another set may take the free port found before this server binds it: then the
  # server ends at once, and the next free port is tried.
  for attempt in 1 2 3 4 5; do
    port=$(free_port "$first_port")
    : > "$d/mariadbd.err"
    # --no-defaults must come first; without it the system config would apply (latin1).
    /usr/sbin/mariadbd --no-defaults "${opts[@]}" --bind-address=127.0.0.1 --port="$port" \
      --socket="$d/mysqld.sock" --pid-file="$d/mariadbd.pid" --log-error="$d/mariadbd.err" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 "${tls_opts[@]}" \
      < /dev/null > "$d/mariadbd.out" 2>&1 &
    pid=$!; echo "$pid" > "$DIR/pids/$name"
    wait_until 60 ready && break
    alive "$pid" || wait "$pid" 2>/dev/null || true
    if ((attempt < 5)) && ! alive "$pid" && grep -qi 'address already in use\|bind on' "$d/mariadbd.err"; then
      log "mariadb ($name): port $port was taken, trying another"
      continue
    fi
    tail -20 "$d/mariadbd.err" >&2; die "mariadbd ($name) did not start"
  done
  local pw=${MY_PASSWORD//\'/\'\'}
  # Besides the test database, tests may create databases of their own named marlox_*.
  mariadb --no-defaults --socket="$d/mysqld.sock" -uroot <<SQL
CREATE DATABASE \`$MY_DB\`;
CREATE USER '$MY_USER'@'%' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON \`$MY_DB\`.* TO '$MY_USER'@'%';
GRANT ALL PRIVILEGES ON \`marlox\\_%\`.* TO '$MY_USER'@'%';
GRANT PROCESS ON *.* TO '$MY_USER'@'%';
SQL
  if [ "$tls" = tls ]; then
    mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$MY_USER" -p"$MY_PASSWORD" --ssl \
      --ssl-ca="$DIR/tls/ca.crt" --ssl-verify-server-cert "$MY_DB" -e 'select 1' > /dev/null \
      || die "mariadb TLS login check failed"
  else
    mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$MY_USER" -p"$MY_PASSWORD" --skip-ssl \
      "$MY_DB" -e 'select 1' > /dev/null || die "mariadb ($name) login check failed"
  fi
  export_line "$var" "127.0.0.1:$port"
  export_line "${var}_USER" "$MY_USER"
  export_line "${var}_PASSWORD" "$MY_PASSWORD"
  export_line "${var}_DATABASE" "$MY_DB"
  export_line "${var}_SOCKET" "$d/mysqld.sock"
  log "mariadb ($name) on 127.0.0.1:$port"
}

start_sshd() {
  local d=$DIR/ssh port pid; port=$(free_port 52222)
  mkdir -p "$d"; chmod 755 "$DIR" "$d"     # sshd reads authorized_keys as the target user
  # An account of this set, home inside the set; stop removes it. An account that was
  # already there is used as it is and left to its owner.
  if ! id -u "$SSH_USER" > /dev/null 2>&1; then
    useradd -M -d "$d/home" -s /bin/bash "$SSH_USER"
    echo "$SSH_USER" > "$DIR/ssh-account"
    mkdir -p "$d/home"; chown "$SSH_USER" "$d/home"
  fi
  echo "$SSH_USER:$SSH_PASSWORD" | chpasswd          # also unlocks the account
  if [ ! -d /run/sshd ]; then                         # privilege separation; no systemd makes it
    mkdir -p /run/sshd; chmod 755 /run/sshd; : > "$DIR/made-run-sshd"
  fi
  ssh-keygen -q -t ed25519 -N '' -C marlox-test-host -f "$d/host_ed25519_key"
  ssh-keygen -q -t ed25519 -N '' -C marlox-test-client -f "$d/client_key"
  ssh-keygen -q -t ed25519 -N "$SSH_KEY_PASSPHRASE" -C marlox-test-client-enc -f "$d/client_key_enc"
  cat "$d/client_key.pub" "$d/client_key_enc.pub" > "$d/authorized_keys"
  chown "$SSH_USER" "$d/authorized_keys"; chmod 644 "$d/authorized_keys"
  cat > "$d/sshd_config" <<CONF
ListenAddress 127.0.0.1:$port
HostKey $d/host_ed25519_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
StrictModes no
AllowUsers $SSH_USER
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM yes
AllowTcpForwarding yes
X11Forwarding no
PrintMotd no
LogLevel VERBOSE
# Parallel tests open many logins at once; the default throttling drops some of them.
MaxStartups 200
CONF
  /usr/sbin/sshd -t -f "$d/sshd_config" || die "sshd config test failed"
  /usr/sbin/sshd -D -f "$d/sshd_config" -E "$d/sshd.log" < /dev/null > /dev/null 2>&1 &
  pid=$!; echo "$pid" > "$DIR/pids/sshd"
  ready() { alive "$pid" && port_busy "$port"; }
  wait_until 30 ready || { cat "$d/sshd.log" >&2; die "sshd did not start"; }
  ssh-keyscan -p "$port" -t ed25519 127.0.0.1 2>/dev/null > "$d/known_hosts"
  grep -q ssh-ed25519 "$d/known_hosts" || die "ssh-keyscan got no key"
  chown "$TEST_USER" "$d/client_key" "$d/client_key_enc" "$d/known_hosts"
  ssh -i "$d/client_key" -p "$port" -o BatchMode=yes -o IdentitiesOnly=yes \
    -o UserKnownHostsFile="$d/known_hosts" -o StrictHostKeyChecking=yes \
    "$SSH_USER@127.0.0.1" true < /dev/null || die "ssh key login check failed"
  export_line MARLOX_TEST_SSH "127.0.0.1:$port"
  export_line MARLOX_TEST_SSH_USER "$SSH_USER"
  export_line MARLOX_TEST_SSH_PASSWORD "$SSH_PASSWORD"
  export_line MARLOX_TEST_SSH_KEY "$d/client_key"
  export_line MARLOX_TEST_SSH_KEY_ENCRYPTED "$d/client_key_enc"
  export_line MARLOX_TEST_SSH_KEY_PASSPHRASE "$SSH_KEY_PASSPHRASE"
  export_line MARLOX_TEST_SSH_KNOWN_HOSTS "$d/known_hosts"
  log "sshd on 127.0.0.1:$port"
}

start_mongo() {
  local d=$DIR/mongo port pid server=$HERE/mongo-server
  mkdir -p "$d"
  # The package's install scripts would download a server binary; the in-memory server
  # needs none of that.
  if [ ! -d "$server/node_modules/@push.rocks/smartmongo" ]; then
    # As the owner of the checkout, with npm's cache inside the set: no root-owned
    # files in the project and no cache left in a home folder.
    local owner; owner=$(stat -c %U "$server")
    mkdir -p "$d/npm-cache"; chown "$owner" "$d/npm-cache"
    (cd "$server" && runuser -u "$owner" -- npm ci --cache "$d/npm-cache" --ignore-scripts \
      --no-audit --no-fund --loglevel=error >&2) || die "npm ci of the MongoDB-wire test server failed"
  fi
  port=$(free_port 27117)
  node "$server/server.mjs" "$port" < /dev/null > "$d/server.log" 2>&1 &
  pid=$!; echo "$pid" > "$DIR/pids/mongo"
  ready() { alive "$pid" && grep -q '^READY' "$d/server.log"; }
  wait_until 60 ready || { cat "$d/server.log" >&2; die "MongoDB-wire server did not start"; }
  export_line MARLOX_TEST_MONGO "mongodb://127.0.0.1:$port"
  log "mongo-wire server on 127.0.0.1:$port"
}

stop_one() { # stop_one NAME SIGNAL EXPECTED_COMM
  local f=$DIR/pids/$1 pid; [ -s "$f" ] || return 0; pid=$(cat "$f")
  if alive "$pid" && [ "$(cat "/proc/$pid/comm")" = "$3" ]; then
    kill "-$2" "$pid" 2>/dev/null || true
    wait_until 30 gone "$pid" || { log "$1 ($pid) ignored SIG$2, sending KILL"; kill -KILL "$pid" 2>/dev/null || true; }
  fi
  rm -f "$f"
}

# The logins a client left open (a tunnel whose program died, say) outlive the sshd
# listener; an account removed under them would leave them running nameless.
no_processes_of() { ! pgrep -u "$1" > /dev/null; }
end_processes_of() { # end_processes_of USER: TERM, then KILL what stays
  local pids
  pids=$(pgrep -u "$1" || true)
  [ -n "$pids" ] || return 0
  log "ending what still runs as $1: $(echo $pids)"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  wait_until 5 no_processes_of "$1" && return 0
  pids=$(pgrep -u "$1" || true)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  wait_until 5 no_processes_of "$1" || log "processes of $1 would not end"
}

cmd_stop() {
  [ -d "$DIR" ] || return 0
  stop_one mongo TERM node
  stop_one sshd TERM sshd
  stop_one mariadb TERM mariadbd
  stop_one mariadb-plain TERM mariadbd
  stop_one postgres INT postgres        # SIGINT: fast shutdown; its children follow
  if [ -s "$DIR/ssh-account" ]; then
    end_processes_of "$(cat "$DIR/ssh-account")"
    userdel -r -f "$(cat "$DIR/ssh-account")" > /dev/null 2>&1 || log "could not remove the ssh test account"
  fi
  # Another set's sshd may still need the privilege separation folder.
  if [ -e "$DIR/made-run-sshd" ] && ! pgrep -x sshd > /dev/null; then rmdir /run/sshd 2>/dev/null || true; fi
  rm -rf "$DIR"
}

cmd_status() { # one line per service; exit 0 when all run, 1 when some do not, 3 when no set
  [ -d "$DIR/pids" ] || { echo "no test services in $DIR"; return 3; }
  local name pid state all=0
  for name in postgres mariadb mariadb-plain sshd mongo; do
    pid=$(cat "$DIR/pids/$name" 2>/dev/null || true)
    if [ -n "$pid" ] && alive "$pid"; then state="running (pid $pid)"; else state="not running"; all=1; fi
    printf '%-14s %s\n' "$name" "$state"
  done
  grep -E '^export MARLOX_TEST_[A-Z_]+=127|^export MARLOX_TEST_MONGO=' "$DIR/env" 2>/dev/null | sed 's/^export /  /'
  return $all
}

cmd_start() {
  # On a machine set up by `make run` alone the servers are not there yet. Only the path
  # of the env file may reach stdout: callers read it from there.
  "$HERE/install-deps.sh" --test >&2
  cmd_stop
  mkdir -p "$DIR/pids"; chmod 755 "$DIR"
  # The env file holds the passwords: readable by the test user only.
  : > "$DIR/env"; chmod 600 "$DIR/env"; chown "$TEST_USER" "$DIR/env"
  trap '[ -n "${UP:-}" ] || { log "start failed; stopping what was started"; cmd_stop; }' EXIT
  make_tls
  # Independent servers start side by side; each writes its own part of the env file.
  start_postgres & local pg=$!
  start_mariadb mariadb MARLOX_TEST_MYSQL tls 53306 & local my=$!
  # A second one without TLS, for clients that must fall back to a plain connection.
  start_mariadb mariadb-plain MARLOX_TEST_MYSQL_PLAIN plain 53806 & local myplain=$!
  start_sshd & local ssh=$!
  start_mongo & local mongo=$!
  local failed=0
  for job in $pg $my $myplain $ssh $mongo; do wait "$job" || failed=1; done
  [ "$failed" = 0 ] || die "a service failed to start"
  UP=1
  echo "$DIR/env"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  *) echo "usage: $0 start|stop|status   (state in \$SERVICES_DIR, default /tmp/marlox-test-services)" >&2; exit 2 ;;
esac
