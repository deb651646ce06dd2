#!/bin/bash
# The link checker against two peers on a real site no one here wrote:
# Debian's python3.11-doc HTML (about 530 pages), copied with a few broken
# links and images added, served by an nginx of our own on loopback.
# Depth 5, internal links only; all three tools run as whole processes,
# taking turns, timed alike (wall time and peak memory from /usr/bin/time).
# Prints the medians, the ratio to the faster peer, and the broken links
# each tool found.
#
#   bench/linkcheck.sh BUILD_DIR [ROUNDS]
#
# Needs: nginx, linkchecker (Debian packages) and linkinator 6 from npm,
# installed outside the repository, e.g.
#   npm install --prefix /tmp/link-bench-tools linkinator@6
#   LINKINATOR=/tmp/link-bench-tools/node_modules/.bin/linkinator
# PORT (default 18380) is the nginx port; KEEPALIVE (default 5s) the time
# nginx keeps an idle connection open.
set -euo pipefail

BUILD=${1:?usage: bench/linkcheck.sh BUILD_DIR [ROUNDS]}
ROUNDS=${2:-3}
PORT=${PORT:-18380}
LINKINATOR=${LINKINATOR:-/tmp/link-bench-tools/node_modules/.bin/linkinator}
DOCS=/usr/share/doc/python3.11/html
WORK=$(mktemp -d /tmp/linkcheck-bench.XXXXXX)
chmod 755 "$WORK" # nginx's workers read the site as another user
OURS=$BUILD/bench/linkcheckbench

[ -x "$OURS" ] || { echo "build $OURS first"; exit 1; }
[ -d "$DOCS" ] || { echo "install python3.11-doc"; exit 1; }
command -v linkchecker >/dev/null || { echo "install linkchecker"; exit 1; }
[ -x "$LINKINATOR" ] || { echo "install linkinator 6 and set LINKINATOR"; exit 1; }

# The site, with two broken links and two broken images added to what the
# package already has (whatsnew/changelog.html is linked but not shipped).
cp -rL "$DOCS" "$WORK/site"
python3 - "$WORK/site" <<'PY'
import sys
root = sys.argv[1]
def add(path, snippet):
    p = f"{root}/{path}"
    s = open(p, encoding="utf-8").read()
    i = s.lower().rfind("</body>")
    open(p, "w", encoding="utf-8").write(s[:i] + snippet + s[i:])
add("index.html", '<p><a href="nowhere.html">broken link</a> <img src="_static/missing-logo.png" alt="x"></p>\n')
add("library/index.html", '<p><a href="../gone/page.html">broken link 2</a></p>\n')
add("tutorial/index.html", '<p><img src="broken.gif" alt="broken image 2"></p>\n')
PY

. "$(dirname "$0")/nginx.sh"
nginx_start "$WORK/nginx" "    # A Node process does not end while a kept-alive connection is open,
    # so linkinator's time is its check plus this wait (75 s with nginx's
    # default). Below about 5 s linkinator meets connections closed under
    # its requests and reports dozens of good pages as broken.
    keepalive_timeout ${KEEPALIVE:-5s};
    server { listen 127.0.0.1:$PORT; root $WORK/site; }"
trap 'nginx_stop "$WORK/nginx"; rm -rf "$WORK"' EXIT
sleep 0.5
curl -sf -o /dev/null "http://127.0.0.1:$PORT/index.html" || { echo "nginx does not serve the site on port $PORT"; exit 1; }

SITE=http://127.0.0.1:$PORT
run() { # name, command...
    local name=$1; shift
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err" || true
    # time notes a non-zero exit (the peers exit 1 when they find broken
    # links) on a line of its own before the figures.
    tail -n 1 "$WORK/time" >> "$WORK/$name.times"
}
for ((r = 1; r <= ROUNDS; ++r)); do
    run tarnwick "$OURS" "$SITE/index.html" 5 8 8
    run linkinator "$LINKINATOR" "$SITE/" --recurse --skip "^(?!$SITE)" --format csv
    run linkchecker linkchecker --recursion-level=5 --no-status -o csv "$SITE/index.html"
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
declare -A WALL MEM
for t in tarnwick linkinator linkchecker; do
    WALL[$t]=$(awk '{print $1}' "$WORK/$t.times" | median)
    MEM[$t]=$(awk '{print $2}' "$WORK/$t.times" | median)
done

# Broken links as "URL <- page", one per line, sorted.
{ grep '^BROKEN ' "$WORK/tarnwick.out" || true; } | sed -E 's/^BROKEN ([^ ]+) \(.*\) on (FILE:)?(.*)$/\1 <- \3/' | sort > "$WORK/tarnwick.broken"
python3 - "$WORK/linkinator.out" > "$WORK/linkinator.broken" <<'PY'
import csv, sys
rows = [r for r in csv.DictReader(open(sys.argv[1])) if r.get("state") == "BROKEN"]
for r in sorted(rows, key=lambda r: r["url"]):
    print(f'{r["url"]} <- {r["parent"]}')
PY
python3 - "$WORK/linkchecker.out" > "$WORK/linkchecker.broken" <<'PY'
import sys
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split(";")
    if len(f) > 7 and f[6] == "False":
        print(f"{f[7]} <- {f[1]}")
PY
pages=$(sed -nE 's/.* ([0-9]+) pages checked, ([0-9]+) images checked, ([0-9]+) requests.*/\1 pages, \2 images, \3 requests/p' "$WORK/tarnwick.out")
links_linkinator=$(($(wc -l < "$WORK/linkinator.out") - 1))
links_linkchecker=$(sed -nE 's/.*That.s it\. ([0-9]+) links? in ([0-9]+) URLs? checked.*/\1 links in \2 URLs/p' "$WORK/linkchecker.err" | tail -1)

echo "site $SITE (python3.11-doc + 4 broken), depth 5, internal only, $ROUNDS rounds, medians"
printf '%-12s %9s %10s  %s\n' tool "wall s" "peak MB" "checked / broken"
for t in tarnwick linkinator linkchecker; do
    case $t in
        tarnwick) what="$pages" ;;
        linkinator) what="$links_linkinator links" ;;
        linkchecker) what="${links_linkchecker:-?}" ;;
    esac
    printf '%-12s %9s %10.1f  %s, %s broken\n' $t "${WALL[$t]}" "$(echo "${MEM[$t]} / 1024" | bc -l)" "$what" \
        "$(wc -l < "$WORK/$t.broken")"
done
faster=$(printf '%s\n%s\n' "${WALL[linkinator]}" "${WALL[linkchecker]}" | sort -n | head -1)
echo "faster peer / tarnwick: $(echo "$faster / ${WALL[tarnwick]}" | bc -l | cut -c1-6) x"
for t in tarnwick linkinator linkchecker; do
    echo "--- broken ($t)"
    cat "$WORK/$t.broken"
done
