#!/usr/bin/env bash
# Installs the Debian package in a clean Debian 12 root and proves that the program never writes into
# its installed folder: writing commands of telmaris-cli and the window, as root and as a normal user,
# then `dpkg --verify` must be silent, nothing under /usr may be newer, a reinstall keeps root's bookmark
# list, and `apt-get purge` must leave nothing of the package.
#   sudo scripts/package-check.sh ROOT MIRROR [DEB]
# ROOT: a folder for the Debian root (made with debootstrap when it holds none yet); MIRROR: the Debian
# mirror to make it from; DEB: the package (the newest build/telmaris_*.deb unless given).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 ROOT MIRROR [DEB]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, mount and chroot need it)" >&2; exit 2; }
root=$(mkdir -p "$1" && cd "$1" && pwd)
mirror=$2
deb=${3:-$(ls -t "$(dirname "$0")"/../build/telmaris_*.deb | head -1)}
[ -f "$deb" ] || { echo "no package: $deb" >&2; exit 2; }

command -v debootstrap >/dev/null || apt-get install -y debootstrap >/dev/null
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
trap 'umount "$root/dev/pts" "$root/dev" "$root/proc"' EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/srv/check"
cp "$deb" "$root/srv/check/telmaris.deb"

# Closes the window as its title bar's button does, so it leaves as a user would have it leave.
cat > "$root/srv/check/closewin.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>
int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    Window r, p, *kids;
    unsigned n, sent = 0;
    XQueryTree(d, DefaultRootWindow(d), &r, &p, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
        XClassHint h;
        XWindowAttributes a;
        if (!XGetClassHint(d, kids[i], &h))
            continue;
        const int ours = strcmp(h.res_name, "telmaris") == 0;
        XFree(h.res_name);
        XFree(h.res_class);
        if (!ours || !XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable)
            continue;
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = kids[i];
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        XSendEvent(d, kids[i], False, NoEventMask, &e);
        ++sent;
    }
    XCloseDisplay(d);
    return sent ? 0 : 1;
}
EOF
gcc -O -o "$root/srv/check/closewin" "$root/srv/check/closewin.c" -lX11

cat > "$root/srv/check/exercise.sh" <<'EOF'
#!/bin/bash
# The commands that write, then the window for a few seconds.
set -u
cd "$HOME"
export XDG_RUNTIME_DIR=$(mktemp -d)
# Some are refused on a read-only folder (the update flags, the download); they must refuse, not write.
cli() { telmaris-cli "$@" >/dev/null 2>&1 || true; }
cli start
cli banners next --count 40 --page 0
cli banners next --count 10 --page 2
cli bookmarks create "list of $(id -un)"
cli bookmarks add 1 1
cli bookmarks add-all 1 --search a
cli updates remember prg true
cli updates remember base true
cli download --url http://127.0.0.1:9/Data_Update.zip
QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a bash -c \
  'telmaris & pid=$!; sleep 6; /srv/check/closewin || { kill $pid; exit 1; }; wait $pid' 2>/dev/null ||
  { echo "$(id -un): the window did not run and close"; exit 1; }
telmaris-cli bookmarks lists 2>/dev/null | grep -q "list of $(id -un)" || { echo "$(id -un): no bookmark list"; exit 1; }
[ -f "$HOME/.local/share/Telmaris/telmaris.ini" ] || { echo "$(id -un): the window state was not kept"; exit 1; }
EOF
chmod 755 "$root/srv/check/exercise.sh"

chroot "$root" /bin/bash -s <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; exit 1; }
apt-get update -q >/dev/null
apt-get install -y -q /srv/check/telmaris.deb xvfb xauth >/dev/null
id tester >/dev/null 2>&1 || useradd -m -s /bin/bash tester
dpkg -L telmaris > /srv/check/owned
touch /srv/check/before
sleep 1
HOME=/root /srv/check/exercise.sh
su - tester -c /srv/check/exercise.sh
[ -z "$(dpkg --verify telmaris)" ] || fail "dpkg --verify: $(dpkg --verify telmaris)"
[ -z "$(find /usr -newer /srv/check/before)" ] || fail "written under /usr: $(find /usr -newer /srv/check/before)"
# An update archive put into the installed folder by hand is not applied there either.
rm -rf /srv/check/next
QT_QPA_PLATFORM=offscreen telmaris-demo-city --next-edition-of /usr/lib/telmaris --out /srv/check/next >/dev/null 2>&1
cp /srv/check/next/Data_Update.zip /usr/lib/telmaris/
HOME=/root telmaris-cli start 2>/dev/null | grep -q '"databaseReplaced": false' || fail "the archive was applied"
rm /usr/lib/telmaris/Data_Update.zip
[ -z "$(dpkg --verify telmaris)" ] || fail "dpkg --verify after the archive: $(dpkg --verify telmaris)"
apt-get install -y -q --reinstall /srv/check/telmaris.deb >/dev/null
HOME=/root telmaris-cli bookmarks lists 2>/dev/null | grep -q "list of root" || fail "root's list is gone after a reinstall"
apt-get purge -y -q telmaris >/dev/null
# The folders the package shares with others (/usr/bin …) stay; its own are named after it.
while read -r path; do
  [ -d "$path" ] && continue
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "left after purge: $path"
done < /srv/check/owned
[ -z "$(find /usr -iname '*telmaris*')" ] || fail "left after purge: $(find /usr -iname '*telmaris*')"
echo "the package writes nothing under /usr and purge leaves nothing"
EOF
