#!/usr/bin/env bash
# Checks of the installed game, run by ctest (see CMakeLists.txt beside this file).
#
#   check_install.sh tree     BUILD PREFIX            install the build into PREFIX, afresh
#   check_install.sh layout   BUILD PREFIX APP_ID     the files where a Linux desktop looks
#   check_install.sh desktop  BUILD PREFIX APP_ID     the desktop entry validates and points home
#   check_install.sh metainfo BUILD PREFIX APP_ID     the AppStream metainfo validates
#   check_install.sh options  BUILD PREFIX VERSION    --help, --version, bad options: no display
#   check_install.sh deb      BUILD OUTDIR            cpack's Debian package: files, dependencies
#
# Exit status 0: passed; 77: skipped (a tool it needs is not installed); anything else: failed.
set -uo pipefail

step=$1 build=$2 target=$3 extra=${4:-}
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
need_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "$1 is not installed (Debian package $2); scripts/setup.sh installs it."
  return 1
}
expect_file() {
  [ -f "$1" ] || fail "no file $1"
}
# A PNG file of the given size.
expect_png() {
  local file=$1 size=$2 header
  expect_file "$file"
  [ -f "$file" ] || return 0
  # The signature, then the IHDR chunk's width and height, big-endian.
  header=$(od -An -tx1 -N24 "$file" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "$file is not a PNG file"
  [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] ||
    fail "$file is not $size x $size"
}

case $step in
tree)
  rm -rf "$target"
  cmake --install "$build" --prefix "$target" >/dev/null || exit 1
  echo "installed into $target"
  ;;

layout)
  id=$extra
  [ -x "$target/bin/kestrane" ] || fail "no executable $target/bin/kestrane"
  [ -x "$target/libexec/kestrane/kestrane-mesh-reader" ] ||
    fail "no mesh reader $target/libexec/kestrane/kestrane-mesh-reader"
  # The data folder holds exactly what the generator wrote, byte for byte, and nothing else.
  data="$build/data"
  expected=$(cd "$data" && find . -type f ! -name .stamp ! -name '*.part' | sort)
  installed=$(cd "$target/share/kestrane" 2>/dev/null && find . -type f | sort)
  [ "$expected" = "$installed" ] ||
    fail "share/kestrane differs from the build's data:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
  echo "$installed" | grep -qx './env5.x' || fail "no share/kestrane/env5.x"
  echo "$installed" | grep -qx './title.jpg' || fail "no share/kestrane/title.jpg"
  for f in $installed; do
    cmp -s "$data/$f" "$target/share/kestrane/$f" || fail "share/kestrane/$f differs from the build's"
  done
  expect_file "$target/share/applications/$id.desktop"
  expect_file "$target/share/metainfo/$id.metainfo.xml"
  expect_png "$target/share/icons/hicolor/256x256/apps/$id.png" 256
  expect_png "$target/share/icons/hicolor/48x48/apps/$id.png" 48
  ;;

desktop)
  id=$extra
  need_tool desktop-file-validate desktop-file-utils || exit 1
  entry="$target/share/applications/$id.desktop"
  expect_file "$entry"
  desktop-file-validate "$entry" || fail "desktop-file-validate reported the entry above"
  grep -qx 'Exec=kestrane' "$entry" || fail "the entry does not run kestrane"
  grep -qx "Icon=$id" "$entry" || fail "the entry does not name the icon $id"
  grep -qx 'Categories=Game;.*' "$entry" || fail "the entry is not in the Game category"
  ;;

metainfo)
  id=$extra
  need_tool appstreamcli appstream || exit 1
  file="$target/share/metainfo/$id.metainfo.xml"
  expect_file "$file"
  appstreamcli validate --no-net "$file" || fail "appstreamcli validate reported the above"
  # The whole tree: the metainfo with the desktop entry it launches.
  appstreamcli validate-tree --no-net "$target" || fail "appstreamcli validate-tree reported the above"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$file" ||
    fail "the metainfo does not launch $id.desktop"
  grep -q "<project_license>MIT</project_license>" "$file" ||
    fail "the metainfo does not name the MIT licence"
  ;;

