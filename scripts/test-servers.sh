#!/usr/bin/env bash
# Starts or stops the servers the upload tests talk to, on 127.0.0.1 only: OpenSSH's sshd (SFTP)
# and vsftpd (plain FTP and explicit FTPS on one port), each with a test-only configuration under
# the run folder (default build/test-servers). Runs as root: it creates the test users.
#
#   scripts/test-servers.sh start [RUN_FOLDER]   writes RUN_FOLDER/servers.env for the tests
#   scripts/test-servers.sh stop [RUN_FOLDER]
#
# The tests read servers.env from $ZELVARO_TEST_SERVERS, or from build/test-servers.
set -euo pipefail
cd "$(dirname "$0")/.."

action=${1:-}
run=${2:-$PWD/build/test-servers}
keyUser=zvtest-key
passwordUser=zvtest-pass
# Users and homes outlive one start, so that two checkouts testing at once share them.
state=/var/lib/zelvaro-test-servers

stopServer() {
  local pidFile=$1
  [[ -s $pidFile ]] || return 0
  local pid
  pid=$(cat "$pidFile")
  if kill -0 "$pid" 2>/dev/null; then
    # The listener and every session it forked.
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -f "$pidFile"
}

stop() {
  stopServer "$run/sshd.pid"
  stopServer "$run/vsftpd.pid"
}

# A TCP port on 127.0.0.1 nobody listens on; count consecutive free ports from it.
freePort() {
  local count=${1:-1}
  local listening
  listening=$(ss -Htln | awk '{print $4}' | sed 's/.*://' | sort -u)
  for _ in $(seq 200); do
    local port=$((40000 + RANDOM % 20000))
    local clash=0
    for ((p = port; p < port + count; p++)); do
      if grep -qx "$p" <<<"$listening"; then
        clash=1
        break
      fi
    done
    if ((!clash)); then
      echo "$port"
      return 0
    fi
  done
  echo "No free port found" >&2
  return 1
}

ensureUser() {
  local user=$1
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --home-dir "$state/home/$user" --shell /bin/sh "$user"
  fi
  install -d -o "$user" -g "$(id -gn "$user")" -m 0755 "$state/home/$user"
}

waitForPort() {
  local port=$1 name=$2
  for _ in $(seq 100); do
    if ss -Htln "sport = :$port" | grep -q .; then
      return 0
    fi
    sleep 0.1
  done
  echo "$name did not start listening on port $port; see $run/$name.log" >&2
  cat "$run/$name.log" >&2 || true
  return 1
}

start() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "test-servers.sh must run as root: it creates the test users." >&2
    exit 1
  fi
  stop
  rm -rf "$run"
  mkdir -p "$run"
  chmod 0755 "$run"
  install -d -m 0755 "$state"
  install -d -m 0755 "$state/home"
  ensureUser "$keyUser"
  ensureUser "$passwordUser"
  # A password made here once, never one written in the code.
  if [[ ! -s $state/password ]]; then
    (umask 077 && openssl rand -hex 16 >"$state/password")
  fi
  password=$(cat "$state/password")
  echo "$passwordUser:$password" | chpasswd
  # vsftpd's PAM stack refuses users listed here; the key user needs no password.
  passwd -l "$keyUser" >/dev/null 2>&1 || true
  usermod -p '*' "$keyUser"

  # sshd: its own host key, a client key for the key user, SFTP inside sshd.
  ssh-keygen -q -t ed25519 -N '' -C zelvaro-test-host -f "$run/ssh_host_ed25519_key"
  ssh-keygen -q -t ed25519 -N '' -C zelvaro-test-client -f "$run/client_key"
  install -d -m 0755 "$run/authorized_keys"
  install -m 0644 "$run/client_key.pub" "$run/authorized_keys/$keyUser"
  # sshd reads the key as the user, so every folder above it must let the user through.
  if ! runuser -u "$keyUser" -- test -r "$run/authorized_keys/$keyUser"; then
    echo "$keyUser cannot read $run/authorized_keys: let others through the folders above it" >&2
    exit 1
  fi
  mkdir -p /run/sshd
  chmod 0755 /run/sshd
  sshPort=$(freePort)
  cat >"$run/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $sshPort
HostKey $run/ssh_host_ed25519_key
PidFile $run/sshd.pid
AuthorizedKeysFile $run/authorized_keys/%u
StrictModes no
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $keyUser $passwordUser
Subsystem sftp internal-sftp
MaxStartups 100:30:200
MaxSessions 50
LogLevel VERBOSE
EOF
  /usr/sbin/sshd -f "$run/sshd_config" -E "$run/sshd.log"
  waitForPort "$sshPort" sshd

  # vsftpd: plain FTP, and explicit TLS on the same port with a self-signed certificate.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$run/ftps.key" -out "$run/ftps.crt" 2>/dev/null
  chmod 0600 "$run/ftps.key"
  ftpPort=$(freePort)
  # The passive range must not take in the control port, which is not listening yet.
  pasvPort=$(freePort 50)
  while ((pasvPort <= ftpPort && ftpPort < pasvPort + 50)); do
    pasvPort=$(freePort 50)
  done
  install -d -m 0755 /var/run/vsftpd/empty
  cat >"$run/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$ftpPort
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
userlist_enable=NO
chroot_local_user=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$pasvPort
pasv_max_port=$((pasvPort + 49))
max_clients=100
max_per_ip=50
ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=NO
force_local_data_ssl=NO
ssl_tlsv1=YES
ssl_sslv2=NO
ssl_sslv3=NO
require_ssl_reuse=NO
rsa_cert_file=$run/ftps.crt
rsa_private_key_file=$run/ftps.key
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=YES
vsftpd_log_file=$run/vsftpd-transfers.log
dual_log_enable=YES
log_ftp_protocol=YES
pam_service_name=vsftpd
EOF
  setsid /usr/sbin/vsftpd "$run/vsftpd.conf" >"$run/vsftpd.log" 2>&1 </dev/null &
  echo $! >"$run/vsftpd.pid"
  waitForPort "$ftpPort" vsftpd

  cat >"$run/servers.env" <<EOF
ZELVARO_TEST_SSH_PORT=$sshPort
ZELVARO_TEST_SSH_PID_FILE=$run/sshd.pid
ZELVARO_TEST_SSH_HOST_KEY=$run/ssh_host_ed25519_key.pub
ZELVARO_TEST_SSH_CLIENT_KEY=$run/client_key
ZELVARO_TEST_FTP_PORT=$ftpPort
ZELVARO_TEST_FTP_PASSIVE_PORTS=$pasvPort-$((pasvPort + 49))
ZELVARO_TEST_FTP_PID_FILE=$run/vsftpd.pid
ZELVARO_TEST_FTP_CA=$run/ftps.crt
ZELVARO_TEST_KEY_USER=$keyUser
ZELVARO_TEST_KEY_USER_HOME=$state/home/$keyUser
ZELVARO_TEST_PASSWORD_USER=$passwordUser
ZELVARO_TEST_PASSWORD_USER_HOME=$state/home/$passwordUser
ZELVARO_TEST_PASSWORD=$password
EOF
  chmod 0600 "$run/servers.env"
  echo "Test servers started: sftp on 127.0.0.1:$sshPort, ftp and ftps on 127.0.0.1:$ftpPort"
  echo "Settings for the tests: $run/servers.env"
}

case $action in
start) start ;;
stop) stop ;;
*)
  echo "Usage: $0 start|stop [RUN_FOLDER]" >&2
  exit 64
  ;;
esac
