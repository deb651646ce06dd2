#!/bin/sh
# Web Monitor and Ping against curl and ping on loopback: builds the
# benchmark in ./build (or $BUILD) and runs it. Arguments: rounds of 100
# checks per side and page (default 5), ping rounds (default 3), and
# optionally a site to fetch the documentation pages from instead of the
# nginx it starts on a loopback port of its own.
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target servertoolsbench >/dev/null
exec "$BUILD/bench/servertoolsbench" "$@"
