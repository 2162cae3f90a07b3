# shellcheck shell=bash
# Sourced by the scripts that need Debian packages.

# as_root COMMAND [ARG...]: runs the command as root, through sudo unless
# this already is root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing_packages [--with-recommends] PACKAGE...: installs with
# apt-get those of the packages that are not installed, and nothing when all
# are. apt-get waits up to ten minutes for another apt-get or dpkg to let go
# of the lock. --with-recommends installs what they recommend too.
install_missing_packages() {
  local recommends=(--no-install-recommends)
  if [ "${1:-}" = --with-recommends ]; then
    recommends=()
    shift
  fi
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    "${recommends[@]}" "${missing[@]}" >&2
}
