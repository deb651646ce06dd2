#!/bin/sh
# Web Monitor and Ping against curl and ping on loopback: builds the
# benchmark in ./build (or $BUILD) and runs it. Arguments: rows per page
# (default 1000), ping rounds (default 3), and optionally a site to fetch
# the documentation pages from instead of a loopback server of its own.
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target servertoolsbench >/dev/null
exec "$BUILD/bench/servertoolsbench" "$@"
