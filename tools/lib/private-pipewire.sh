# Sourced by the scripts that run the application against a PipeWire daemon of their own: the
# daemon the C++ tests start (tests/support/PrivatePipeWire.cpp, whose configuration it reads, so
# the two never differ), in a runtime folder that XDG_RUNTIME_DIR and PIPEWIRE_RUNTIME_DIR point
# at for everything started after.
#   pipewire_begin <folder> <log file>   makes the folder and the configuration; sets the variables
#   pipewire_start                       starts the daemon; false when it does not answer in 10 s
#   pipewire_kill                        kills it at once (SIGKILL), as a crash would
# pipewire_pid is the daemon's process id while it runs.

pipewire_begin() {
  pipewire_dir=$1 pipewire_log=$2 pipewire_pid=""
  export XDG_RUNTIME_DIR="$pipewire_dir" PIPEWIRE_RUNTIME_DIR="$pipewire_dir"
  unset PIPEWIRE_REMOTE
  mkdir -p "$pipewire_dir"
  chmod 700 "$pipewire_dir"
  local source
  source="$(dirname "${BASH_SOURCE[0]}")/../../tests/support/PrivatePipeWire.cpp"
  # The raw string between kConfig = R"( and )";
  sed -n '/kConfig = R"(/,/^)";/p' "$source" | sed '1s/.*R"(//; $d' >"$pipewire_dir/daemon.conf"
  grep -q "libpipewire-module-protocol-native" "$pipewire_dir/daemon.conf" \
    || { echo "no PipeWire configuration found in $source" >&2; return 1; }
}

pipewire_start() {
  rm -f "$pipewire_dir/pipewire-0" "$pipewire_dir/pipewire-0.lock"
  pipewire -c "$pipewire_dir/daemon.conf" >>"$pipewire_log" 2>&1 &
  pipewire_pid=$!
  local _
  for _ in $(seq 100); do
    pw-cli info 0 >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

pipewire_kill() {
  [ -n "$pipewire_pid" ] || return 0
  kill -9 "$pipewire_pid" 2>/dev/null || true
  wait "$pipewire_pid" 2>/dev/null || true
  pipewire_pid=""
}
