#!/usr/bin/env bash
# A real update through the signed apt repository: the package of the build given as the
# argument is made as version N and N+1 with a throw-away release key, N is published with
# scripts/publish-repo and served on loopback, installed with norvanenetwork-apt-source,
# then N+1 is published and `apt-get update && apt-get upgrade` brings it. A repository
# signed with another key and one whose Packages file was changed are refused. Both
# packages pass lintian. Needs root; skipped (77) otherwise, or when the package is
# installed already (a user's own installation is never touched). apt sees only the
# test's sources, so the machine's own are neither read nor changed.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
package=norvanenetwork
sources=/etc/apt/sources.list.d/norvanenetwork.sources
fail() { echo "apt_update_test: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "apt_update_test: needs root to install a package; skipped"; exit 77; }
for name in $package $package-apt-source; do
    if dpkg-query -W -f '${Status}' "$name" 2>/dev/null | grep -q "installed"; then
        echo "apt_update_test: $name is installed on this machine already; skipped"
        exit 77
    fi
done
[ ! -e "$sources" ] || { echo "apt_update_test: $sources exists already; skipped"; exit 77; }

work=$(mktemp -d)
server_pid=""
installed=0
lists="$work/lists"
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    if [ "$installed" -eq 1 ]; then
        apt-get remove --purge -y -o DPkg::Lock::Timeout=300 $package-apt-source $package \
            > /dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# apt with the test's sources and lists only.
apt_test() {
    local list=$1
    shift
    apt-get -o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts=- \
        -o Dir::State::Lists="$lists" -o APT::Get::List-Cleanup=0 \
        -o DPkg::Lock::Timeout=300 "$@"
}

echo "== a throw-away release key, and another one"
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "Norvane test release <release@invalid>" ed25519 sign 1d
gpg --batch --quiet --passphrase '' --quick-gen-key "Someone else <other@invalid>" ed25519 sign 1d
gpg --batch --export "release@invalid" > "$work/keyring.gpg"

echo "== the packages of version N and N+1"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ "$version" =~ ^(.*)\+([0-9]+)$ ]] || fail "unexpected version '$version'"
next="${BASH_REMATCH[1]}+$(( BASH_REMATCH[2] + 1 ))"
for v in "$version" "$next"; do
    cpack --config "$build/CPackConfig.cmake" -B "$work/out-$v" -D NORVANE_ALLOW_LOCAL_NETWORK=ON \
        -D CPACK_PACKAGE_VERSION="$v" \
        -D CPACK_NORVANE_ARCHIVE_KEYRING="$work/keyring.gpg" > "$work/cpack-$v.log" 2>&1 ||
        { cat "$work/cpack-$v.log"; fail "cpack of $v failed"; }
done
deb_n=$(ls "$work/out-$version"/${package}_*.deb)
deb_next=$(ls "$work/out-$next"/${package}_*.deb)
[ "$(dpkg-deb -f "$deb_next" Version)" = "$next" ] || fail "the N+1 package is not version $next"

echo "== serving the repository on loopback"
repo="$work/repo"
mkdir -p "$repo"
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$work" 0 > "$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; fail "the file server did not start"; }
url="http://127.0.0.1:$port/repo"
source_deb=$("$root/scripts/apt-source-package" --version "$version" --url "$url" --out "$work/out-source")
"$root/scripts/publish-repo" --key release@invalid "$repo" "$deb_n" "$source_deb"

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb_n" "$source_deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian failed"; }
cat "$work/lintian.log"

echo "== installing N with its apt source"
installed=1
mkdir -p "$lists/partial"
apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb_n" "$source_deb" \
    > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "installing N failed"; }
[ -f "$sources" ] || fail "$sources was not installed"
grep -q "^URIs: $url$" "$sources" || fail "$sources does not name $url"
cmp -s /usr/share/keyrings/norvanenetwork-archive-keyring.gpg "$work/keyring.gpg" ||
    fail "the package does not ship the release keyring"
[ "$(cat /usr/share/norvanenetwork/version)" = "$version" ] || fail "the installed version file is wrong"
apt_test "$sources" update > "$work/update-1.log" 2>&1 || { cat "$work/update-1.log"; fail "apt-get update failed"; }
apt_test "$sources" install -y $package > "$work/install-repo.log" 2>&1 ||
    { cat "$work/install-repo.log"; fail "apt-get install $package from the repository failed"; }
[ "$(dpkg-query -W -f '${Version}' $package)" = "$version" ] || fail "not version $version after install"

echo "== publishing N+1: apt-get update && apt-get upgrade"
"$root/scripts/publish-repo" --key release@invalid "$repo" "$deb_next"
apt_test "$sources" update > "$work/update-2.log" 2>&1 || { cat "$work/update-2.log"; fail "apt-get update failed"; }
apt_test "$sources" upgrade -y > "$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "apt-get upgrade failed"; }
[ "$(dpkg-query -W -f '${Version}' $package)" = "$next" ] || { cat "$work/upgrade.log"; fail "not upgraded to $next"; }
[ "$(cat /usr/share/norvanenetwork/version)" = "$next" ] || fail "the version file was not upgraded"
# Both versions stay in the pool; the index lists both.
[ "$(grep -c "^Package: $package$" "$repo/dists/stable/main/binary-amd64/Packages")" -eq 2 ] ||
    fail "the index does not list both versions"

# A source of the test's own for a copy of the repository, trusting the same keyring.
refused_source() {
    local name=$1
    cat > "$work/$name.sources" <<SOURCES
Types: deb
URIs: http://127.0.0.1:$port/$name
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/norvanenetwork-archive-keyring.gpg
SOURCES
    echo "$work/$name.sources"
}

echo "== a repository signed with another key is refused"
other="$work/other"
mkdir -p "$other"
"$root/scripts/publish-repo" --key other@invalid "$other" "$deb_n" > /dev/null
if apt_test "$(refused_source other)" update > "$work/update-other.log" 2>&1; then
    cat "$work/update-other.log"
    fail "apt accepted a repository signed with another key"
fi
grep -q -E "NO_PUBKEY|is not signed" "$work/update-other.log" ||
    { cat "$work/update-other.log"; fail "apt refused the other key's repository for another reason"; }

echo "== a changed Packages file is refused"
tampered="$work/tampered"
cp -a "$repo" "$tampered"
index=$(readlink -f "$tampered/dists")/stable/main/binary-amd64
sed -i "0,/^Description: .*/s//Description: tampered with/" "$index/Packages"
gzip -9nf -k "$index/Packages"
if apt_test "$(refused_source tampered)" update > "$work/update-tampered.log" 2>&1; then
    cat "$work/update-tampered.log"
    fail "apt accepted a changed Packages file"
fi
grep -q -E "Hash Sum mismatch|unexpected size" "$work/update-tampered.log" ||
    { cat "$work/update-tampered.log"; fail "apt refused the changed index for another reason"; }

echo "== removing the packages"
apt-get remove --purge -y -o DPkg::Lock::Timeout=300 $package-apt-source $package \
    > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove failed"; }
installed=0
[ ! -e "$sources" ] || fail "$sources is left behind"
[ ! -e /usr/share/keyrings/norvanenetwork-archive-keyring.gpg ] || fail "the keyring is left behind"
echo "apt_update_test: passed"
