#!/usr/bin/env bash
# Checks that every #include "folder/file.h" of the program points down the
# house: from a folder only to the folders it stands on, and from a
# library's logic (_core) never to widgets (_ui); a tool's widgets use
# another tool's logic at most. It reads the #include lines and the
# folders' CMakeLists (which file is in which library), builds nothing,
# and takes well under a second. Tests and benchmarks may include anything.
#
#   scripts/check-layers.sh [root]           fails on an include across a forbidden edge
#   scripts/check-layers.sh --arrows [root]  the folder-to-folder arrows and their direction
set -euo pipefail

mode=check
if [[ ${1:-} == --arrows ]]; then
  mode=arrows
  shift
fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The floors, bottom up; an arrow to a higher floor runs back up, one
# within a floor runs sideways.
FLOORS='
platform 0
frame 1
analyzer 2
ftp 2
linkcheck 2
servertools 2
promotion 2
optimizer 3
updater 3
app 4
'

# The folders each folder may include from (besides itself).
FOLDERS='
platform:
frame: platform
analyzer: frame platform
ftp: frame platform
linkcheck: frame platform
servertools: frame platform
promotion: frame platform ftp
optimizer: analyzer promotion frame platform
updater: promotion platform
app: platform frame analyzer ftp linkcheck servertools promotion optimizer
'

# Across folders a library's widgets (_ui) may use the widgets of these
# only; every other edge into a _ui library from outside its folder is
# forbidden, and a _core library never includes a _ui one. The Generator
# opens the FTP tool's batch upload window, with the FTP tab's queue.
UI_SHARED='platform_ui frame_ui'
UI_EXTRA='
promotion_ui ftp_ui
'

# Headers without a .cpp of the same name, when they are widgets.
UI_HEADERS='
frame/picturebutton.h
platform/waitcursor.h
'

folders="platform frame analyzer ftp linkcheck servertools promotion optimizer updater app"

# file -> library, from each folder's CMakeLists: the .cpp files listed in
# tarnwick_library(<name> SOURCES ...) and add_library(<name> ...).
libmap=$(for d in $folders; do
  [[ -f $d/CMakeLists.txt ]] || continue
  awk -v dir="$d" '
    { sub(/#.*/, "") }
    {
      n = split($0, t, /[ \t()]+/)
      for (i = 1; i <= n; ++i) {
        w = t[i]
        if (w == "") continue
        if (w == "tarnwick_library" || w == "add_library") { want = 1; lib = ""; inlist = 0; continue }
        if (want) { lib = w; want = 0; inlist = 1; continue }
        if (w == "LIBS") { inlist = 0; continue }
        if (inlist && w ~ /\.cpp$/) {
          sub(/^\$\{CMAKE_SOURCE_DIR\}\//, "", w)
          if (w !~ /\//) w = dir "/" w
          print w, lib
        }
      }
    }' "$d/CMakeLists.txt"
done)

# Every include line of the program's own files, as "file line target".
includes=$(for d in $folders; do
  [[ -d $d ]] || continue
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/[^"]+"' -r "$d" --include='*.cpp' --include='*.h' || true
done | sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)".*/\1 \2 \3/')

printf '%s\n' "$includes" | awk -v mode="$mode" -v floors="$FLOORS" -v allowed="$FOLDERS" \
    -v uishared="$UI_SHARED" -v uiextra="$UI_EXTRA" -v uiheaders="$UI_HEADERS" -v libmap="$libmap" '
  function folder(path) { sub(/\/.*/, "", path); return path }
  function stem(path) { sub(/\.(cpp|h)$/, "", path); return path }
  # The library of a file: its own entry, its .cpp twin, the main
  # programs, the widget headers, else the logic of its folder.
  function libof(path,   s) {
    if (path in lib) return lib[path]
    s = stem(path) ".cpp"
    if (s in lib) return lib[s]
    if (path ~ /\/main\.cpp$/ || (path in uihdr)) return folder(path) "_ui"
    return folder(path) "_core"
  }
  BEGIN {
    n = split(floors, f, "\n")
    for (i = 1; i <= n; ++i) if (split(f[i], w, " ") == 2) floor[w[1]] = w[2]
    n = split(allowed, f, "\n")
    for (i = 1; i <= n; ++i) {
      if (f[i] == "") continue
      split(f[i], pair, ":")
      m = split(pair[2], w, " ")
      for (j = 1; j <= m; ++j) may[pair[1] "," w[j]] = 1
    }
    n = split(uishared, w, " ")
    for (i = 1; i <= n; ++i) shared[w[i]] = 1
    n = split(uiextra, f, "\n")
    for (i = 1; i <= n; ++i) if (split(f[i], w, " ") == 2) extra[w[1] "," w[2]] = 1
    n = split(uiheaders, f, "\n")
    for (i = 1; i <= n; ++i) if (f[i] != "") uihdr[f[i]] = 1
    n = split(libmap, f, "\n")
    for (i = 1; i <= n; ++i) if (split(f[i], w, " ") == 2) lib[w[1]] = w[2]
    bad = 0
  }
  NF == 3 {
    file = $1; line = $2; target = $3
    from = folder(file); to = folder(target)
    if (!(to in floor)) {
      if (from != "tests" && from != "bench") {
        print file ":" line ": #include \"" target "\": outside the program"
        ++bad
      }
      next
    }
    if (from != to) edges[from " -> " to] = 1
    if (mode != "check") next
    fl = libof(file); tl = libof(target)
    why = ""
    if (from != to && !((from "," to) in may))
      why = from "/ may not include from " to "/"
    else if (fl ~ /_core$/ && tl ~ /_ui$/)
      why = fl " (no widgets) may not include " tl
    else if (from != to && tl ~ /_ui$/ && !(tl in shared) && !((fl "," tl) in extra) && from != "app")
      why = fl " may not include the widgets of another tool (" tl ")"
    if (why != "") {
      print file ":" line ": #include \"" target "\": " why
      ++bad
    }
  }
  END {
    if (mode == "arrows") {
      up = 0; side = 0; total = 0
      for (e in edges) {
        split(e, w, " -> ")
        kind = floor[w[2]] > floor[w[1]] ? "UP" : floor[w[2]] == floor[w[1]] ? "sideways" : "down"
        if (kind == "UP") ++up
        if (kind == "sideways") ++side
        ++total
        print e "  " kind | "sort"
      }
      close("sort")
      print total " arrows, " up " running back up, " side " sideways"
      exit 0
    }
    if (bad) {
      print bad " include(s) across a forbidden edge; see the tables in scripts/check-layers.sh"
      exit 1
    }
  }'
