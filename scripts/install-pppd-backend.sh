#!/usr/bin/env bash
# install-pppd-backend.sh [--build DIR] [--group NAME] [--root DIR] [--uninstall]
#
# Installs the pppd backend of the line service (run as root):
#   /usr/lib/korvanel/korvanel-lined, /usr/lib/korvanel/korvanel-pppd-hook
#                                       the built programs (from DIR/dist)
#   /etc/systemd/system/korvanel-lined.service
#                                       the system service, enabled and
#                                       started when systemd runs
#   /etc/ppp/ip-up.d/korvanel, /etc/ppp/ip-down.d/korvanel
#                                       pppd's hooks, which tell the service
#                                       that a line of ours came up or went
#   the group NAME (default netdev)     made when missing; its members may
#                                       use the service
# --root DIR installs under DIR instead of / and leaves systemd alone (the
# group goes into DIR/etc/group, which must exist). --uninstall stops the
# service and removes what the install put in place; the group, the phone
# book in /var/lib/korvanel and pppd itself stay.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
group=netdev
root=/
uninstall=0

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --group) group=${2:?--group needs a name}; shift 2 ;;
    --root) root=${2:?--root needs a folder}; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install-pppd-backend.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

case "$group" in
  *[!a-z0-9_-]*|-*|'') echo "install-pppd-backend.sh: '$group' is not a plain group name" >&2; exit 2 ;;
esac
if [ "$root" = / ] && [ "$(id -u)" -ne 0 ]; then
  echo "install-pppd-backend.sh: run as root (or with --root DIR)" >&2
  exit 2
fi
root=${root%/}
systemd=0
[ -z "$root" ] && [ -d /run/systemd/system ] && systemd=1

libdir="$root/usr/lib/korvanel"
unit="$root/etc/systemd/system/korvanel-lined.service"
hooks=("$root/etc/ppp/ip-up.d/korvanel" "$root/etc/ppp/ip-down.d/korvanel")

if [ $uninstall -eq 1 ]; then
  if [ $systemd -eq 1 ]; then
    systemctl disable --now korvanel-lined.service 2>/dev/null || true
  fi
  rm -f "${hooks[@]}" "$unit" "$libdir/korvanel-lined" "$libdir/korvanel-pppd-hook"
  rmdir "$libdir" 2>/dev/null || true
  [ $systemd -eq 1 ] && systemctl daemon-reload
  echo "Removed the pppd backend; the group '$group' and /var/lib/korvanel are left."
  exit 0
fi

sources=("$build/dist/korvanel-lined" "$build/dist/korvanel-pppd-hook"
  "$here/services/pppd/system/korvanel-lined.service"
  "$here/services/pppd/system/ip-up.d/korvanel" "$here/services/pppd/system/ip-down.d/korvanel")
for f in "${sources[@]}"; do
  if [ ! -f "$f" ]; then
    echo "install-pppd-backend.sh: $f is missing (build first: scripts/build.sh)" >&2
    exit 1
  fi
done

# The group first: the service refuses to start without it.
if [ -z "$root" ]; then
  getent group "$group" >/dev/null || groupadd --system "$group"
else
  grep -q "^$group:" "$root/etc/group" 2>/dev/null || groupadd --system --prefix "$root" "$group"
fi

install -d -m 0755 "$libdir" "$root/etc/systemd/system" "$root/etc/ppp/ip-up.d" \
  "$root/etc/ppp/ip-down.d"
install -m 0755 "$build/dist/korvanel-lined" "$build/dist/korvanel-pppd-hook" "$libdir/"
install -m 0755 "$here/services/pppd/system/ip-up.d/korvanel" "${hooks[0]}"
install -m 0755 "$here/services/pppd/system/ip-down.d/korvanel" "${hooks[1]}"
if [ "$group" = netdev ]; then
  install -m 0644 "$here/services/pppd/system/korvanel-lined.service" "$unit"
else
  sed "s|^ExecStart=.*|& --group $group|" "$here/services/pppd/system/korvanel-lined.service" >"$unit.new"
  chmod 0644 "$unit.new"
  mv -f "$unit.new" "$unit"
fi

if [ $systemd -eq 1 ]; then
  systemctl daemon-reload
  systemctl enable korvanel-lined.service
  # A restart leaves live lines up (KillMode=process); the new service takes them over.
  systemctl restart korvanel-lined.service
fi
echo "Installed the pppd backend under ${root:-/}; members of '$group' may dial with [Line] Backend=pppd."
