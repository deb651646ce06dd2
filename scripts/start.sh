#!/usr/bin/env bash
# Sets up what Tarnwick needs, builds it and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup-deps.sh"
"$here/scripts/build.sh"
exec "${BUILD_DIR:-$here/build}/tarnwick"
