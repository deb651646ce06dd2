#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test,
# headless. The test peers (HTTP, FTP, SMTP, whois servers) run on
# 127.0.0.1 and are started by the tests themselves.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup-deps.sh"
"$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
