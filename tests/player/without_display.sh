#!/bin/sh
# The player started where there is no display (a terminal over ssh, a service) ends
# at once with a failure and says why on standard error, instead of running a game
# nobody can see or answer.
#   without_display.sh PLAYER QARC
set -u
player=$1 qarc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source" "$work/game" "$work/home"
printf 'game\n' > "$work/source/title.txt"
printf '[setting]\r\nscreen=window\r\n[game]\r\nscreen=320,240\r\n' > "$work/game/config.org"
"$qarc" create "$work/game/data.qac" "$work/source" > /dev/null || { echo "qarc could not make the game"; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
    SDL_AUDIODRIVER=dummy "$player" --game "$work/game" > "$work/out" 2> "$work/err"
code=$?
status=0
if [ "$code" -ne 1 ]; then
    echo "the player ended with $code, not 1 (failure)"
    status=1
fi
if ! grep -q 'ウィンドウを作成できません' "$work/err"; then
    echo "standard error does not say that the window could not be made"
    status=1
fi
if ! grep -q 'no display' "$work/err"; then
    echo "standard error does not say that there is no display"
    status=1
fi
[ "$status" -eq 0 ] || { echo "--- standard error:"; cat "$work/err"; }
exit "$status"
