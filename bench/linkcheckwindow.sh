#!/bin/bash
# The link checker through its window against linkinator, on two sites
# served by an nginx of our own on loopback:
#   big   a generated site of 20,000 pages (each links its 8 children, its
#         parent, the start page and a shared page; a shared logo on every
#         page, an image of its own on every fourth; a broken link and a
#         broken image on every thousandth), all within depth 5;
#   docs  Debian's python3.11-doc HTML (about 530 pages), depth 5.
# Three programs take turns, each a whole process timed alike (wall time
# from /usr/bin/time): the tab (linkcheckwindowbench: the real Link Checker
# tab, offscreen, shown, settings as shipped), the same crawl without a
# window (linkcheckbench, the tab's connection settings), and linkinator.
# Prints the medians and the ratios the goals are written in.
#
#   bench/linkcheckwindow.sh BUILD_DIR [ROUNDS=5] [big|docs|both=both]
#
# Needs nginx and linkinator 6 from npm, installed outside the repository:
#   npm install --prefix /tmp/link-bench-tools linkinator@6
#   LINKINATOR=/tmp/link-bench-tools/node_modules/.bin/linkinator
# PORT (default 18390) is the nginx port. HIDDEN=1 adds a run of the tab
# while another sub-tab is on screen. WINDOW=PROGRAM times another build's
# linkcheckwindowbench (an earlier commit's, say) in the tab's place.
set -euo pipefail

BUILD=${1:?usage: bench/linkcheckwindow.sh BUILD_DIR [ROUNDS] [big|docs|both]}
ROUNDS=${2:-5}
SITES=${3:-both}
PORT=${PORT:-18390}
LINKINATOR=${LINKINATOR:-/tmp/link-bench-tools/node_modules/.bin/linkinator}
DOCS=/usr/share/doc/python3.11/html
WINDOW=${WINDOW:-$BUILD/bench/linkcheckwindowbench}
CRAWL=$BUILD/bench/linkcheckbench
SRC=$(cd "$(dirname "$0")/.." && pwd)

[ -x "$WINDOW" ] && [ -x "$CRAWL" ] || { echo "build linkcheckwindowbench and linkcheckbench first"; exit 1; }
[ -x "$LINKINATOR" ] || { echo "install linkinator 6 and set LINKINATOR"; exit 1; }
[ "$SITES" = big ] || [ -d "$DOCS" ] || { echo "install python3.11-doc"; exit 1; }

# The crawl without a window uses the tab's settings.
ini() { sed -nE "s/^$1=([0-9]+).*/\1/p" "$SRC/Resources/endpoints.ini" | head -1; }
CONNECTIONS=$(ini LinkCheckConnections)
PER_HOST=$(ini LinkCheckConnectionsPerHost)

WORK=$(mktemp -d /tmp/linkcheck-window.XXXXXX)
chmod 755 "$WORK" # nginx's workers read the site as another user
mkdir -p "$WORK/big" "$WORK/nginx/logs"
python3 - "$WORK/big" <<'PY'
import os, sys
root, pages = sys.argv[1], 20000
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000100ffff03000006000557bfab"
                    "d40000000049454e44ae426082")
def name(i):
    return "/index.html" if i == 0 else f"/d{i // 1000}/p{i}.html"
filler = "<p>" + "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 8 + "</p>\n"
os.makedirs(f"{root}/img")
open(f"{root}/img/logo.png", "wb").write(png)
open(f"{root}/about.html", "w").write("<html><head><title>About</title></head><body>about</body></html>\n")
for i in range(pages):
    parts = [f"<html><head><title>Page {i}</title></head><body>\n",
             '<img src="/img/logo.png" alt="logo">\n',
             '<p><a href="/index.html">Home</a> <a href="/about.html">About</a>',
             f' <a href="{name((i - 1) // 8)}">Up</a></p>\n' if i else "</p>\n", filler, "<ul>\n"]
    for c in range(8 * i + 1, min(8 * i + 9, pages)):
        parts.append(f'<li><a href="{name(c)}">Page {c}</a></li>\n')
    parts.append("</ul>\n")
    if i % 4 == 0:
        parts.append(f'<img src="/img/i{i}.png" alt="own">\n')
        open(f"{root}/img/i{i}.png", "wb").write(png)
    if i % 1000 == 999:
        parts.append(f'<a href="/missing/m{i}.html">gone</a> <img src="/img/gone{i}.png" alt="gone">\n')
    parts.append(filler + "</body></html>\n")
    path = root + name(i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "w").write("".join(parts))
