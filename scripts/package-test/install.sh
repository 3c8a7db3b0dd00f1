# The package test: build the package, check its control fields, install it.
# shellcheck shell=bash

build_package() {
  step "Paket bauen"
  rm -f "$build"/qorsetup_*.deb
  prepare_preset package package
  local debs=("$build"/qorsetup_*_amd64.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "Der Bau hat nicht genau ein qorsetup_*_amd64.deb in build-package/ geschrieben."
  deb=${debs[0]}
  version=$(dpkg-deb -f "$deb" Version)
  [ "$(basename "$deb")" = "qorsetup_${version}_amd64.deb" ] || fail "Der Paketname $(basename "$deb") passt nicht zur Version $version."

  # What dpkg-shlibdeps cannot see: the client library, opened at run time.
  local depends recommends need
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for need in libfbclient2 libqt6widgets6 libqt6core6; do
    grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends nennt $need nicht: $depends"
  done
  for need in firebird3.0-server x11-xserver-utils; do
    grep -Eq "(^|, )$need( |,|$)" <<<"$recommends" || fail "Recommends nennt $need nicht: $recommends"
  done
}

# Debian's own checks: every error and warning fails the test, unless the package records
# why it stands (its lintian overrides); lintian's exit status says so.
check_lintian() {
  step "lintian"
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail_with "$work/lintian.log" "lintian meldet Fehler oder Warnungen zu $(basename "$deb")."
}

install_package() {
  step "Paket installieren"
  (cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")") >"$work/apt.log" 2>&1 ||
    fail_with "$work/apt.log" "apt-get install ./$(basename "$deb") scheitert."
  [ "$(package_state)" = installed ] || fail "qorsetup ist nach apt-get install nicht installiert."
}