options)
  version=$extra
  exe="$target/bin/kestrane"
  # No display at all: these must answer before any window system is touched.
  run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$exe" "$@"; }
  out=$(run --version 2>&1)
  status=$?
  [ $status -eq 0 ] && [ "$out" = "kestrane $version" ] ||
    fail "--version: status $status, printed '$out', not 'kestrane $version'"
  out=$(run --help 2>/dev/null)
  status=$?
  [ $status -eq 0 ] && [[ $out == "Usage: kestrane [OPTION]..."* ]] ||
    fail "--help: status $status, printed '$out'"
  for bad in "--bogus" "--windowed 1001" "--lang de"; do
    # shellcheck disable=SC2086
    err=$(run $bad 2>&1 >/dev/null)
    status=$?
    [ $status -eq 2 ] && [[ $err == kestrane:* ]] ||
      fail "$bad: status $status (not 2), said '$err'"
  done
  ;;

deb)
  need_tool cpack cmake && need_tool dpkg-deb dpkg || exit 77
  need_tool dpkg-shlibdeps dpkg-dev || exit 77
  rm -rf "$target"
  (cd "$build" && cpack -G DEB -B "$target" >"$target.log" 2>&1) ||
    { cat "$target.log"; fail "cpack -G DEB"; exit 1; }
  debs=("$target"/*.deb)
  [ -f "${debs[0]}" ] || { cat "$target.log"; fail "cpack made no .deb"; exit 1; }
  deb=${debs[0]}
  echo "package: $deb"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in ./usr/bin/kestrane ./usr/libexec/kestrane/kestrane-mesh-reader ./usr/share/kestrane/env5.x ./usr/share/kestrane/title.jpg \
    ./usr/share/applications/io.github.kestrane.Kestrane.desktop \
    ./usr/share/metainfo/io.github.kestrane.Kestrane.metainfo.xml \
    ./usr/share/icons/hicolor/256x256/apps/io.github.kestrane.Kestrane.png \
    ./usr/share/doc/kestrane/copyright ./usr/share/doc/kestrane/changelog.gz \
    ./usr/share/man/man6/kestrane.6.gz; do
    echo "$contents" | grep -qx "$path" || fail "the package does not hold $path"
  done
  echo "$contents" | grep -q '\.stamp$' && fail "the package holds the build's .stamp"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # Every package named, alternatives included, one a line.
  names=$(echo "$depends" | tr ',|' '\n\n' | awk '{print $1}')
  # What dpkg-shlibdeps finds in the executable (the library packages' names carry their ABI
  # versions, which differ between releases), and the fonts the menu asks for.
  for package in libc6 'libstdc\+\+6' 'libqt6core6.*' 'libqt6gui6.*' 'libqt6widgets6.*' \
    'libqt6network6.*' 'libopenal1.*' 'libsndfile1.*' 'libassimp[0-9].*' \
    'libjpeg.*' fonts-liberation; do
    echo "$names" | grep -Eqx "$package" || fail "Depends names no package $package"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = kestrane ] || fail "the package is not called kestrane"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [[ $maintainer == "The Kestrane developers <"*">" && $maintainer != *example.* ]] ||
    fail "the maintainer is '$maintainer'"
  # What Debian's own checker says of the package: no error.
  if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$deb" >"$target/lintian.log" 2>&1
    cat "$target/lintian.log"
    grep -q '^E: ' "$target/lintian.log" && fail "lintian reports errors"
  else
    fail "lintian is not installed (scripts/setup.sh installs it)"
  fi
  ;;

*)
  echo "unknown step $step"
  exit 2
  ;;
esac

[ $failures -eq 0 ] || exit 1
