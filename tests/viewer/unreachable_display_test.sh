#!/usr/bin/env bash
# zurez with DISPLAY naming an X display where no server answers: one line on the error
# stream, status 1, nothing on the standard output, whether the platform is left to the toolkit
# or asked for by name.
#
#   tests/viewer/unreachable_display_test.sh path/to/zurez
set -uo pipefail
zurez="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A display number without a server socket (virtual displays of other tests start at 99).
number=4711
while [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]]; do number=$((number + 1)); done

failed=0
for platform in "" xcb; do
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${platform:+QT_QPA_PLATFORM=$platform} DISPLAY=":$number" \
    "$zurez" /etc/hostname >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  label="DISPLAY=:$number${platform:+ QT_QPA_PLATFORM=$platform}"
  if [[ $status -ne 1 || "$(cat "$work/err.txt")" != "zurez: no display to open a window on" || -s "$work/out.txt" ]]; then
    echo "FAILED ($label): status $status, error stream:"
    cat "$work/err.txt"
    failed=1
  else
    echo "passed ($label)"
  fi
done
exit $failed
