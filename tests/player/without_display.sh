#!/bin/sh
# The player started where there is no display (a terminal over ssh, a service) ends
# at once with a failure and says why in one line of standard error, in Japanese as
# its other messages are, before it opens anything else: no sound device is opened
# (SDL's disk driver would write its capture file). The player has folders of its own
# (HOME and every XDG folder, whatever the runner's are): its instance lock lands there.
#   without_display.sh PLAYER QARC
set -u
player=$1 qarc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source" "$work/game" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
printf 'game\n' > "$work/source/title.txt"
printf '[setting]\r\nscreen=window\r\n[game]\r\nscreen=320,240\r\n' > "$work/game/config.org"
"$qarc" create "$work/game/data.qac" "$work/source" > /dev/null || { echo "qarc could not make the game"; exit 1; }
status=0
# With a runtime folder, as a desktop session has, and without one, as "su" or a
# service leaves it.
for runtime in "$work/runtime" ""; do
kind="without a runtime folder"
lock="$work/home/.cache/BrambleweedTrialWeb_APP"
set --
if [ -n "$runtime" ]; then
    kind="with a runtime folder"
    lock="$runtime/BrambleweedTrialWeb_APP"
    set -- "XDG_RUNTIME_DIR=$runtime"
fi
rm -rf "$work/home/.cache" "$lock"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "$@" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" SDL_DISKAUDIODELAY=0 \
    "$player" --game "$work/game" > "$work/out" 2> "$work/err"
code=$?
echo_case() { echo "$kind: $1"; }
if [ ! -d "$lock" ]; then
    echo_case "the instance lock is not in the player's own folders ($lock)"
    status=1
fi
if [ "$code" -ne 1 ]; then
    echo_case "the player ended with $code, not 1 (failure)"
    status=1
fi
lines=$(wc -l < "$work/err")
if [ "$lines" -ne 1 ]; then
    echo_case "standard error holds $lines lines, not one"
    status=1
fi
if ! grep -q '^エラー: ウィンドウを作成できません。.*画面がありません' "$work/err"; then
    echo_case "standard error does not say in Japanese that there is no display for the window"
    status=1
fi
if LC_ALL=C grep -q '[A-Za-z][a-z][a-z]* [a-z][a-z]*' "$work/err"; then
    echo_case "standard error holds English words"
    status=1
fi
if [ -e "$work/capture.raw" ]; then
    echo_case "the sound device was opened (SDL's disk driver wrote its capture file)"
    status=1
fi
if [ -s "$work/out" ]; then
    echo_case "standard output is not empty"
    status=1
fi
[ "$status" -eq 0 ] || { echo "--- standard error:"; cat "$work/err"; echo "--- standard output:"; cat "$work/out"; }
done
exit "$status"
