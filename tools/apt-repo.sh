#!/usr/bin/env bash
# Adds Debian packages to a flat apt repository and (re)writes its index.
# Usage: tools/apt-repo.sh REPO [DEB…]
# Copies each DEB into the folder REPO (created if need be; packages already there stay, so it
# can hold several versions) and writes REPO/Packages, Packages.gz and Release with
# apt-ftparchive. A machine then installs from it by name with this line in
# /etc/apt/sources.list.d/kestrel.list:
#     deb [trusted=yes] file:/absolute/path/to/REPO ./
# [trusted=yes] takes the files unsigned, for a repository on the machine itself. To serve it to
# others, sign the Release file with your own key (see docs/install.md, "A local apt repository").
set -euo pipefail
repo=${1:?usage: tools/apt-repo.sh REPO [DEB…]}
shift
mkdir -p "$repo"
for deb in "$@"; do
    [[ $deb == *.deb && -f $deb ]] || { echo "apt-repo: $deb is not a package file" >&2; exit 1; }
    cp "$deb" "$repo/"
done
cd "$repo"
# Each index is written beside the old one and renamed into place, so apt never reads half a file.
apt-ftparchive packages . >Packages.partial
gzip -9n <Packages.partial >Packages.gz.partial
mv Packages.partial Packages
mv Packages.gz.partial Packages.gz
apt-ftparchive -o APT::FTPArchive::Release::Origin=kestrel-local \
    -o APT::FTPArchive::Release::Label="Kestrel native blocks" release . >Release.partial
mv Release.partial Release
echo "apt-repo: $(grep -c '^Package:' Packages) packages in $PWD"
