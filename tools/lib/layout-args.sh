# Sourced by the measuring tools: takes the leading "--layout NAME" arguments into `layouts` (one
# empty entry, the first-start layout, when none is given) and `layout_args` (to pass them on), and
# leaves the remaining arguments in `rest`.
layouts=()
layout_args=()
while [ "${1:-}" = "--layout" ]; do
  [ -n "${2:-}" ] || { echo "--layout needs a layout name" >&2; exit 2; }
  layouts+=("$2")
  layout_args+=(--layout "$2")
  shift 2
done
[ ${#layouts[@]} -gt 0 ] || layouts=("")
rest=("$@")
