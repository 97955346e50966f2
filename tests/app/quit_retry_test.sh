#!/usr/bin/env bash
# A quit asked for while a pop-up menu is open closes the menu first and quits once it has gone:
# the logout's SIGTERM with the layout menu open exits cleanly after its wait. Then the same
# request overtaken by SIGINT, which quits at once: the application ends with the retry still
# pending and exits cleanly, with nothing left behind (an instrumented build's leak check fails
# the exit status otherwise).
#   quit_retry_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin quit-retry "$2" "$@"

waits="shutdown: quit waits for open menus and dialogs to close"
dropped="shutdown: ended with a quit retry pending"

# open_layout_menu <name>: a fresh home, the application started, its layout menu open.
open_layout_menu() {
  use_home "$1"
  start_and_find_keys "$app_dir"
  click_on layoutButton
  wait_for 5 menu_open || fail "($1) the layout menu did not open"
  screenshot "$1-menu"
}

use_ui_map
start_jack

open_layout_menu waited
quit_app TERM
grep -qF "$waits" "$log" || fail "(waited) the quit did not wait for the menu to close"
! grep -qF "$dropped" "$log" || fail "(waited) the quit ended before its retry ran"

# wait_for_line <text>: polls the log every 10 ms (wait_for's 100 ms would let the retry run
# first) until it holds the line; false after 10 s, scaled as wait_for scales.
wait_for_line() {
  local _
  for _ in $(seq $((1000 * ${TONARIUM_TEST_SLOWDOWN:-1}))); do
    grep -qF "$1" "$log" && return 0
    sleep 0.01
  done
  return 1
}

# SIGTERM's request closes the menu and schedules its retry, and SIGINT, sent once the log tells
# of that wait, asks for a quit at once that ends the application before the retry's 100 ms are
# up. Both sent back to back would leave the order to the application: a SIGINT pending beside
# the SIGTERM is taken first (JUCE looks for it before any waiting event, the SIGTERM's among
# them), and the quit then never waits. A machine that stalls the application longer than the
# retry's delay lets the retry run first: three tries.
for try in 1 2 3; do
  open_layout_menu "overtaken-$try"
  kill -TERM "$app_pid"
  wait_for_line "$waits" || fail "(overtaken) the quit did not wait for the menu to close"
  kill -INT "$app_pid"
  expect_clean_exit
  grep -qF "$dropped" "$log" && break
  [ "$try" -lt 3 ] || fail "(overtaken) the retry ran before SIGINT's quit in each of three tries"
done
echo "quit retry: ok"
