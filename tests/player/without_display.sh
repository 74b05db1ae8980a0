#!/bin/sh
# The player started where there is no display (a terminal over ssh, a service) ends
# at once with a failure and says why in one line of standard error, in Japanese as
# its other messages are, before it opens anything else: no sound device is opened
# (SDL's disk driver would write its capture file).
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
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" SDL_DISKAUDIODELAY=0 \
    "$player" --game "$work/game" > "$work/out" 2> "$work/err"
code=$?
status=0
if [ "$code" -ne 1 ]; then
    echo "the player ended with $code, not 1 (failure)"
    status=1
fi
lines=$(wc -l < "$work/err")
if [ "$lines" -ne 1 ]; then
    echo "standard error holds $lines lines, not one"
    status=1
fi
if ! grep -q '^エラー: ウィンドウを作成できません。.*画面がありません' "$work/err"; then
    echo "standard error does not say in Japanese that there is no display for the window"
    status=1
fi
if LC_ALL=C grep -q '[A-Za-z][a-z][a-z]* [a-z][a-z]*' "$work/err"; then
    echo "standard error holds English words"
    status=1
fi
if [ -e "$work/capture.raw" ]; then
    echo "the sound device was opened (SDL's disk driver wrote its capture file)"
    status=1
fi
if [ -s "$work/out" ]; then
    echo "standard output is not empty"
    status=1
fi
[ "$status" -eq 0 ] || { echo "--- standard error:"; cat "$work/err"; echo "--- standard output:"; cat "$work/out"; }
exit "$status"
