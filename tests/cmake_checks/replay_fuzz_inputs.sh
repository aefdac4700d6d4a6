#!/usr/bin/env bash
# The replay of saved fuzz inputs on a stand-in fuzz folder (targets that are shell scripts): it
# passes only when every listed target passes over inputs it was given.
#   replay_fuzz_inputs.sh REPLAY-SCRIPT WORK-FOLDER
set -uo pipefail
replay=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/inputs/a" "$work/inputs/b" "$work/inputs/empty"
echo 1 >"$work/inputs/a/one"
echo 2 >"$work/inputs/b/two words"
# shellcheck disable=SC2016 # the stand-in target expands its own arguments
printf '#!/bin/sh\nfor f; do [ -f "$f" ] || exit 1; done\n' >"$work/bin/passes"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/fails"
chmod +x "$work/bin/passes" "$work/bin/fails"

errors=0
# case  expected-status  lines of fuzz_inputs.txt (fields split by tabs)
check() {
  local name=$1 expected=$2 listing=$3
  if [ "$listing" = none ]; then
    rm -f "$work/fuzz_inputs.txt"
  else
    printf %b "$listing" >"$work/fuzz_inputs.txt"
  fi
  "$replay" "$work" >"$work/$name.out" 2>&1
  local status=$?
  if { [ "$expected" = pass ] && [ "$status" -ne 0 ]; } ||
    { [ "$expected" = fail ] && [ "$status" -eq 0 ]; }; then
    echo "$name: expected the replay to $expected, exit status $status:"
    cat "$work/$name.out"
    errors=1
  fi
}
a=$work/inputs/a
b=$work/inputs/b
check all_pass pass "passes\t$a\t$b\n"
check a_target_fails fail "passes\t$a\nfails\t$a\npasses\t$b\n"
check a_folder_is_gone fail "passes\t$a\t$work/inputs/gone\n"
check no_inputs fail "passes\t$work/inputs/empty\n"
check no_listing fail none
exit "$errors"
