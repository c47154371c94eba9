#!/bin/sh
# Demo Notes: shows the tips that come with it, in a dialog when one is available.
here=$(cd "$(dirname "$0")" && pwd)
tips="$here/data/tips.txt"
if command -v zenity >/dev/null 2>&1 && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec zenity --text-info --title="Demo Notes" --filename="$tips"
elif command -v xmessage >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ]; then
  exec xmessage -file "$tips"
else
  cat "$tips"
fi