PY

. "$(dirname "$0")/nginx.sh"
nginx_start "$WORK/nginx" "    keepalive_requests 1000000;
    # Below about 5 s linkinator meets connections closed under its
    # requests and reports good pages as broken (see bench/linkcheck.sh).
    keepalive_timeout 5s;
    server { listen 127.0.0.1:$PORT; root $WORK/big; }
    server { listen 127.0.0.1:$((PORT + 1)); root $DOCS; }"
trap 'nginx_stop "$WORK/nginx"; rm -rf "$WORK"' EXIT
sleep 0.5
curl -sf -o /dev/null "http://127.0.0.1:$PORT/index.html" || { echo "nginx does not serve on port $PORT"; exit 1; }

# What a program writes goes through this on its way to a file, which notes
# how long after the start the last line came: a Node process may stay
# after its work until the server closes its idle kept-alive connections.
cat > "$WORK/last.py" <<'PY'
import sys, time
start = time.monotonic()
last = start
with open(sys.argv[1], "wb") as out:
    for line in sys.stdin.buffer:
        out.write(line)
        last = time.monotonic()
open(sys.argv[2], "a").write("%.2f\n" % (last - start))
PY
run() { # name, command...
    local name=$1; shift
    { /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" 2> "$WORK/$name.err" || true; } \
        | python3 "$WORK/last.py" "$WORK/$name.out" "$WORK/$name.last"
    tail -n 1 "$WORK/time" >> "$WORK/$name.times"
    head -n 1 "$WORK/$name.out" >> "$WORK/$name.lines"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { echo "$1 / $2" | bc -l | cut -c1-5; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; tab settings: $CONNECTIONS connections, $PER_HOST per host"
for site in big docs; do
    [ "$SITES" = both ] || [ "$SITES" = $site ] || continue
    if [ $site = big ]; then SITE=http://127.0.0.1:$PORT; else SITE=http://127.0.0.1:$((PORT + 1)); fi
    tools="window crawl linkinator"
    [ -z "${HIDDEN:-}" ] || tools="$tools hidden"
    for ((r = 1; r <= ROUNDS; ++r)); do
        for t in $tools; do
            case $t in
                window) run $site.$t "$WINDOW" "$SITE/index.html" 5 shown ;;
                hidden) run $site.$t "$WINDOW" "$SITE/index.html" 5 hidden ;;
                crawl) run $site.$t "$CRAWL" "$SITE/index.html" 5 "$CONNECTIONS" "$PER_HOST" ;;
                linkinator) run $site.$t "$LINKINATOR" "$SITE/" --recurse --skip "^(?!$SITE)" --format csv ;;
            esac
        done
    done
    declare -A WALL
    echo "--- $site: $SITE, depth 5, internal only, $ROUNDS rounds in turns, medians (wall s, peak MB)"
    for t in $tools; do
        WALL[$t]=$(awk '{print $1}' "$WORK/$site.$t.times" | median)
        mem=$(awk '{print $2}' "$WORK/$site.$t.times" | median)
        case $t in
            linkinator) what="$(($(wc -l < "$WORK/$site.$t.out") - 1)) links, $(grep -c ',BROKEN,' "$WORK/$site.$t.out" || true) broken" ;;
            *) what=$(tail -n 1 "$WORK/$site.$t.lines") ;;
        esac
        printf '%-11s %7s s %7.1f MB  all: %s  | %s\n' $t "${WALL[$t]}" "$(echo "$mem / 1024" | bc -l)" \
            "$(awk '{printf "%s ", $1}' "$WORK/$site.$t.times")" "$what"
    done
    done_linkinator=$(median < "$WORK/$site.linkinator.last")
    echo "linkinator's last line came after $done_linkinator s (median), its process ended after ${WALL[linkinator]} s"
    echo "linkinator / window: $(ratio "${WALL[linkinator]}" "${WALL[window]}") x faster (goal: big >= 3, docs >= 10);" \
        "to its last line: $(ratio "$done_linkinator" "${WALL[window]}") x"
    echo "window / crawl:      $(ratio "${WALL[window]}" "${WALL[crawl]}") (goal: big <= 1.5)"
    [ -z "${HIDDEN:-}" ] || echo "hidden / crawl:      $(ratio "${WALL[hidden]}" "${WALL[crawl]}")"
    unset WALL
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
