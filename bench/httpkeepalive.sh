#!/bin/bash
# The HTTP control against curl on one kept-alive connection: COUNT GETs of
# one page of Debian's python3.11-doc HTML, served by an nginx of our own
# on loopback. The control runs as bench/httprepeat (bodies gathered whole,
# as the tools gather a page); curl reads the same COUNT addresses from a
# config file (-K) on one connection, bodies to /dev/null. Both are whole
# processes timed alike, taking turns; prints the medians and the ratio.
#
#   bench/httpkeepalive.sh BUILD_DIR [ROUNDS] [COUNT]
#
# PAGES (default "genindex-all.html py-modindex.html", 1.7 MB and 92 KB) are the pages
# timed, each on its own; PORT (default 18381) the nginx port.
set -euo pipefail

BUILD=${1:?usage: bench/httpkeepalive.sh BUILD_DIR [ROUNDS] [COUNT]}
ROUNDS=${2:-5}
COUNT=${3:-300}
PORT=${PORT:-18381}
PAGES=${PAGES:-"genindex-all.html py-modindex.html"}
DOCS=/usr/share/doc/python3.11/html
OURS=$BUILD/bench/httprepeat
WORK=$(mktemp -d /tmp/httpkeepalive-bench.XXXXXX)
chmod 755 "$WORK"

[ -x "$OURS" ] || { echo "build $OURS first"; exit 1; }
[ -d "$DOCS" ] || { echo "install python3.11-doc"; exit 1; }
command -v nginx >/dev/null || { echo "install nginx-light"; exit 1; }

. "$(dirname "$0")/nginx.sh"
nginx_start "$WORK/nginx" "    keepalive_requests 100000;
    server { listen 127.0.0.1:$PORT; root $DOCS; }"
trap 'nginx_stop "$WORK/nginx"; rm -rf "$WORK"' EXIT
sleep 0.5

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s%N; }

for page in $PAGES; do
    url="http://127.0.0.1:$PORT/$page"
    curl -sf -o /dev/null "$url" || { echo "nginx does not serve $page"; exit 1; }
    : > "$WORK/curl.cfg"
    for _ in $(seq "$COUNT"); do printf 'url = "%s"\noutput = "/dev/null"\n' "$url" >> "$WORK/curl.cfg"; done
    : > "$WORK/ours.ms"; : > "$WORK/curl.ms"
    for _ in $(seq "$ROUNDS"); do
        t0=$(now); "$OURS" "$url" "$COUNT" > /dev/null; t1=$(now)
        echo $(( (t1 - t0) / 1000000 )) >> "$WORK/ours.ms"
        t0=$(now); curl -s -K "$WORK/curl.cfg"; t1=$(now)
        echo $(( (t1 - t0) / 1000000 )) >> "$WORK/curl.ms"
    done
    ours=$(median < "$WORK/ours.ms"); theirs=$(median < "$WORK/curl.ms")
    size=$(stat -c %s "$DOCS/$page")
    awk -v p="$page" -v s="$size" -v n="$COUNT" -v o="$ours" -v c="$theirs" \
        'BEGIN { printf "%s (%d bytes) x %d: control %d ms, curl -K %d ms, ratio %.2f\n", p, s, n, o, c, o / c }'
done
