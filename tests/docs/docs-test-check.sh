#!/usr/bin/env bash
# The docs test on pages that pass and pages that break it: each report must be, line for line,
# the one committed beside the page (fixtures/NAME.report, or NAME.installed.report), and the
# status 1 exactly when the report ends in failures.
# Usage: tests/docs/docs-test-check.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The pages lie in a source tree of their own as docs/NAME.md, where the rules of user docs hold.
mkdir -p "$scratch/source/docs" "$scratch/build"
cp "$here"/fixtures/*.md "$scratch/source/docs/"

failed=0
# page  mode        report
while read -r page mode report; do
    options=(--source "$scratch/source")
    if [[ $mode == installed ]]; then options+=(--installed); else options+=(--build "$scratch/build"); fi
    status=0
    "$here/docs-test.sh" "${options[@]}" "$scratch/source/docs/$page" >"$scratch/report" 2>&1 || status=$?
    wanted_status=0
    grep -q '^docs-test: [0-9]* failures, reported above$' "$here/fixtures/$report" && wanted_status=1
    if ! diff -u --label "fixtures/$report" --label "the report" "$here/fixtures/$report" "$scratch/report" ||
        ((status != wanted_status)); then
        echo "docs-test-check: $page ($mode): exit status $status (expected $wanted_status), report above"
        failed=1
    fi
done <<'CASES'
session.md  build      session.report
session.md  installed  session.installed.report
drift.md    build      drift.report
rules.md    build      rules.report
CASES
((failed == 0)) && echo "docs-test-check: every page gives its report"
exit "$failed"
