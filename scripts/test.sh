#!/usr/bin/env bash
# Sets up what the tests need, checks the include layers, builds
# everything, runs each fuzzing harness for a few seconds (FUZZ_SECONDS) so
# they keep building and running, and then every test, headless. The test
# peers (HTTP, FTP, SMTP, whois servers) run on 127.0.0.1 and are started
# by the tests themselves.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup-deps.sh" test
# Every include points down the house; a wrong one fails here, before any
# build.
"$here/scripts/check-layers.sh"
"$here/scripts/build.sh"
"$here/scripts/fuzz.sh" "${FUZZ_SECONDS:-3}"
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
