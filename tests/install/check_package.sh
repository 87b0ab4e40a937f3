#!/usr/bin/env bash
# Builds the Debian package of a build and checks it with dpkg-deb.
#
#   check_package.sh BUILD_DIR WORK_DIR VERSION FILES DEPENDS
#
# Runs `cpack -G DEB` with BUILD_DIR's CPack configuration into WORK_DIR
# (emptied first) and checks that it makes one mornbrake_VERSION_ARCH.deb
# whose control names the package, version and architecture, a maintainer,
# a description and a Depends with a package starting with each name of
# DEPENDS (comma separated: the Debian names of the libraries the programs
# use, which dpkg-shlibdeps has to find); that it holds exactly the FILES
# (comma separated, below /usr); that, unpacked, its programs are stripped,
# carry no .comment section and (with MB_HARDENED=1 in the environment, for a
# hardened build) were linked with full RELRO, and
# mornbrake-tool prints "mornbrake-tool VERSION"; and, when lintian is
# installed (the test command installs it), that Debian's checker reports no
# error and no warning about it.
set -euo pipefail

if [ $# -ne 5 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
build=$(cd "$1" && pwd)
work=$2
version=$3
IFS=, read -r -a files <<<"$4"
IFS=, read -r -a depends <<<"$5"

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps file readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: cmake, dpkg, dpkg-dev, file, binutils)"
done

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
log=$work/cpack.log
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$log" 2>&1; then
  cat "$log" >&2
  fail "cpack -G DEB failed"
fi
# CPack only warns when dpkg-shlibdeps fails, and leaves Depends out.
if grep -qi "warning" "$log"; then
  cat "$log" >&2
  fail "cpack warned"
fi

arch=$(dpkg --print-architecture)
deb=$work/out/mornbrake_${version}_${arch}.deb
[ -f "$deb" ] || { ls -l "$work/out" >&2; fail "no mornbrake_${version}_${arch}.deb was made"; }
count=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
[ "$count" -eq 1 ] || fail "$count packages were made, not 1"

dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read the package"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mornbrake ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\""
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

depends_field=$(field Depends)
[ -n "$depends_field" ] || fail "the package declares no Depends"
for name in "${depends[@]}"; do
  echo "$depends_field" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$name" ||
    fail "Depends ($depends_field) names no $name"
done
echo "package: Depends: $depends_field"

# Exactly the expected files (directories aside).
actual=$(dpkg-deb --contents "$deb" | grep -v '^d' | awk '{print $6}' | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf 'usr/%s\n' "${files[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "the packaged files (+) differ from the expected ones (-)"
fi
# Nothing is owned by the builder.
if dpkg-deb --contents "$deb" | awk '{print $2}' | grep -v '^root/root$' | grep -q .; then
  fail "the package holds files not owned by root"
fi

root=$work/root
dpkg-deb --extract "$deb" "$root" || fail "dpkg-deb cannot unpack the package"
for file in "${files[@]}"; do
  case "$file" in
    bin/*|libexec/*)
      [ -x "$root/usr/$file" ] || fail "usr/$file is not executable"
      if readelf --section-headers "$root/usr/$file" | grep -q '\.symtab'; then
        fail "usr/$file is not stripped"
      fi
      if readelf --section-headers "$root/usr/$file" | grep -q '\.comment'; then
        fail "usr/$file keeps its .comment section"
      fi
      if [ "${MB_HARDENED:-0}" = 1 ]; then
        readelf --dynamic "$root/usr/$file" | grep -q 'BIND_NOW' || fail "usr/$file is not linked with -z now"
        readelf --program-headers "$root/usr/$file" | grep -q 'GNU_RELRO' ||
          fail "usr/$file is not linked with -z relro"
      fi
      ;;
    */man[0-9]/*.gz)
      gzip -t "$root/usr/$file" || fail "usr/$file is not gzip"
      ;;
  esac
done
if [ -e "$root/usr/bin/mornbrake-tool" ]; then
  said=$("$root/usr/bin/mornbrake-tool" --version) || fail "the packaged mornbrake-tool does not run"
  [ "$said" = "mornbrake-tool $version" ] || fail "the packaged mornbrake-tool --version said \"$said\""
fi

if command -v lintian >/dev/null; then
  # Root is warned against in a line of its own, which is no finding.
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
    cat "$work/lintian.txt" >&2
    fail "lintian reports errors or warnings"
  fi
  if grep -E '^[EW]: ' "$work/lintian.txt"; then
    fail "lintian reports errors or warnings"
  fi
  echo "package: lintian reports no error and no warning"
else
  echo "package: lintian is not installed (Debian: lintian): not checked by it"
fi

echo "package: $(basename "$deb"), ${#files[@]} files"
