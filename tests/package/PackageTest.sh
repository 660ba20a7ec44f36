#!/bin/sh
# Makes the Debian packages with CPack into a scratch folder and checks them as dpkg sees them:
# control fields, file lists, and the unpacked programs finding what they need from /usr.
# Arguments: the build folder, the project's version, the library folder (lib/<tuple>), a scratch
# folder (emptied first), the cpack program.
set -eu
build=$1 version=$2 libdir=$3 work=$4 cpack=$5
arch=$(dpkg --print-architecture)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
echo "Making the packages in $work"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}

app="$work/tquillot2_${version}_${arch}.deb"
dev="$work/libquillot2-dev_${version}_${arch}.deb"
for deb in "$app" "$dev"; do
  [ -f "$deb" ] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }
done

# field FILE NAME: the control field's value.
field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
  got=$(field "$1" "$2")
  [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got', not '$3'"
}
expect_field "$app" Package tquillot2
expect_field "$dev" Package libquillot2-dev
for deb in "$app" "$dev"; do
  expect_field "$deb" Version "$version"
  expect_field "$deb" Architecture "$arch"
  [ -n "$(field "$deb" Maintainer)" ] || fail "$(basename "$deb"): no Maintainer"
done
expect_field "$app" Recommends "gnome-keyring, bash-completion"

# depends FILE NAME: the package named in Depends, alone or with a version.
depends() {
  field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//' | grep -qx "$2"
}
# The libraries loaded at run time, and what dpkg-shlibdeps finds in the ELF files (the window
# links Qt Widgets; the browser module Qt WebEngine).
for dep in libcurl4 libsecret-1-0 libc6 libqt6widgets6 libqt6webenginewidgets6; do
  depends "$app" "$dep" || fail "tquillot2 does not depend on $dep: $(field "$app" Depends)"
done
for dep in libssl-dev zlib1g-dev rapidjson-dev; do
  depends "$dev" "$dep" || fail "libquillot2-dev does not depend on $dep: $(field "$dev" Depends)"
done

# has FILE PATH: the package holds that path (file or link).
for deb in "$app" "$dev"; do
  dpkg-deb -c "$deb" | awk '{ p = $6; sub(/^\./, "", p); print p }' >"$deb.files"
done
has() { grep -qx "$2" "$1.files"; }
id=org.tquillot2.TQuillot2
for path in /usr/bin/TQuillot2Demo /usr/bin/tquillot2 \
  "/usr/$libdir/tquillot2/TQuillot2Browser.so" \
  /usr/share/man/man1/tquillot2.1.gz /usr/share/man/man1/TQuillot2Demo.1.gz \
  /usr/share/bash-completion/completions/tquillot2 /usr/share/zsh/vendor-completions/_tquillot2 \
  "/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml" \
  "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$id.png" "/usr/share/icons/hicolor/256x256/apps/$id.png" \
  /usr/share/doc/tquillot2/copyright /usr/share/doc/tquillot2/changelog.gz; do
  has "$app" "$path" || fail "tquillot2 lacks $path"
done
for path in "/usr/$libdir/libquillot2_client.a" /usr/include/quillot2/TQuillot2ClassUnit.h \
  "/usr/$libdir/pkgconfig/quillot2.pc" "/usr/$libdir/cmake/quillot2/quillot2Config.cmake" \
  "/usr/$libdir/cmake/quillot2/quillot2ConfigVersion.cmake" \
  /usr/share/doc/libquillot2-dev/copyright; do
  has "$dev" "$path" || fail "libquillot2-dev lacks $path"
done
# Each file in one package only, and no build-tree leftovers.
has "$app" "/usr/$libdir/libquillot2_client.a" && fail "tquillot2 holds the static library"
has "$dev" /usr/bin/tquillot2 && fail "libquillot2-dev holds a program"
has "$app" /usr/bin/TQuillot2Browser.so && fail "the browser module sits in /usr/bin"

# The programs as dpkg puts them down, run from the unpacked tree: the command line runs, and the
# window program finds its browser module in the library folder, not beside itself.
root="$work/root"
dpkg-deb -x "$app" "$root"
dpkg-deb -x "$dev" "$root"
out=$("$root/usr/bin/tquillot2" --version) || fail "tquillot2 --version failed"
[ "$out" = "tquillot2 $version" ] || fail "tquillot2 --version says '$out'"
out=$("$root/usr/bin/TQuillot2Demo" --version 2>/dev/null) || fail "TQuillot2Demo --version failed"
echo "$out"
echo "$out" | grep -qx "TQuillot2Demo $version" || fail "TQuillot2Demo --version says '$out'"
echo "$out" | grep -qx "browser module: $root/usr/$libdir/tquillot2/TQuillot2Browser.so" ||
  fail "the window program does not find its browser module: '$out'"
grep -q "^Version: $version\$" "$root/usr/$libdir/pkgconfig/quillot2.pc" ||
  fail "quillot2.pc does not say version $version"
grep -q "\"$version\"" "$root/usr/$libdir/cmake/quillot2/quillot2ConfigVersion.cmake" ||
  fail "the CMake package's version file does not say $version"
grep -q "release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not name release $version"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "Both packages hold what they should."
