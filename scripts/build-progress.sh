#!/usr/bin/env bash
# Runs a build command and shows where it is: on a terminal one line that the build's own "[ 42%] Building
# ..." lines overwrite, elsewhere every line; messages that are not progress (warnings, errors) always pass
# through in full. The status is the build's.
#   scripts/build-progress.sh cmake --build build -j 2 --target tarnwick
set -uo pipefail
if [ -t 1 ]; then
  "$@" 2>&1 | while IFS= read -r line; do
    case "$line" in
      \[*%\]*) printf '\r\033[K%.*s' "$(($(tput cols 2>/dev/null || echo 80) - 1))" "$line" ;;
      *) printf '\r\033[K%s\n' "$line" ;;
    esac
  done
  status=${PIPESTATUS[0]}
  printf '\r\033[K'
  exit "$status"
fi
exec "$@"
