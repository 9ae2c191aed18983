#!/usr/bin/env bash
# Checks a built Debian package of Quorvane: it holds the two programs, the
# help file, both manual pages (compressed), its copyright and changelog
# under /usr, depends on nothing but the C and C++ runtime and terminfo
# (libtinfo), and passes
# lintian without errors or warnings when lintian is installed.
set -euo pipefail
deb=${1:?usage: check_package.sh quorvane_VERSION_ARCH.deb}

listing=$(dpkg-deb -c "$deb")
faults=0
fault() {
  echo "check_package: $*" >&2
  faults=1
}

# Mode and path of each entry.
entries=$(awk '{print $1, $NF}' <<<"$listing")
for path in ./usr/bin/zanrun ./usr/bin/zan; do
  grep -qxF -- "-rwxr-xr-x $path" <<<"$entries" || fault "$deb lacks the program $path"
done
for path in ./usr/share/quorvane/ZAN.HLP ./usr/share/man/man1/zanrun.1.gz ./usr/share/man/man1/zan.1.gz \
  ./usr/share/doc/quorvane/copyright ./usr/share/doc/quorvane/changelog.Debian.gz; do
  grep -qxF -- "-rw-r--r-- $path" <<<"$entries" || fault "$deb lacks $path"
done

# The licence the copyright file grants.
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/quorvane/copyright | grep -qx 'License: Expat' ||
  fault "$deb's copyright names no MIT (Expat) licence"

# Package names of Depends, without their versions.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed -e 's/([^)]*)//g' -e 's/[ ]//g' <<<"$depends" | tr ',|' '\n\n' | sed '/^$/d')
for name in $names; do
  case "$name" in
    libc6 | libstdc++6 | libgcc-s1 | libtinfo6) ;;
    *) fault "unexpected dependency $name" ;;
  esac
done
for needed in libc6 libstdc++6; do
  grep -qxF -- "$needed" <<<"$names" || fault "Depends lacks $needed"
done

# Debian's own checks of the package's contents.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" || fault "lintian finds errors or warnings in $deb"
else
  echo "check_package: lintian is not installed; its checks are skipped" >&2
fi

[ "$faults" -eq 0 ] || exit 1
echo "check_package: $(basename "$deb") holds zanrun, zan, ZAN.HLP, both manual pages, copyright and changelog; Depends: $depends"
