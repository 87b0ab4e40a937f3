#!/usr/bin/env bash
# Installs a build into an empty prefix and checks what lands there.
#
#   check_install.sh BUILD_DIR PREFIX VERSION FILE...
#
# Runs `cmake --install BUILD_DIR --prefix PREFIX` (PREFIX is emptied first)
# and checks that the prefix then holds exactly the FILEs (paths below it),
# that the programs in bin/ and libexec/ are executable, refer to nothing in
# the build tree and run from there (mornbrake-tool prints "mornbrake-tool
# VERSION" and hands capture to the one in libexec/;
# mornbrake without a display says "unable to open window" and exits with
# 0), and that every man page is roff that groff formats without a warning,
# with a NAME section naming its program, the right section number and
# VERSION, the demo's page listing its messages and exit statuses, the
# tool's page a part for every sub-command its help lists, and the song
# page the same events as docs/songs.md; with mandoc installed, that its lint
# (style included) has nothing to say about any page. The example song plays
# from where it is installed; an LV2 bundle passes lv2_validate ("Found 0
# errors").
set -euo pipefail

if [ $# -lt 4 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
build=$(cd "$1" && pwd)
prefix=$2
version=$3
shift 3
expected=("$@")

fail() {
  echo "install: FAIL: $*" >&2
  exit 1
}

for tool in groff readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: groff-base, binutils)"
done

rm -rf "$prefix"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
cmake --install "$build" --prefix "$prefix" || fail "cmake --install failed"

# Exactly the expected files, nothing more.
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "the installed files (+) differ from the expected ones (-)"
fi

# page_text PAGE: the page formatted as plain text (no bold or underline).
page_text() {
  case "$1" in
    *.gz) gzip -dc "$1" ;;
    *) cat "$1" ;;
  esac | groff -man -Tascii -P-cbou 2>/dev/null
}

# page_source PAGE: the page's roff source.
page_source() {
  case "$1" in
    *.gz) gzip -dc "$1" ;;
    *) cat "$1" ;;
  esac
}

for file in "${expected[@]}"; do
  path=$prefix/$file
  case "$file" in
    */bin/*|bin/*|*/libexec/*|libexec/*)
      [ -x "$path" ] || fail "$file is not executable"
      if readelf -d "$path" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "$file still looks for libraries in the build tree: $(readelf -d "$path" | grep -E 'R(UN)?PATH')"
      fi
      ;;
    */man/man[0-9]/*)
      name=$(basename "$file")
      name=${name%.gz}
      program=${name%.*}
      section=${name##*.}
      warnings=$(page_source "$path" | groff -man -ww -z -Tutf8 2>&1) || fail "groff cannot format $file"
      [ -z "$warnings" ] || fail "groff warns about $file: $warnings"
      source=$(page_source "$path")
      title=$(echo "$source" | grep -m1 '^\.TH ') || fail "$file has no .TH line"
      upper=$(echo "$program" | tr '[:lower:]' '[:upper:]')
      grep -E "^\.TH \"?$upper\"? \"?$section\"? " <<<"$title" >/dev/null ||
        fail "$file's title line does not name $upper in section $section: $title"
      grep '@[A-Z_]*@' <<<"$source" >/dev/null && fail "$file keeps an unreplaced @NAME@ of its template"
      text=$(page_text "$path")
      grep '^NAME$' <<<"$text" >/dev/null || fail "$file has no NAME section"
      echo "$text" | sed -n '/^NAME$/,/^[A-Z]/p' | grep -qE "^ +$program +- +[a-z]" ||
        fail "$file's NAME section does not read \"$program - ...\""
      grep -F "$version" <<<"$text" >/dev/null || fail "$file does not carry the version $version"
      if command -v mandoc >/dev/null; then
        lint=$(page_source "$path" | mandoc -T lint -W all 2>&1) || true
        [ -z "$lint" ] || fail "mandoc's lint has something to say about $file: $lint"
      fi
      ;;
  esac
done

# The programs run from the prefix.
if [ -e "$prefix/bin/mornbrake-tool" ]; then
  said=$("$prefix/bin/mornbrake-tool" --version) || fail "mornbrake-tool --version failed"
  [ "$said" = "mornbrake-tool $version" ] || fail "mornbrake-tool --version said \"$said\""
  "$prefix/bin/mornbrake-tool" --help >/dev/null || fail "mornbrake-tool --help failed"
  # capture runs in its own executable, found in the prefix's libexec/.
  video=$(mktemp -d)
  "$prefix/bin/mornbrake-tool" capture -q --seconds 0.06 -o "$video/one.mkv" ||
    fail "mornbrake-tool capture does not run from the prefix"
  [ -s "$video/one.mkv" ] || fail "mornbrake-tool capture wrote no video from the prefix"
  rm -rf "$video"
fi
if [ -e "$prefix/bin/mornbrake" ]; then
  status=0
  said=$(cd "$prefix" && timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    SDL_AUDIODRIVER=dummy "$prefix/bin/mornbrake" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "mornbrake without a display exited with $status, not 0"
  grep -F "mornbrake: unable to open window" <<<"$said" >/dev/null ||
    fail "mornbrake without a display did not say \"unable to open window\": $said"
fi

# What the pages must say.
for file in "${expected[@]}"; do
  case "$file" in
    */man6/mornbrake.6*)
      text=$(page_text "$prefix/$file")
      for heading in SYNOPSIS DESCRIPTION KEYS 'EXIT STATUS' DIAGNOSTICS 'SEE ALSO'; do
        # A here-string, not a pipe: grep -q may end before a writer has
        # written all, and the pipe's failure would then count as a miss.
        grep -x "$heading" <<<"$text" >/dev/null || fail "$file has no $heading section"
      done
      for message in "no mmx" "no performance counter" "out of memory" "unable to open window"; do
        sed -n '/^DIAGNOSTICS$/,/^[A-Z]/p' <<<"$text" | grep -E "^ +$message( |$)" >/dev/null ||
          fail "$file does not list the message \"$message\" under DIAGNOSTICS"
      done
      statuses=$(echo "$text" | sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
      for status in 0 1; do
        grep -E "^ +$status +[A-Z]" <<<"$statuses" >/dev/null || fail "$file does not explain exit status $status"
      done
      grep -i "any key" <<<"$text" >/dev/null || fail "$file does not say that any key ends the demo"
      grep -i "no arguments" <<<"$text" >/dev/null || fail "$file does not say that the demo takes no arguments"
      ;;
    */man1/mornbrake-tool.1*)
      [ -e "$prefix/bin/mornbrake-tool" ] || fail "$file is installed without mornbrake-tool"
      text=$(page_text "$prefix/$file")
      for heading in SYNOPSIS DESCRIPTION OPTIONS COMMANDS 'EXIT STATUS' 'SEE ALSO'; do
        # A here-string, not a pipe: grep -q may end before a writer has
        # written all, and the pipe's failure would then count as a miss.
        grep -x "$heading" <<<"$text" >/dev/null || fail "$file has no $heading section"
      done
      # subcommands PATH...: the sub-commands that `mornbrake-tool PATH... --help` lists.
      subcommands() {
        "$prefix/bin/mornbrake-tool" "$@" --help | sed -n '/^Subcommands:$/,/^$/p' |
          sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
      }
      commands=$(subcommands)
      [ -n "$commands" ] || fail "mornbrake-tool --help lists no sub-commands"
      for command in $commands; do
        grep -x "   $command" <<<"$text" >/dev/null || fail "$file has no part for \"$command\""
        for sub in $(subcommands "$command"); do
          grep -x "   $command $sub" <<<"$text" >/dev/null || fail "$file has no part for \"$command $sub\""
        done
      done
      echo "$text" | grep -qF -- "--version" || fail "$file does not show --version"
      ;;
  esac
