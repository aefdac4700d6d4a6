# Sourced by test scripts. `missing WHAT` ends the test for want of a peer tool, sample file or X
# server: a skip (exit 77), except in CI (CI=true), which installs every one of them, so one
# missing there means the install script lost a step: a failure naming it.
missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $* (missing in CI: the install script lost a step)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
