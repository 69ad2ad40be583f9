#!/bin/sh
# Runs a command beside a keyring daemon that answers as the Secret Service on this session bus (start it
# under dbus-run-session). The daemon keeps its files in a temporary folder, unlocked by a throwaway password.
daemon=$1
shift
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf 'throwaway' | "$daemon" --unlock --components=secrets >/dev/null || exit 1
"$@"