done

# The song page's events are those docs/songs.md tables, by name: the first
# word of each name in backquotes in the first column of a table under "The
# events", and the first word of each tag (or part of one, between commas) of
# the page's EVENTS.
songs_md=$(dirname "$0")/../../docs/songs.md
for file in "${expected[@]}"; do
  case "$file" in
    */man5/mornbrake-song.5*)
      documented=$(sed -n '/^## The events/,/^## The built-in song/p' "$songs_md" | grep '^| `' |
        cut -d'|' -f2 | grep -o '`[^`]*`' | tr -d '`' | awk '{print $1}' | LC_ALL=C sort -u)
      # The line after each .TP, its macro, fonts, escaped hyphens and quotes taken off.
      paged=$(page_source "$prefix/$file" | sed -n '/^\.SH EVENTS/,/^\.SH [^E]/p' |
        awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
        sed -e 's/^\.[A-Z]* //' -e 's/\\f[A-Z]//g' -e 's/\\-/-/g' -e 's/"//g' -e 's/, /\n/g' |
        awk '{print $1}' | LC_ALL=C sort -u)
      [ -n "$documented" ] || fail "no events found in $songs_md"
      if [ "$documented" != "$paged" ]; then
        diff <(echo "$documented") <(echo "$paged") >&2 || true
        fail "the events of $file (+) differ from those of docs/songs.md (-)"
      fi
      ;;
    */lv2/*/manifest.ttl)
      bundle=$prefix/$(dirname "$file")
      command -v lv2_validate >/dev/null || fail "lv2_validate is missing (Debian: lv2-dev, sordi)"
      report=$(lv2_validate "$bundle"/*.ttl 2>&1)
      grep "Found 0 errors" <<<"$report" >/dev/null || fail "lv2_validate finds errors in $bundle: $report"
      ;;
  esac
done

song=$prefix/share/mornbrake/songs/second.mbsg
if [ -e "$song" ]; then
  sound=$(mktemp -d)
  "$prefix/bin/mornbrake-tool" audio -q --song "$song" -o "$sound/second.wav" --blocks 5 ||
    fail "mornbrake-tool cannot play the installed example song"
  rm -rf "$sound"
fi

echo "install: ${#expected[@]} files in $prefix, as expected"
